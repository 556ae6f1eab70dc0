# Runs hosts against this build's library and against stand-ins of the first release:
#  - both hosts linked against this library run against it;
#  - the host that uses only first-release functions runs against either stand-in;
#  - the try_analyze host is refused by the loader: before main, naming the missing version,
#    against the stand-in with the first release's version node; at its first call of a later
#    function, naming that function and version, against the one without symbol versions (the
#    way 0.1.0 was built);
#  - a host linked against the unversioned stand-in (a host built for 0.1.0) runs against this
#    library.
# Variables: FIRST_RELEASE_HOST, TRY_ANALYZE_HOST, OLD_HOST, LIBRARY_DIR, VERSIONED_DIR,
# UNVERSIONED_DIR, NEWER_VERSION.
function(run_host host library_dir)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "LD_LIBRARY_PATH=${library_dir}" "${host}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(status "${status}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

function(expect_runs host library_dir output_pattern)
  run_host("${host}" "${library_dir}")
  if(NOT status EQUAL 0 OR NOT out MATCHES "${output_pattern}")
    message(FATAL_ERROR "${host} against ${library_dir}: status ${status}\n${out}\n${err}")
  endif()
endfunction()

expect_runs("${FIRST_RELEASE_HOST}" "${LIBRARY_DIR}" "^status_message: success")
expect_runs("${TRY_ANALYZE_HOST}" "${LIBRARY_DIR}" "^try_analyze: success")
expect_runs("${OLD_HOST}" "${LIBRARY_DIR}" "^status_message: success")
foreach(dir "${VERSIONED_DIR}" "${UNVERSIONED_DIR}")
  expect_runs("${FIRST_RELEASE_HOST}" "${dir}" "^status_message: stand-in of the first release")
endforeach()

string(REPLACE "." "\\." version "${NEWER_VERSION}")
run_host("${TRY_ANALYZE_HOST}" "${VERSIONED_DIR}")
if(status EQUAL 0 OR NOT out STREQUAL ""
   OR NOT err MATCHES "version `${version}' not found \\(required by [^)]*\\)")
  message(FATAL_ERROR "the try_analyze host against the stand-in with the first version node "
                      "was not refused by the loader (status ${status})\nstdout: ${out}\n"
                      "stderr: ${err}")
endif()
string(STRIP "${err}" refused)
message(STATUS "with the first version node: ${refused}")

run_host("${TRY_ANALYZE_HOST}" "${UNVERSIONED_DIR}")
if(status EQUAL 0 OR NOT out STREQUAL ""
   OR NOT err MATCHES "symbol lookup error: [^\n]*undefined symbol: [a-z_]+, version ${version}")
  message(FATAL_ERROR "the try_analyze host against the unversioned stand-in did not stop with a "
                      "symbol lookup error (status ${status})\nstdout: ${out}\nstderr: ${err}")
endif()
string(STRIP "${err}" refused)
message(STATUS "without symbol versions: ${refused}")
