# Runs "caradel-rules lexicon --redundant --summary" (TOOL), prints its line
# and writes it to OUT. Whatever the tool does, the build goes on: a tool
# that fails is reported in the line instead.
execute_process(COMMAND ${TOOL} lexicon --redundant --summary
  RESULT_VARIABLE status OUTPUT_VARIABLE line ERROR_VARIABLE errors
  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
  set(line "lexicon: the redundancy check did not run (${status}): ${errors}")
endif()
message(STATUS "${line}")
file(WRITE ${OUT} "${line}\n")
