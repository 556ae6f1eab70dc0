# scripts/set-version.sh on a copy of the files it writes: afterwards every one of them states the
# new version, and nothing else in them changed (in the npm lock file, the dependencies keep
# theirs). Variables: SOURCE_DIR, SCRATCH, CHECKER.
set(files CMakeLists.txt include/velmora_ocr_core.h python/pyproject.toml
    python/velmora_ocr_core/_version.py js/package.json
    js/package-lock.json scripts/set-version.sh)
file(REMOVE_RECURSE "${SCRATCH}")
foreach(file IN LISTS files)
  get_filename_component(dir "${SCRATCH}/${file}" DIRECTORY)
  file(COPY "${SOURCE_DIR}/${file}" DESTINATION "${dir}")
endforeach()
set(new_version 7.80.901)
execute_process(COMMAND bash "${SCRATCH}/scripts/set-version.sh" ${new_version}
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "set-version.sh failed (${status}): ${err}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCES_ONLY=ON -DVERSION=${new_version}
                        "-DSOURCE_DIR=${SCRATCH}" -P "${CHECKER}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "after set-version.sh ${new_version}:\n${out}${err}")
endif()
# Each file differs from its original only in the lines that state the version.
foreach(file IN LISTS files)
  file(STRINGS "${SOURCE_DIR}/${file}" before)
  file(STRINGS "${SCRATCH}/${file}" after)
  list(LENGTH before count)
  list(LENGTH after count_after)
  if(NOT count EQUAL count_after)
    message(FATAL_ERROR "${file}: ${count} lines became ${count_after}")
  endif()
  set(changed 0)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    list(GET before ${i} old)
    list(GET after ${i} new)
    if(NOT old STREQUAL new)
      math(EXPR changed "${changed} + 1")
      if(NOT new MATCHES "7\\.80\\.901|VERSION_(MAJOR|MINOR|PATCH) (7|80|901)$")
        message(FATAL_ERROR "${file}: a line without the version changed:\n${old}\n${new}")
      endif()
    endif()
  endforeach()
  message(STATUS "${file}: ${changed} line(s) changed")
endforeach()
