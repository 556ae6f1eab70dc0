# Builds Velmora.OcrCore.<version>.nupkg: the NuGet layout (an OPC zip) assembled file by file.
#   cmake -DSOURCE_DIR=<repo> -DLINUX_LIBRARY=<libvelmora_ocr_core.so> -DWINDOWS_LIBRARY=<dll>
#         -DOUTPUT_DIR=<dir> -P pack.cmake
# The binding goes in as its C# sources (contentFiles, compiled into the consuming project with
# the project's own framework), the native library under runtimes/<rid>/native/.
cmake_minimum_required(VERSION 3.25)
foreach(var SOURCE_DIR LINUX_LIBRARY WINDOWS_LIBRARY OUTPUT_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "pack.cmake: -D${var}=... is required")
  endif()
endforeach()
foreach(file "${LINUX_LIBRARY}" "${WINDOWS_LIBRARY}")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "pack.cmake: ${file} does not exist")
  endif()
endforeach()

# The version is the header's.
file(STRINGS "${SOURCE_DIR}/include/velmora_ocr_core.h" _lines
     REGEX "#define VELMORA_OCR_CORE_VERSION_(MAJOR|MINOR|PATCH) ")
foreach(part MAJOR MINOR PATCH)
  string(REGEX MATCH "VERSION_${part} ([0-9]+)" _match "${_lines}")
  set(_${part} "${CMAKE_MATCH_1}")
endforeach()
set(VERSION "${_MAJOR}.${_MINOR}.${_PATCH}")
# A fixed name for the core-properties part: the package is the same for the same inputs.
set(PROPERTIES "8d2f6a1c4b7e4e0f9a3c5d7b1e2f4a6c")

set(here "${CMAKE_CURRENT_LIST_DIR}")
set(stage "${OUTPUT_DIR}/Velmora.OcrCore.${VERSION}")
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${stage}")
configure_file("${here}/Velmora.OcrCore.nuspec.in" "${stage}/Velmora.OcrCore.nuspec" @ONLY)
configure_file("${here}/rels.in" "${stage}/_rels/.rels" @ONLY)
configure_file("${here}/core-properties.psmdcp.in"
               "${stage}/package/services/metadata/core-properties/${PROPERTIES}.psmdcp" @ONLY)
file(COPY "${here}/[Content_Types].xml" DESTINATION "${stage}")
file(COPY "${here}/Velmora.OcrCore.props" DESTINATION "${stage}/build")
file(COPY "${SOURCE_DIR}/LICENSE" "${SOURCE_DIR}/THIRD-PARTY.md" DESTINATION "${stage}")
file(GLOB sources "${SOURCE_DIR}/dotnet/Velmora.OcrCore/*.cs")
file(COPY ${sources} DESTINATION "${stage}/contentFiles/cs/any/Velmora.OcrCore")
# The files themselves under the names the runtime looks for, not symbolic links.
file(REAL_PATH "${LINUX_LIBRARY}" linux_file)
file(REAL_PATH "${WINDOWS_LIBRARY}" windows_file)
file(MAKE_DIRECTORY "${stage}/runtimes/linux-x64/native" "${stage}/runtimes/win-x64/native")
file(COPY_FILE "${linux_file}" "${stage}/runtimes/linux-x64/native/libvelmora_ocr_core.so")
file(COPY_FILE "${windows_file}" "${stage}/runtimes/win-x64/native/velmora_ocr_core.dll")

# Files only, no folder entries, in a fixed order and with a fixed time.
file(GLOB_RECURSE entries LIST_DIRECTORIES false RELATIVE "${stage}" "${stage}/*")
list(SORT entries)
set(package "${OUTPUT_DIR}/Velmora.OcrCore.${VERSION}.nupkg")
file(REMOVE "${package}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${package}" --format=zip --mtime=2000-01-01
                        -- ${entries}
                WORKING_DIRECTORY "${stage}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "pack.cmake: zip failed (${result})")
endif()
file(REMOVE_RECURSE "${stage}")
message(STATUS "wrote ${package}")
