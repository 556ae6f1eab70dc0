# Builds Velmora.OcrCore.<version>.nupkg: the NuGet layout (an OPC zip) assembled file by file.
#   cmake -DSOURCE_DIR=<repo> -DLINUX_LIBRARY=<libvelmora_ocr_core.so> -DWINDOWS_LIBRARY=<dll>
#         -DOUTPUT_DIR=<dir> -P pack.cmake
# The binding goes in compiled, as a .NET Standard 2.1 assembly (lib/netstandard2.1/: .NET Core
# 3.0 and later, .NET 5 to 9, Mono 6.4 and later, in C#, F# or VB), and as its C# sources for the
# frameworks whose spans come from the System.Memory package (contentFiles for .NET Framework
# 4.6.1+ and .NET Standard 2.0 projects, compiled into the project); the native libraries under
# runtimes/<rid>/native/. Needs Mono's mcs and mono (Debian: mono-devel).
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
file(COPY "${SOURCE_DIR}/LICENSE" "${SOURCE_DIR}/THIRD-PARTY.md" "${here}/icon.png"
     DESTINATION "${stage}")
# The readme is docs/dotnet.md with its links made absolute, into the repository at the
# manifest's projectUrl: on the package's page a relative link leads nowhere.
file(READ "${here}/Velmora.OcrCore.nuspec.in" manifest)
if(NOT manifest MATCHES "<projectUrl>(https://[^<]+)</projectUrl>")
  message(FATAL_ERROR "the manifest names no https projectUrl")
endif()
set(repository "${CMAKE_MATCH_1}/blob/main")
file(READ "${SOURCE_DIR}/docs/dotnet.md" readme)
string(REGEX REPLACE "\\]\\(\\.\\./" "](${repository}/" readme "${readme}")
string(REGEX REPLACE "\\]\\(#" "](${repository}/docs/dotnet.md#" readme "${readme}")
string(REGEX REPLACE "\\]\\(([A-Za-z0-9_.-]+\\.md)" "](${repository}/docs/\\1" readme "${readme}")
file(WRITE "${stage}/README.md" "${readme}")
file(GLOB sources "${SOURCE_DIR}/dotnet/Velmora.OcrCore/*.cs")
# The frameworks of the compiled assembly take the nearest sources folder, an empty one.
file(WRITE "${stage}/contentFiles/cs/netstandard2.1/_._" "")
foreach(framework net461 netstandard2.0)
  file(COPY "${here}/Velmora.OcrCore.props" DESTINATION "${stage}/build/${framework}")
  file(COPY ${sources} DESTINATION "${stage}/contentFiles/cs/${framework}/Velmora.OcrCore")
endforeach()

# The compiled assembly: mcs against Mono's mscorlib, then moved to netstandard 2.1 by
# retarget.cs, which checks that netstandard forwards every type the binding uses.
find_program(MCS mcs REQUIRED)
find_program(MONO mono REQUIRED)
set(NETSTANDARD_FACADE /usr/lib/mono/4.5/Facades/netstandard.dll CACHE FILEPATH
    "Mono's netstandard 2.1 facade")
file(GLOB CECIL_DIRS LIST_DIRECTORIES true /usr/lib/mono/gac/Mono.Cecil/0.11.*)
find_file(CECIL Mono.Cecil.dll PATHS ${CECIL_DIRS} NO_DEFAULT_PATH REQUIRED)
set(build "${OUTPUT_DIR}/Velmora.OcrCore.${VERSION}-build")
file(REMOVE_RECURSE "${build}")
file(MAKE_DIRECTORY "${build}/mono" "${stage}/lib/netstandard2.1")
file(CONFIGURE OUTPUT "${build}/AssemblyInfo.cs" CONTENT
     "[assembly: System.Reflection.AssemblyVersion(\"@VERSION@.0\")]\n[assembly: System.Reflection.AssemblyFileVersion(\"@VERSION@.0\")]\n[assembly: System.Reflection.AssemblyInformationalVersion(\"@VERSION@\")]\n[assembly: System.Reflection.AssemblyTitle(\"Velmora.OcrCore\")]\n[assembly: System.Runtime.Versioning.TargetFramework(\".NETStandard,Version=v2.1\", FrameworkDisplayName = \"\")]\n"
     @ONLY)
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "pack.cmake: ${ARGN} failed (${result}):\n${out}${err}")
  endif()
endfunction()
run("${MCS}" -nologo -langversion:7.2 -unsafe -optimize+ -warnaserror+ -target:library
    "-out:${build}/mono/Velmora.OcrCore.dll" ${sources} "${build}/AssemblyInfo.cs")
run("${MCS}" -nologo -warnaserror+ "-r:${CECIL}" "-out:${build}/retarget.exe"
    "${here}/retarget.cs")
run("${CMAKE_COMMAND}" -E env "MONO_PATH=${CECIL_DIRS}" "${MONO}" "${build}/retarget.exe"
    "${build}/mono/Velmora.OcrCore.dll" "${NETSTANDARD_FACADE}"
    "${stage}/lib/netstandard2.1/Velmora.OcrCore.dll")
file(REMOVE_RECURSE "${build}")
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
