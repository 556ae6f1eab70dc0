# Fails unless every place that states the library's version states VERSION, the project's:
# the header's macros, the wheel's and the npm package's metadata, the changelog's latest
# release, and what the build made from it (file name and SONAME, CMake version file, .pc, the
# DLL's version resource, the .NET assembly).
# Variables: VERSION, SOURCE_DIR, BINARY_DIR, LIBRARY, OBJDUMP; or SOURCES_ONLY=ON, VERSION and
# SOURCE_DIR for the source files that scripts/set-version.sh writes, CMakeLists.txt included.
string(REGEX MATCH "^[0-9]+" major "${VERSION}")
set(problems "")
set(checked "")

# Records what a file says (empty if the pattern is not found) against the expected text.
function(expect where found expected)
  if(NOT found STREQUAL expected)
    list(APPEND problems "${where}: '${found}', expected '${expected}'")
    set(problems "${problems}" PARENT_SCOPE)
  endif()
  list(APPEND checked "${where}")
  set(checked "${checked}" PARENT_SCOPE)
endfunction()

# The first capture of regex in file (whole text), or empty.
function(first_match out file regex)
  set(${out} "" PARENT_SCOPE)
  if(EXISTS "${file}")
    file(READ "${file}" text)
    if(text MATCHES "${regex}")
      set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
    endif()
  endif()
endfunction()

file(READ "${SOURCE_DIR}/include/velmora_ocr_core.h" header)
set(header_version "")
foreach(part MAJOR MINOR PATCH)
  if(header MATCHES "#define VELMORA_OCR_CORE_VERSION_${part} ([0-9]+)")
    list(APPEND header_version "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(JOIN header_version "." header_version)
expect("include/velmora_ocr_core.h" "${header_version}" "${VERSION}")

first_match(found "${SOURCE_DIR}/python/pyproject.toml" "\n\\[project\\][^[]*\nversion = \"([^\"]*)\"")
expect("python/pyproject.toml" "${found}" "${VERSION}")
first_match(found "${SOURCE_DIR}/python/velmora_ocr_core/_version.py" "\n__version__ = \"([^\"]*)\"")
expect("python/velmora_ocr_core/_version.py" "${found}" "${VERSION}")
first_match(found "${SOURCE_DIR}/js/package.json" "^{[^{]*\"version\": \"([^\"]*)\"")
expect("js/package.json" "${found}" "${VERSION}")
# The lock file states the package's version twice: at its top and for the root package "".
first_match(found "${SOURCE_DIR}/js/package-lock.json" "^{[^{]*\"version\": \"([^\"]*)\"")
expect("js/package-lock.json" "${found}" "${VERSION}")
first_match(found "${SOURCE_DIR}/js/package-lock.json" "\"\": {[^}]*\"version\": \"([^\"]*)\"")
expect("js/package-lock.json (root package)" "${found}" "${VERSION}")

if(SOURCES_ONLY)
  first_match(found "${SOURCE_DIR}/CMakeLists.txt" "project\\(velmora_ocr_core VERSION ([0-9.]+)")
  expect("CMakeLists.txt" "${found}" "${VERSION}")
else()
  # The newest release section of the changelog (after the Unreleased one, if any).
  first_match(found "${SOURCE_DIR}/CHANGELOG.md" "\n## \\[([0-9][^]]*)\\]")
  expect("CHANGELOG.md" "${found}" "${VERSION}")

  first_match(found "${BINARY_DIR}/velmora_ocr_coreConfigVersion.cmake"
              "set\\(PACKAGE_VERSION \"([^\"]*)\"\\)")
  expect("velmora_ocr_coreConfigVersion.cmake" "${found}" "${VERSION}")
  first_match(found "${BINARY_DIR}/velmora_ocr_core.pc" "\nVersion: ([^\n]*)")
  expect("velmora_ocr_core.pc" "${found}" "${VERSION}")

  get_filename_component(library_name "${LIBRARY}" NAME)
  if(library_name MATCHES "\\.dll$")
    # The compiled version resource: each string, UTF-16LE, after its key and alignment padding.
    file(READ "${LIBRARY}" dll HEX)
    string(HEX "${VERSION}" ascii)
    string(REGEX REPLACE "(..)" "\\100" value "${ascii}")
    foreach(key "FileVersion" "ProductVersion")
      string(HEX "${key}" ascii)
      string(REGEX REPLACE "(..)" "\\100" utf16 "${ascii}")
      set(found "not ${VERSION}")
      if(dll MATCHES "${utf16}0000(0000)?${value}0000")
        set(found "${VERSION}")
      endif()
      expect("${library_name} version resource ${key}" "${found}" "${VERSION}")
    endforeach()
  else()
    expect("library file name" "${library_name}" "libvelmora_ocr_core.so.${VERSION}")
    # SONAME policy: the major number only, so every release of one major version is a drop-in.
    execute_process(COMMAND "${OBJDUMP}" -p "${LIBRARY}" OUTPUT_VARIABLE listing
                    RESULT_VARIABLE status)
    set(found "")
    if(status EQUAL 0 AND listing MATCHES "\n *SONAME +([^\n]+)")
      set(found "${CMAKE_MATCH_1}")
    endif()
    expect("SONAME" "${found}" "libvelmora_ocr_core.so.${major}")
  endif()

  if(EXISTS "${BINARY_DIR}/dotnet/AssemblyInfo.cs")
    first_match(found "${BINARY_DIR}/dotnet/AssemblyInfo.cs" "AssemblyVersion\\(\"([^\"]*)\"\\)")
    expect(".NET AssemblyVersion" "${found}" "${VERSION}.0")
  endif()
endif()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "version ${VERSION} (CMakeLists.txt project()) disagrees with:\n  ${text}\n"
          "scripts/set-version.sh writes the version into the source files that copy it.")
endif()
list(JOIN checked ", " text)
message(STATUS "version ${VERSION} in: ${text}")
