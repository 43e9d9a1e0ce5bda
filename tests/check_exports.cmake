# SPDX-License-Identifier: BSD-2-Clause
# The shared library exports the four functions and the calls of hamhash.h,
# unmangled, and nothing else.
execute_process(COMMAND ${NM} -D --defined-only "${LIB}" OUTPUT_VARIABLE out
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} -D ${LIB} failed")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${out}")
set(found "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^.* [A-Za-z] " "" name "${line}")
  list(APPEND found "${name}")
endforeach()
list(SORT found)
set(want __ham_func2 __ham_func3 __ham_func4 __ham_func5 hamhash_many hamhash_update2
         hamhash_update3 hamhash_update4 hamhash_update5 hamhash_version)
if(NOT found STREQUAL want)
  message(FATAL_ERROR "exported: ${found}\nwanted:   ${want}")
endif()
message(STATUS "exported: ${found}")
