# SPDX-License-Identifier: BSD-2-Clause
# Run by cpack on the packages it made (CPACK_POST_BUILD_SCRIPTS), before
# it copies them out, to give them what CPack cannot:
# - no postinst/postrm: CPack's only run ldconfig, which the trigger does,
#   and with a postrm `dpkg -r` leaves the package in state rc;
# - Multi-Arch, from CPACK_HAMHASH_MULTI_ARCH (PACKAGE=VALUE items);
# - Installed-Size as dpkg-gencontrol counts it (each file's KiB rounded up,
#   1 for anything else), where CPack's is far too large.
# The data archive is unpacked and packed again unchanged; the times are
# SOURCE_DATE_EPOCH's (cpack_epoch.cmake), so the bytes stay reproducible.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
find_program(DPKG_DEB dpkg-deb REQUIRED)
set(compression gzip)
if(CPACK_DEBIAN_COMPRESSION_TYPE)
  set(compression ${CPACK_DEBIAN_COMPRESSION_TYPE})
endif()

function(installed_size root var)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true "${root}/*")
  list(FILTER entries EXCLUDE REGEX "^${root}/DEBIAN(/|$)")
  set(kib 1)  # the root folder
  foreach(entry IN LISTS entries)
    if(IS_SYMLINK "${entry}")
      file(READ_SYMLINK "${entry}" target)
      string(LENGTH "${target}" size)
      math(EXPR kib "${kib} + (${size} + 1023) / 1024")
    elseif(IS_DIRECTORY "${entry}")
      math(EXPR kib "${kib} + 1")
    else()
      file(SIZE "${entry}" size)
      math(EXPR kib "${kib} + (${size} + 1023) / 1024")
    endif()
  endforeach()
  set(${var} ${kib} PARENT_SCOPE)
endfunction()

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  set(root "${deb}.tree")
  file(REMOVE_RECURSE "${root}")
  # The modes of the folders it makes must not follow the umask.
  execute_process(COMMAND sh -c "umask 022 && exec \"$0\" -R \"$1\" \"$2\"" ${DPKG_DEB} ${deb}
                          ${root} COMMAND_ERROR_IS_FATAL ANY)
  foreach(script IN ITEMS postinst postrm)
    if(EXISTS "${root}/DEBIAN/${script}")
      file(STRINGS "${root}/DEBIAN/${script}" lines REGEX "^[^#]")
      list(FILTER lines EXCLUDE REGEX "^(set -e|if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then|\tldconfig|fi)$")
      if(lines)
        message(FATAL_ERROR "${deb}: its ${script} does more than run ldconfig: ${lines}")
      endif()
      file(REMOVE "${root}/DEBIAN/${script}")
    endif()
  endforeach()

  file(READ "${root}/DEBIAN/control" control)
  string(REGEX MATCH "(^|\n)Package: ([^\n]+)" _ "${control}")
  set(package "${CMAKE_MATCH_2}")
  installed_size("${root}" kib)
  string(REGEX REPLACE "(^|\n)Installed-Size: [0-9]+" "\\1Installed-Size: ${kib}" control
         "${control}")
  foreach(item IN LISTS CPACK_HAMHASH_MULTI_ARCH)
    if(item MATCHES "^${package}=(.+)$")
      string(REGEX REPLACE "(^|\n)(Architecture: [^\n]+)" "\\1\\2\nMulti-Arch: ${CMAKE_MATCH_1}"
             control "${control}")
    endif()
  endforeach()
  string(REGEX REPLACE "\n+$" "\n" control "${control}")
  file(WRITE "${root}/DEBIAN/control" "${control}")

  execute_process(COMMAND ${DPKG_DEB} --root-owner-group -Z${compression} -b ${root} ${deb}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${root}")
endforeach()
