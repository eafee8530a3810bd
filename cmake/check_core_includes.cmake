# Fails when a file includes across a seam it must not cross: the job's core reaches the system
# only through the seams in src/platform/, so that every host can be swapped in beneath it; a host
# serves those seams and knows nothing of the job's subsystems; and nothing of the program needs
# the companion tool, whose code lives beside it in tools/.
# Run as: cmake -DSOURCE_DIR=<project> -P check_core_includes.cmake
set(failed FALSE)

# refuse(<why> <pattern> <files>...): a line of any of the files including a header that matches.
function(refuse why pattern)
  foreach(file IN LISTS ARGN)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]${pattern}")
    foreach(line IN LISTS includes)
      message(SEND_ERROR "${file}: ${why}: ${line}")
      set(failed TRUE PARENT_SCOPE)
    endforeach()
  endforeach()
endfunction()

file(GLOB core_files
  ${SOURCE_DIR}/src/common/*
  ${SOURCE_DIR}/src/control/*
  ${SOURCE_DIR}/src/settings/*
  ${SOURCE_DIR}/src/table/*
  ${SOURCE_DIR}/src/platform/*.h
  ${SOURCE_DIR}/src/platform/*.cpp)
refuse("the core includes a host's header" "platform/[^/\">]+/" ${core_files})

file(GLOB_RECURSE program_files ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp)
refuse("the program includes the companion's header" "qel/" ${program_files})

file(GLOB host_folders LIST_DIRECTORIES true ${SOURCE_DIR}/src/platform/*)
foreach(folder IN LISTS host_folders)
  if(IS_DIRECTORY ${folder})
    file(GLOB_RECURSE host_files ${folder}/*.h ${folder}/*.cpp)
    refuse("a host includes a subsystem of the job" "(control|settings|table)/" ${host_files})
  endif()
endforeach()

if(failed)
  message(FATAL_ERROR "the core may include only the seams in src/platform/, a host only the seams, "
    "and nothing in src/ the companion's headers")
endif()
