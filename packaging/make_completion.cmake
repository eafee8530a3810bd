# Writes the bash completion of qel from its template, with the warning names the built program
# lists. Run at build time: cmake -DQEL=... -DTEMPLATE=... -DOUTPUT=... -P make_completion.cmake
execute_process(COMMAND "${QEL}" help --list-warnings
  OUTPUT_VARIABLE names RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR names STREQUAL "")
  message(FATAL_ERROR "${QEL} help --list-warnings gave no warning names (status ${status})")
endif()
string(STRIP "${names}" names)
string(REPLACE "\n" " " QEL_WARNING_NAMES "${names}")
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
