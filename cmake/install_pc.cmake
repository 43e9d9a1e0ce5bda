# SPDX-License-Identifier: BSD-2-Clause
# Run by the install step: writes hamhash.pc from HAMHASH_PC_IN for the
# prefix being installed to, straight into its place (nothing is written
# into the build tree, so that two installs of one tree cannot meet).  The
# prefix is absolute and normalised, so pkg-config's flags hold no "..".
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
foreach(dir IN ITEMS LIBDIR INCLUDEDIR)
  set(${dir} "${CMAKE_INSTALL_${dir}}")
  if(NOT IS_ABSOLUTE "${${dir}}")
    set(${dir} "\${prefix}/${${dir}}")
  endif()
endforeach()
string(REPLACE "\${prefix}" "${prefix}" pc "$ENV{DESTDIR}${LIBDIR}/pkgconfig/hamhash.pc")
message(STATUS "Installing: ${pc}")
# A folder it makes is 0755 whatever the umask, as file(INSTALL) makes them.
get_filename_component(pcdir "${pc}" DIRECTORY)
if(NOT EXISTS "${pcdir}")
  file(MAKE_DIRECTORY "${pcdir}")
  file(CHMOD "${pcdir}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                    WORLD_READ WORLD_EXECUTE)
endif()
configure_file("${HAMHASH_PC_IN}" "${pc}" @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${pc}")
