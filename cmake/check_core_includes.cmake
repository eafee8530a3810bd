# Fails when a file of the job's core includes a host's header: the core reaches the system only
# through the seams in src/platform/, so that every host can be swapped in beneath it.
# Run as: cmake -DSOURCE_DIR=<project> -P check_core_includes.cmake
file(GLOB core_files
  ${SOURCE_DIR}/src/common/*
  ${SOURCE_DIR}/src/control/*
  ${SOURCE_DIR}/src/settings/*
  ${SOURCE_DIR}/src/table/*
  ${SOURCE_DIR}/src/platform/*.h
  ${SOURCE_DIR}/src/platform/*.cpp)
set(failed FALSE)
foreach(file IN LISTS core_files)
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]platform/[^/\">]+/")
  foreach(line IN LISTS includes)
    message(SEND_ERROR "${file}: the core includes a host's header: ${line}")
    set(failed TRUE)
  endforeach()
endforeach()
if(failed)
  message(FATAL_ERROR "core files may include only the seams in src/platform/")
endif()
