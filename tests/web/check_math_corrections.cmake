# The browser build's corrections (solver/exact_math_corrections.inc) were made from a list of
# the solver's sin and cos arguments and the desktop's values; they are current only while the
# solver asks for the same arguments and the desktop's library answers the same. Compares the
# count and digest the file records with those of the list the maker records now.
execute_process(COMMAND ${TOOL} --digest OUTPUT_VARIABLE now RESULT_VARIABLE status
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "quellform-math-table --digest failed: ${status}")
endif()
file(STRINGS ${CORRECTIONS} recorded REGEX "^// arguments: ")
string(REGEX REPLACE "^// " "" recorded "${recorded}")
if(NOT recorded STREQUAL now)
  message(FATAL_ERROR "the browser's maths corrections are out of date: the file records "
                      "'${recorded}', the solver now asks for '${now}'; run web/make-math-table.sh")
endif()
message(STATUS "corrections current: ${now}")
