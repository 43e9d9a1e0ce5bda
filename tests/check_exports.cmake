# SPDX-License-Identifier: BSD-2-Clause
# The shared library exports the four functions and the calls of hamhash.h,
# unmangled, and nothing else: the dynamic symbols of an ELF library (NM -D),
# the export table of a DLL (OBJDUMP -p).  With a DLL, the static library
# STATIC must ask for no export, or every program linking it would export
# them too.
if(LIB MATCHES "\\.dll$")
  execute_process(COMMAND ${OBJDUMP} -p "${LIB}" OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  # One "\t[   n] name" line per export after the table's heading.
  string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n(\t\\[ *[0-9]+\\] [^\n]+\n)*" out "${out}")
  set(entry "^\t\\[ *[0-9]+\\] ")
  file(STRINGS "${STATIC}" marked REGEX "-export:")
  if(marked)
    message(FATAL_ERROR "${STATIC} asks its users to export its functions")
  endif()
else()
  execute_process(COMMAND ${NM} -D --defined-only "${LIB}" OUTPUT_VARIABLE out
                  RESULT_VARIABLE rc)
  set(entry "^.* [A-Za-z] ")
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "reading the exports of ${LIB} failed")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${out}")
set(found "")
foreach(line IN LISTS lines)
  if(line MATCHES "${entry}")
    string(REGEX REPLACE "${entry}" "" name "${line}")
    list(APPEND found "${name}")
  endif()
endforeach()
list(SORT found)
set(want __ham_func2 __ham_func3 __ham_func4 __ham_func5 hamhash2 hamhash3 hamhash4 hamhash5
         hamhash_many hamhash_many2 hamhash_many3 hamhash_many4 hamhash_many5
         hamhash_path hamhash_update2
         hamhash_update3 hamhash_update4 hamhash_update5 hamhash_version)
if(NOT found STREQUAL want)
  message(FATAL_ERROR "exported: ${found}\nwanted:   ${want}")
endif()
message(STATUS "exported: ${found}")
