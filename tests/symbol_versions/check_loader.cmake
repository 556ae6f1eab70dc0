# Runs both hosts, linked against this build's library, against that library and against a
# stand-in of the first release. Only the host that needs a later function must be refused, and
# by the loader, naming the missing version, before main runs.
# Variables: FIRST_RELEASE_HOST, TRY_ANALYZE_HOST, LIBRARY_DIR, OLDER_LIBRARY_DIR, NEWER_VERSION.
function(run_host host library_dir)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "LD_LIBRARY_PATH=${library_dir}" "${host}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(status "${status}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

foreach(host "${FIRST_RELEASE_HOST}" "${TRY_ANALYZE_HOST}")
  run_host("${host}" "${LIBRARY_DIR}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${host} against this build's library: ${status}\n${out}\n${err}")
  endif()
endforeach()

run_host("${FIRST_RELEASE_HOST}" "${OLDER_LIBRARY_DIR}")
if(NOT status EQUAL 0 OR NOT out MATCHES "stand-in of the first release")
  message(FATAL_ERROR "first-release host against the older library: ${status}\n${out}\n${err}")
endif()

run_host("${TRY_ANALYZE_HOST}" "${OLDER_LIBRARY_DIR}")
string(REPLACE "." "\\." version_pattern "${NEWER_VERSION}")
if(status EQUAL 0 OR NOT out STREQUAL ""
   OR NOT err MATCHES "version `${version_pattern}' not found \\(required by [^)]*\\)")
  message(FATAL_ERROR "the try_analyze host against the older library was not refused by the "
                      "loader (status ${status})\nstdout: ${out}\nstderr: ${err}")
endif()
string(STRIP "${err}" err)
message(STATUS "refused as expected: ${err}")
