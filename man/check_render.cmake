# SPDX-License-Identifier: BSD-2-Clause
# Renders each of PAGES with groff's man macros (tbl first, as the pages'
# first line asks) with every warning on, and then through man as a reader
# would; any message is a fault.  Without groff the test is skipped.
if(NOT GROFF)
  message("groff is not installed (Debian: groff-base): man page check skipped")
  return()
endif()

function(quiet)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command}: status ${rc}\n${err}")
  endif()
endfunction()

foreach(page IN LISTS PAGES)
  quiet(${GROFF} -t -man -ww -z ${page})
  if(MAN)
    quiet(${MAN} --warnings -E UTF-8 -l ${page})
  endif()
endforeach()
