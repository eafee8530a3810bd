# Writes the bash completion of qel from its template, with the commands and the warning names the
# built program lists. Run at build time:
# cmake -DQEL=program -DTEMPLATE=qel.bash.in -DOUTPUT=qel -P make_completion.cmake
function(listed topic result)
  execute_process(COMMAND "${QEL}" help ${topic} OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR text STREQUAL "")
    message(FATAL_ERROR "${QEL} help ${topic} listed nothing (status ${status})")
  endif()
  string(STRIP "${text}" text)
  string(REPLACE "\n" ";" lines "${text}")
  set(${result} "${lines}" PARENT_SCOPE)
endfunction()

listed(commands commands)
string(REPLACE ";" " " QEL_COMMANDS "${commands}")

# "qel help checks" lists one check a line: NAME, its kind and a summary, separated by tabs.
listed(checks checks)
set(warnings "")
foreach(line IN LISTS checks)
  if(line MATCHES "^([a-z0-9-]+)\twarning\t")
    list(APPEND warnings ${CMAKE_MATCH_1})
  endif()
endforeach()
if(NOT warnings)
  message(FATAL_ERROR "${QEL} help checks names no warning")
endif()
string(REPLACE ";" " " QEL_WARNING_NAMES "${warnings}")
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
