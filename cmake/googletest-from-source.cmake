# Google Test built from Debian's sources (package googletest) with the cross compiler, standing in
# for find_package(GTest): the build machine's own libgtest is for Linux.
# Runs at project(), before the options are declared: only a build that says no tests skips it.
if(DEFINED BUILD_TESTING AND NOT BUILD_TESTING)
  return()
endif()
include(FetchContent)
set(QEL_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "Google Test sources")
if(NOT EXISTS ${QEL_GOOGLETEST_SOURCE}/googletest/CMakeLists.txt)
  message(FATAL_ERROR "no Google Test sources in ${QEL_GOOGLETEST_SOURCE}: run scripts/deps windows")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
FetchContent_Declare(GTest SOURCE_DIR ${QEL_GOOGLETEST_SOURCE} OVERRIDE_FIND_PACKAGE)
FetchContent_MakeAvailable(GTest)
