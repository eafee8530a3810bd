# The 32-bit view of libstdc++'s headers, without installing the 32-bit C library: two generated
# files laid over the 64-bit ones. glibc's gnu/stubs.h asks for gnu/stubs-32.h, which may be empty
# since nothing of glibc is called; libstdc++'s bits/c++config.h is the 64-bit one with size_t and
# ptrdiff_t as unsigned int and int, as they are under -m16.
# Sets QEL_DOS_INCLUDE_FLAGS to the -isystem options that put the overlay first.
execute_process(COMMAND g++ -dumpversion OUTPUT_VARIABLE gcc_version OUTPUT_STRIP_TRAILING_WHITESPACE)
set(libstdcxx_config /usr/include/x86_64-linux-gnu/c++/${gcc_version}/bits/c++config.h)
if(NOT EXISTS ${libstdcxx_config})
  message(FATAL_ERROR "libstdc++'s ${libstdcxx_config} is missing: install g++ (scripts/deps)")
endif()
set(overlay ${CMAKE_BINARY_DIR}/dos-include)
file(READ ${libstdcxx_config} config)
foreach(pair
    "#define _GLIBCXX_MANGLE_SIZE_T m|#define _GLIBCXX_MANGLE_SIZE_T j"
    "/* #undef _GLIBCXX_SIZE_T_IS_UINT */|#define _GLIBCXX_SIZE_T_IS_UINT 1"
    "/* #undef _GLIBCXX_PTRDIFF_T_IS_INT */|#define _GLIBCXX_PTRDIFF_T_IS_INT 1")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 from)
  list(GET pair 1 to)
  string(FIND "${config}" "${from}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "${libstdcxx_config} has no line \"${from}\" to change")
  endif()
  string(REPLACE "${from}" "${to}" config "${config}")
endforeach()
file(WRITE ${overlay}/bits/c++config.h "${config}")
file(WRITE ${overlay}/gnu/stubs-32.h "/* Nothing of the C library is called by the DOS build. */\n")
set(QEL_DOS_INCLUDE_FLAGS "-isystem ${overlay}")
if(CMAKE_CXX_COMPILER MATCHES "clang")
  string(APPEND QEL_DOS_INCLUDE_FLAGS
    " -isystem /usr/include/c++/${gcc_version} -isystem /usr/include/x86_64-linux-gnu/c++/${gcc_version}"
    " -isystem /usr/include/x86_64-linux-gnu")
endif()
