# SPDX-License-Identifier: BSD-2-Clause
# Every manual page in DIR, or the source a page is made from (NAME.1.in),
# names VERSION in its .TH line ("hamhash VERSION"), so that no page is left
# behind when the project's version moves.
string(REPLACE "." "\\." version_re ${VERSION})
file(GLOB pages ${DIR}/*.[1-9] ${DIR}/*.[1-9].in)
if(NOT pages)
  message(FATAL_ERROR "no manual pages in ${DIR}")
endif()
foreach(page IN LISTS pages)
  file(STRINGS ${page} th REGEX "^\\.TH ")
  if(NOT th MATCHES "\"hamhash ${version_re}\"")
    message(SEND_ERROR "${page}: .TH names no \"hamhash ${VERSION}\": ${th}")
  endif()
endforeach()
