# SPDX-License-Identifier: BSD-2-Clause
# Read by cpack: the packages' file times are SOURCE_DATE_EPOCH, taken from
# the commit checked out unless it is set already.  An unpacked source
# tarball has no git, but its files carry the commit's time.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  if(CPACK_HAMHASH_GIT_CHECKOUT)
    execute_process(COMMAND git -C ${CPACK_HAMHASH_SOURCE_DIR} log -1 --format=%ct
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  else()
    file(TIMESTAMP ${CPACK_HAMHASH_SOURCE_DIR}/CMakeLists.txt epoch %s UTC)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()
