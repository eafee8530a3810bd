# Fails when a DOS program's link map shows anything linked in from outside the project: libgcc's
# i386 objects are protected-mode code, and libstdc++'s compiled parts need a C library and a
# heap. Also fails on the helpers 64-bit arithmetic would call.
# Run as: cmake -DMAP=<file.map> -P check_dos_link_map.cmake
file(STRINGS ${MAP} lines)
set(failed FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "(libgcc|libstdc\\+\\+|libsupc\\+\\+|libc\\.|crt[0-9a-zA-Z]*\\.o)"
     OR line MATCHES "__(u?divdi3|u?moddi3|udivmoddi4|ashldi3|lshrdi3|ashrdi3|muldi3)")
    message(SEND_ERROR "${MAP}: not the project's own: ${line}")
    set(failed TRUE)
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "the DOS program links code that is not the project's own")
endif()
