# The include check on a copy of src/: the copy as it is passes, and each include planted across a
# seam fails it, naming the file it was planted in.
# Run as: cmake -DSOURCE_DIR=<project> -DSCRATCH=<folder> -P include_check_test.cmake
set(check ${SOURCE_DIR}/cmake/check_core_includes.cmake)
file(REMOVE_RECURSE ${SCRATCH})
file(COPY ${SOURCE_DIR}/src DESTINATION ${SCRATCH})

function(run_check result output)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SCRATCH} -P ${check}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${result} ${code} PARENT_SCOPE)
  set(${output} "${out}${err}" PARENT_SCOPE)
endfunction()

run_check(code text)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the check fails on the tree as it is:\n${text}")
endif()

# Each case: the file the include is planted in | the line planted.
set(cases
  "src/control/go.cpp|#include \"platform/posix/host_files.h\""
  "src/platform/console.h|#include <platform/memory/memory_files.h>"
  "src/settings/number.cpp|#include \"qel/file_access.h\""
  "src/main/posix.cpp|#include \"qel/command_line.h\""
  "src/platform/posix/host_files.cpp|#include \"control/go.h\""
  "src/platform/dos/dos_files.cpp|  #  include \"settings/number.h\""
  "src/platform/windows/host_files.h|#include \"table/qel_table.h\""
  "src/platform/memory/memory_files.cpp|#include <control/messages.h>")
set(failures "")
foreach(case IN LISTS cases)
  string(FIND "${case}" "|" bar)
  string(SUBSTRING "${case}" 0 ${bar} file)
  math(EXPR after "${bar} + 1")
  string(SUBSTRING "${case}" ${after} -1 line)
  set(planted ${SCRATCH}/${file})
  file(READ ${planted} original)
  file(APPEND ${planted} "${line}\n")
  run_check(code text)
  file(WRITE ${planted} "${original}")
  string(FIND "${text}" "${file}" named)
  if(code EQUAL 0 OR named EQUAL -1)
    string(APPEND failures "  ${line} in ${file} was not refused by name\n")
  endif()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
if(failures)
  message(FATAL_ERROR "planted includes the check let through:\n${failures}")
endif()
