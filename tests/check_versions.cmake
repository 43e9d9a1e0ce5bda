# SPDX-License-Identifier: BSD-2-Clause
# Everything that names the release names VERSION: the README, the top of
# NEWS.md (below the next release's undated heading, if any) and of the
# Debian changelog (release RELEASE), and `hamhash --version` (HAMHASH, run
# under EMULATOR when cross).
string(REPLACE "." "\\." v ${VERSION})
file(STRINGS ${SOURCE}/README.md readme REGEX "^The release is ")
if(NOT readme MATCHES "^The release is ${v} ")
  message(SEND_ERROR "README.md says '${readme}', not ${VERSION}")
endif()
file(STRINGS ${SOURCE}/NEWS.md news REGEX "^## ")
# A heading of a later version with no date yet is the next release's news.
list(GET news 0 next)
if(next MATCHES "^## ([0-9]+\\.[0-9]+\\.[0-9]+)$" AND CMAKE_MATCH_1 VERSION_GREATER VERSION)
  list(REMOVE_AT news 0)
endif()
list(GET news 0 news)
if(NOT news MATCHES "^## ${v} ")
  message(SEND_ERROR "NEWS.md's newest entry is '${news}', not ${VERSION}")
endif()
file(STRINGS ${SOURCE}/cmake/debian/changelog deb LIMIT_COUNT 1)
if(NOT deb MATCHES "^hamhash \\(${v}-${RELEASE}\\) ")
  message(SEND_ERROR "the Debian changelog's newest entry is '${deb}', not ${VERSION}-${RELEASE}")
endif()
if(HAMHASH)
  execute_process(COMMAND ${EMULATOR} ${HAMHASH} --version OUTPUT_VARIABLE out
                  COMMAND_ERROR_IS_FATAL ANY)
  if(NOT out MATCHES "^hamhash ${v}\n")
    message(SEND_ERROR "hamhash --version printed '${out}'")
  endif()
endif()
