# Renders the manual page with every groff warning switched on (and through
# man, when present); any diagnostic fails. Run by CTest (cmake -P).
cmake_minimum_required(VERSION 3.25)

if(NOT GROFF)
  message(FATAL_ERROR "groff not found (Debian package groff-base)")
endif()

execute_process(COMMAND ${GROFF} -ww -z -man ${PAGE} RESULT_VARIABLE result ERROR_VARIABLE warnings)
if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff -ww -z -man: exit ${result}\n${warnings}")
endif()
if(MAN)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=80 ${MAN} --warnings -l ${PAGE}
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE warnings)
  if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "man -l: exit ${result}\n${warnings}")
  endif()
endif()
