# dlib is used as headers only: the library never links libdlib.
#
# The compiler gets a folder that holds nothing but a link to dlib's own header folder, so a cross
# compiler never sees the rest of the host's /usr/include.
find_path(VELMORA_DLIB_INCLUDE_ROOT dlib/array2d.h
          PATHS /usr/include /usr/local/include
          NO_CMAKE_FIND_ROOT_PATH
          DOC "Folder that contains dlib/array2d.h")
if(NOT VELMORA_DLIB_INCLUDE_ROOT)
  message(FATAL_ERROR "dlib headers not found (Debian: apt-get install libdlib-dev)")
endif()

set(_velmora_dlib_stage "${CMAKE_BINARY_DIR}/dlib-headers")
file(MAKE_DIRECTORY "${_velmora_dlib_stage}")
file(CREATE_LINK "${VELMORA_DLIB_INCLUDE_ROOT}/dlib" "${_velmora_dlib_stage}/dlib" SYMBOLIC)

add_library(velmora_dlib_headers INTERFACE)
target_include_directories(velmora_dlib_headers SYSTEM INTERFACE "${_velmora_dlib_stage}")
target_compile_definitions(velmora_dlib_headers INTERFACE
  # Asserts off in every build type, so no dlib::fatal_error can leave the library.
  DLIB_DISABLE_ASSERTS=
  # dlib's link-time consistency check refers to symbols of the compiled libdlib, which this
  # header-only use never links; skip that header.
  DLIB_TEST_FOR_ODR_VIOLATIONS_H_)
