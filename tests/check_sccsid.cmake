# SPDX-License-Identifier: BSD-2-Clause
# Each of FILES must hold the module's identification string, NUL-terminated.
string(HEX "@(#)hash_func.cc\t10.8 (Quillmoth) 4/10/98" want)
string(APPEND want "00")
foreach(f IN LISTS FILES)
  file(READ "${f}" content HEX)
  string(FIND "${content}" "${want}" at)
  # A hex match at an odd offset would straddle bytes.
  math(EXPR odd "${at} % 2")
  if(at EQUAL -1 OR odd)
    message(FATAL_ERROR "${f}: identification string not found")
  endif()
  message(STATUS "${f}: identification string present")
endforeach()
