# Fails when the static program carries what a run on it pays for at start-up without using it:
# the C++ library's exception machinery (the core and the hosts are built without exceptions),
# start-up initialisers of its own (their statics are constant or zero), or run-time CPU detection.
execute_process(COMMAND "${NM}" "${PROGRAM}" OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} could not read ${PROGRAM}")
endif()
foreach(unwanted __cxa_throw __gxx_personality_v0 __cxa_guard_acquire __cxa_demangle _sub_I_ _GLOBAL__sub_I
                 __cpu_indicator_init __cpu_model)
  string(FIND "${symbols}" "${unwanted}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${PROGRAM} holds ${unwanted}")
  endif()
endforeach()
