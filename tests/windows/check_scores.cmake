# Runs assess_scores (the DLL's verdicts, under EMULATOR) and compares its lines with EXPECTED,
# those of the Linux shared library on the same pages.
# Variables: EMULATOR (a list, may be empty), PROGRAM, EXPECTED.
execute_process(COMMAND ${EMULATOR} "${PROGRAM}" RESULT_VARIABLE status OUTPUT_VARIABLE actual
                ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} failed (${status}): ${err}")
endif()
string(REPLACE "\r" "" actual "${actual}")
file(READ "${EXPECTED}" expected)
if(expected STREQUAL "")
  message(FATAL_ERROR "${EXPECTED} is empty")
endif()
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "the DLL's verdicts differ from the shared library's\nDLL:\n${actual}\n"
                      "shared library (${EXPECTED}):\n${expected}")
endif()
message(STATUS "the DLL's verdicts equal the shared library's:\n${actual}")
