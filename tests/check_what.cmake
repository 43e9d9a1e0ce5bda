# SPDX-License-Identifier: BSD-2-Clause
# SCCS's what finds the identification string in each of FILES.
foreach(f IN LISTS FILES)
  execute_process(COMMAND ${SCCS} what "${f}" OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  string(FIND "${out}" "\thash_func.cc\t10.8 (Quillmoth) 4/10/98" at)
  if(NOT rc EQUAL 0 OR at EQUAL -1)
    message(FATAL_ERROR "what ${f} (exit ${rc}) printed:\n${out}")
  endif()
  message(STATUS "${out}")
endforeach()
