# Runs one script with vorara-run and compares its standard output with the expected text.
execute_process(COMMAND ${RUN} ${SCRIPT} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
file(READ ${EXPECTED} want)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${SCRIPT} exited with ${rc}:\n${err}")
endif()
if(NOT out STREQUAL want)
  message(FATAL_ERROR "${SCRIPT} printed:\n${out}\nexpected:\n${want}")
endif()
