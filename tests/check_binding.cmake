# SPDX-License-Identifier: BSD-2-Clause
# The shared library LIB binds its own calls inside itself: none of its
# relocations (READELF -r) names a function it exports (NM -D), which a
# program's function of that name would otherwise take.  The static
# library STATIC calls no dl function (a static program's addresses of
# ours are our own, and its link would warn about dlopen).
execute_process(COMMAND ${NM} -D --defined-only "${LIB}" OUTPUT_VARIABLE exports
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${READELF} -rW "${LIB}" OUTPUT_VARIABLE relocations
                COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "[^\n]+" lines "${exports}")
set(bound "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-f]* [A-Za-z] (.+)$")
    set(name "${CMAKE_MATCH_1}")
    if(relocations MATCHES "[ \t]${name}([@ \t+]|\n)")
      list(APPEND bound "${name}")
    endif()
  endif()
endforeach()
if(bound)
  message(FATAL_ERROR "relocations against exported functions: ${bound}")
endif()
execute_process(COMMAND ${NM} "${STATIC}" OUTPUT_VARIABLE members COMMAND_ERROR_IS_FATAL ANY)
if(members MATCHES " U (dl[a-z0-9_]+)")
  message(FATAL_ERROR "the static library calls ${CMAKE_MATCH_1}")
endif()
message(STATUS "no relocation names an exported function; no dl call in the static library")
