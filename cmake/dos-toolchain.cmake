# Cross-building qelset for DOS: the host's g++ (or clang++) in 16-bit mode, freestanding, linked
# by our own linker script into a tiny-model .COM. Code for a 386 or later in real mode: -m16
# prefixes nearly every instruction and uses 32-bit registers.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(QEL_DOS ON)

if(NOT CMAKE_CXX_COMPILER)
  set(CMAKE_CXX_COMPILER g++)
endif()
set(CMAKE_ASM_COMPILER ${CMAKE_CXX_COMPILER})
# There is no C library to link a test program against.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# Debian's compilers build PIE by default, which real mode cannot use; its default 32-bit CPU
# may use cmov, which a 386 lacks. Nothing may unwind, throw or guard a static: there is no runtime.
set(QEL_DOS_CODE_FLAGS
  "-m16 -march=i386 -ffreestanding -fno-pic -fno-pie -fno-stack-protector -fcf-protection=none \
-fno-asynchronous-unwind-tables -fno-unwind-tables -ffunction-sections -fdata-sections")
if(CMAKE_CXX_COMPILER MATCHES "clang")
  # clang knows no -m16 multilib folder of its own; i386 code in .code16gcc is the same thing.
  string(APPEND QEL_DOS_CODE_FLAGS " --target=i386-pc-linux-gnu")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/dos-include-overlay.cmake)
# Arguments and small results in registers and a stack aligned to 4 bytes only: shorter calls and
# returns, and every caller and callee is the program's own. No padding between functions and
# before jumps, and no frame pointer (the host's compiler keeps one for its i386 code, which costs
# a push, a move and a pop in every function; nothing here walks the stack).
if(CMAKE_CXX_COMPILER MATCHES "clang")
  set(QEL_DOS_SIZE_FLAGS "-mregparm=3 -freg-struct-return -mstack-alignment=4")
else()
  set(QEL_DOS_SIZE_FLAGS
    "-mregparm=3 -freg-struct-return -mpreferred-stack-boundary=2 -falign-functions=1 -falign-jumps=1 -falign-loops=1 -falign-labels=1")
endif()
set(CMAKE_CXX_FLAGS_INIT "${QEL_DOS_CODE_FLAGS} ${QEL_DOS_INCLUDE_FLAGS} ${QEL_DOS_SIZE_FLAGS} \
-fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-use-cxa-atexit -fomit-frame-pointer")
set(CMAKE_ASM_FLAGS_INIT "${QEL_DOS_CODE_FLAGS}")
# In the cache before the compiler's defaults are read, which would add -O3 after it.
set(CMAKE_CXX_FLAGS_RELEASE "-Oz -DNDEBUG" CACHE STRING "Flags of the release build")
# No start files, no libgcc (32-bit protected-mode code), no libstdc++: everything the program
# needs at run time is ours.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m16 -nostdlib -nostartfiles -static -Wl,--gc-sections -Wl,--build-id=none")
if(CMAKE_CXX_COMPILER MATCHES "clang")
  string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " --target=i386-pc-linux-gnu -fuse-ld=lld")
else()
  # Code, data and stack share one segment in real mode: one writable, executable load segment.
  string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -no-pie -Wl,--no-warn-rwx-segments")
endif()

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
