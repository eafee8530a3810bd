# What a Windows program tells Windows about itself: the oldest Windows it runs on in its header,
# its manifest and its version resource, the version from the one place it lives, the project's
# version in CMakeLists.txt.
function(qel_windows_resources target name description)
  # Vista (6.0) is the first with the functions the programs call: slim locks, GetTickCount64,
  # file information set by handle, final paths of handles.
  target_link_options(${target} PRIVATE -Wl,--major-subsystem-version,6,--minor-subsystem-version,0
    -Wl,--major-os-version,6,--minor-os-version,0)
  set(QEL_RESOURCE_NAME ${name})
  set(QEL_RESOURCE_DESCRIPTION ${description})
  set(QEL_RESOURCE_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${name}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/program.manifest.in ${QEL_RESOURCE_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/program.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc)
  set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc APPEND PROPERTY OBJECT_DEPENDS ${QEL_RESOURCE_MANIFEST})
endfunction()
