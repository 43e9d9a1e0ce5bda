# SPDX-License-Identifier: BSD-2-Clause
# Run by the install step: writes hamhash.pc from HAMHASH_PC_IN for the
# prefix being installed to, and installs it.  The prefix is absolute and
# normalised, so pkg-config's flags hold no "..".
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
foreach(dir IN ITEMS LIBDIR INCLUDEDIR)
  set(${dir} "${CMAKE_INSTALL_${dir}}")
  if(NOT IS_ABSOLUTE "${${dir}}")
    set(${dir} "\${prefix}/${${dir}}")
  endif()
endforeach()
configure_file("${HAMHASH_PC_IN}" "${HAMHASH_PC_OUT}" @ONLY)
string(REPLACE "\${prefix}" "${prefix}" pcdir "${LIBDIR}/pkgconfig")
file(INSTALL "${HAMHASH_PC_OUT}" DESTINATION "${pcdir}")
