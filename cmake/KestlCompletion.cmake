# Writes the completion script of one shell: cmake -DKESTL=<program> -DSHELL=<shell>
# -DOUTPUT=<file> -P KestlCompletion.cmake. Nothing is left behind when the program fails.
execute_process(COMMAND ${KESTL} completions ${SHELL} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "${KESTL} completions ${SHELL}: ${status}")
endif()
