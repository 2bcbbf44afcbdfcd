# Formats the manual page PAGE with GROFF for a terminal, as man shows it,
# with every warning on; fails when groff fails or writes anything to
# standard error.
execute_process(
  COMMAND ${GROFF} -ww -z -man -Tutf8 ${PAGE}
  RESULT_VARIABLE status
  ERROR_VARIABLE warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff -ww -z -man -Tutf8 ${PAGE} (status ${status}):\n${warnings}")
endif()
