# Installs the build into a staging folder, then builds and runs a consumer against it twice:
# through find_package and through pkg-config. Also runs the installed tool.
# Variables: BUILD_DIR, STAGE, SOURCE (the consumer folder), GENERATOR, C_COMPILER, PKG_CONFIG,
# ZSH_COMPLETE (tests/tools/zsh_complete.zsh).
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "failed (${status}): ${command}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${STAGE}")
run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${STAGE}/root")
set(root "${STAGE}/root")
file(GLOB_RECURSE pc_files "${root}/*/velmora_ocr_core.pc")
file(GLOB_RECURSE config_files "${root}/*/velmora_ocr_coreConfigVersion.cmake")
file(GLOB sonames "${root}/lib*/libvelmora_ocr_core.so.0" "${root}/lib*/*/libvelmora_ocr_core.so.0")
if(NOT pc_files OR NOT config_files OR NOT sonames OR NOT EXISTS "${root}/include/velmora_ocr_core.h")
  message(FATAL_ERROR "install tree incomplete: pc '${pc_files}', version file '${config_files}', "
                      "soname link '${sonames}'")
endif()

# dlib stays private: neither the package nor the .pc may mention it.
file(GLOB_RECURSE package_files "${root}/*.cmake" "${root}/*.pc")
foreach(f IN LISTS package_files)
  file(READ "${f}" text)
  if(text MATCHES "dlib")
    message(FATAL_ERROR "${f} mentions dlib")
  endif()
endforeach()

# 1. CMake package.
run("${CMAKE_COMMAND}" -S "${SOURCE}" -B "${STAGE}/cmake-consumer" -G "${GENERATOR}"
    "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_PREFIX_PATH=${root}")
run("${CMAKE_COMMAND}" --build "${STAGE}/cmake-consumer")
run("${STAGE}/cmake-consumer/consumer")
message(STATUS "find_package consumer: ${last_output}")

# A version of another major number must be refused by the version file.
file(WRITE "${STAGE}/major/CMakeLists.txt"
     "cmake_minimum_required(VERSION 3.16)\nproject(m LANGUAGES NONE)\n"
     "find_package(velmora_ocr_core 1 QUIET)\n"
     "if(velmora_ocr_core_FOUND)\n  message(FATAL_ERROR \"major 1 accepted\")\nendif()\n")
run("${CMAKE_COMMAND}" -S "${STAGE}/major" -B "${STAGE}/major/build" "-DCMAKE_PREFIX_PATH=${root}")

# 2. pkg-config, with a plain compiler command line.
list(GET pc_files 0 pc_file)
get_filename_component(pc_dir "${pc_file}" DIRECTORY)
set(ENV{PKG_CONFIG_PATH} "${pc_dir}")
run("${PKG_CONFIG}" --cflags velmora_ocr_core)
string(STRIP "${last_output}" cflags)
run("${PKG_CONFIG}" --libs velmora_ocr_core)
string(STRIP "${last_output}" libs)
run("${PKG_CONFIG}" --variable=libdir velmora_ocr_core)
string(STRIP "${last_output}" libdir)
separate_arguments(cflags UNIX_COMMAND "${cflags}")
separate_arguments(libs UNIX_COMMAND "${libs}")
run("${C_COMPILER}" -std=c99 ${cflags} "${SOURCE}/consumer.c" -o "${STAGE}/pc-consumer" ${libs}
    "-Wl,-rpath,${libdir}")
run("${STAGE}/pc-consumer")
message(STATUS "pkg-config consumer: ${last_output}")

# 3. The installed tool finds the installed library, and its man page and shell completions
# are where man and the shells look for them.
if(EXISTS "${root}/bin/velmora-ocr")
  run("${root}/bin/velmora-ocr" --version)
  message(STATUS "installed tool: ${last_output}")
  foreach(f share/man/man1/velmora-ocr.1 share/bash-completion/completions/velmora-ocr
            share/zsh/site-functions/_velmora-ocr share/fish/vendor_completions.d/velmora-ocr.fish)
    if(NOT EXISTS "${root}/${f}")
      message(FATAL_ERROR "the install tree lacks ${f}")
    endif()
  endforeach()
  # The shells complete from the installed files: zsh with the prefix's site-functions in fpath
  # (the README's ~/.zshrc line for ~/.local), fish with the prefix's share/ as its user data
  # folder (~/.local/share unless XDG_DATA_HOME says otherwise) and the tool on the PATH.
  find_program(ZSH zsh)
  if(ZSH)
    run(timeout 60 "${ZSH}" -f "${ZSH_COMPLETE}" "${root}/share/zsh/site-functions"
        "velmora-ocr check --mode dark,b")
    if(NOT last_output STREQUAL "dark,blur\ndark,bright\n")
      message(FATAL_ERROR "zsh completes 'velmora-ocr check --mode dark,b' as '${last_output}'")
    endif()
  endif()
  find_program(FISH fish)
  if(FISH)
    run("${CMAKE_COMMAND}" -E env "PATH=${root}/bin:$ENV{PATH}" "XDG_DATA_HOME=${root}/share"
        "XDG_CONFIG_HOME=${STAGE}/config" "${FISH}" -c "complete -C 'velmora-ocr ext'")
    if(NOT last_output STREQUAL "extend\tenlarge an image canvas\n")
      message(FATAL_ERROR "fish completes 'velmora-ocr ext' as '${last_output}'")
    endif()
  endif()
  file(READ "${root}/share/man/man1/velmora-ocr.1" man)
  string(FIND "${man}" [[\-\-files\-from]] at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the installed man page does not document --files-from")
  endif()
  # The verdict's thresholds with their defaults (each preset's where they differ) and ranges, so
  # that the page needs no other doc; and the preset option with its keys.
  string(REGEX MATCH [[\\-\\-max\\-skew\\-degrees F[^(]*\(default ([a-z]+ [0-9.]+, )*([a-z]+ )?[0-9.]+; 0 to 90\)]]
         found "${man}")
  if(NOT found)
    message(FATAL_ERROR "the installed man page lacks the default and range of --max-skew-degrees")
  endif()
  string(FIND "${man}" [[\-\-engine tesseract|deep]] at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the installed man page does not document --engine")
  endif()
endif()
