# SPDX-License-Identifier: BSD-2-Clause
# The Debian symbols file (SYMBOLS) names exactly what the shared library
# LIB exports (NM -D), each with a version, so that no new call goes out
# without the version a program using it must depend on.
execute_process(COMMAND ${NM} -D --defined-only "${LIB}" OUTPUT_VARIABLE out
                RESULT_VARIABLE rc COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "[^\n]+" lines "${out}")
set(exported "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-f]* [A-Za-z] (.+)$")
    list(APPEND exported "${CMAKE_MATCH_1}")
  endif()
endforeach()
file(STRINGS "${SYMBOLS}" entries REGEX "^ ")
set(listed "")
foreach(entry IN LISTS entries)
  if(NOT entry MATCHES "^ ([A-Za-z_][A-Za-z0-9_]*)@Base [0-9]+\\.[0-9]+\\.[0-9]+$")
    message(FATAL_ERROR "${SYMBOLS}: not 'NAME@Base VERSION': '${entry}'")
  endif()
  list(APPEND listed "${CMAKE_MATCH_1}")
endforeach()
list(SORT exported)
list(SORT listed)
if(NOT exported STREQUAL listed)
  message(FATAL_ERROR "exported: ${exported}\nin ${SYMBOLS}: ${listed}")
endif()
message(STATUS "the symbols file lists every export and their versions")
