# Cross-building for 64-bit Windows with Debian's MinGW-w64 (POSIX thread model), the programs and
# tests linked statically, and the tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QEL_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QEL_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QEL_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${QEL_MINGW}-windres)

# A Windows program that needs a DLL Wine cannot find exits 53 without a word, and on a user's
# machine it would need the MinGW runtime beside it: every program carries its runtime.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Headers and libraries come from the MinGW tree only, never from the build machine's own. The
# header-only libraries the companion needs (CLI11, nlohmann-json and its CMake package) are
# reached through a folder of links of their own, since adding /usr/include would put the build
# machine's C headers before MinGW's.
set(QEL_CROSS_ROOT ${CMAKE_BINARY_DIR}/cross-root)
foreach(part include/CLI include/nlohmann share/cmake/nlohmann_json)
  get_filename_component(folder ${QEL_CROSS_ROOT}/${part} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  if(EXISTS /usr/${part} AND NOT EXISTS ${QEL_CROSS_ROOT}/${part})
    file(CREATE_LINK /usr/${part} ${QEL_CROSS_ROOT}/${part} SYMBOLIC)
  endif()
endforeach()
set(CMAKE_FIND_ROOT_PATH /usr/${QEL_MINGW} ${QEL_CROSS_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest, and test discovery, run each cross-built program under Wine, in a Wine prefix that lives
# in the build folder and is made on first use.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine ${CMAKE_BINARY_DIR}/wine-prefix)

# Google Test is built from Debian's sources with this compiler, as the first project's include.
set(CMAKE_PROJECT_qelset_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/googletest-from-source.cmake)
