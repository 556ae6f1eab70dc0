# Installation: the shared library, its header, the CMake package and the pkg-config file.
# Only the library's own interface is exported: dlib is compiled in as headers and appears in
# neither the package nor the .pc file.
include(CMakePackageConfigHelpers)

set(VELMORA_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/velmora_ocr_core")

install(TARGETS velmora_ocr_core EXPORT velmora_ocr_core_targets
        LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
        ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"
        RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${PROJECT_SOURCE_DIR}/include/velmora_ocr_core.h"
        DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(EXPORT velmora_ocr_core_targets NAMESPACE velmora_ocr_core::
        FILE velmora_ocr_coreTargets.cmake DESTINATION "${VELMORA_CMAKE_DIR}")

configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/velmora_ocr_coreConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/velmora_ocr_coreConfig.cmake" INSTALL_DESTINATION "${VELMORA_CMAKE_DIR}")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/velmora_ocr_coreConfigVersion.cmake"
  VERSION "${PROJECT_VERSION}" COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/velmora_ocr_coreConfig.cmake"
              "${PROJECT_BINARY_DIR}/velmora_ocr_coreConfigVersion.cmake"
        DESTINATION "${VELMORA_CMAKE_DIR}")

# The .pc file finds its prefix relative to its own folder, so the installed tree can move
# (a staging folder, a package root).
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  message(FATAL_ERROR "the pkg-config file needs relative CMAKE_INSTALL_LIBDIR and INCLUDEDIR")
endif()
file(RELATIVE_PATH VELMORA_PC_TO_PREFIX "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
string(REGEX REPLACE "/$" "" VELMORA_PC_TO_PREFIX "${VELMORA_PC_TO_PREFIX}")
configure_file("${CMAKE_CURRENT_LIST_DIR}/velmora_ocr_core.pc.in"
               "${PROJECT_BINARY_DIR}/velmora_ocr_core.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/velmora_ocr_core.pc"
        DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
