# Turns one manual page from scdoc into roff, and a gzipped copy for installing. Run at build time:
# cmake -DSCDOC=... -DSOURCE=page.scd -DOUTPUT=page.1 -DPROJECT_VERSION=... -P make_man.cmake
get_filename_component(folder "${OUTPUT}" DIRECTORY)
configure_file("${SOURCE}" "${OUTPUT}.scd" @ONLY)
execute_process(COMMAND "${SCDOC}" INPUT_FILE "${OUTPUT}.scd" OUTPUT_FILE "${OUTPUT}"
  ERROR_VARIABLE problems RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "scdoc refused ${SOURCE}: ${problems}")
endif()
# -n leaves the name and time out of the gzip header, so the same page gives the same bytes.
execute_process(COMMAND gzip -9nkf "${OUTPUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${OUTPUT}")
endif()
