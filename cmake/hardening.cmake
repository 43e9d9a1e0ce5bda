# SPDX-License-Identifier: BSD-2-Clause
# Debian's hardening for everything built: what `dpkg-buildflags` gives with
# every hardening feature on (fortified calls, stack protector, read-only
# relocations bound at start), and the stack clash and control-flow
# protections its later releases add.  Its -O2, -g and path maps are left
# out: the build type and the project's own -ffile-prefix-map stay in force.
if(NOT HAMHASH_DPKG_BUILDFLAGS)
  message(FATAL_ERROR "HAMHASH_HARDENING needs dpkg-buildflags (Debian: apt-get install dpkg-dev)")
endif()
include(CheckCCompilerFlag)

set(options "$ENV{DEB_BUILD_MAINT_OPTIONS}")
if(options STREQUAL "")
  set(options hardening=+all)
endif()
foreach(var IN ITEMS CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=${options}
                          ${HAMHASH_DPKG_BUILDFLAGS} --get ${var}
                  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^-(O.*|g.*|f(file|debug|macro)-prefix-map=.*)$")
  set(deb_${var} ${flags})
endforeach()
foreach(flag IN ITEMS -fstack-clash-protection -fcf-protection -mbranch-protection=standard)
  string(MAKE_C_IDENTIFIER "HAMHASH_HAVE${flag}" have)
  if(NOT flag IN_LIST deb_CFLAGS)
    check_c_compiler_flag(${flag} ${have})
    if(${have})
      list(APPEND deb_CFLAGS ${flag})
      list(APPEND deb_CXXFLAGS ${flag})
    endif()
  endif()
endforeach()
add_compile_options(${deb_CPPFLAGS} "$<$<COMPILE_LANGUAGE:C>:${deb_CFLAGS}>"
                    "$<$<COMPILE_LANGUAGE:CXX>:${deb_CXXFLAGS}>")
add_link_options(${deb_LDFLAGS})
list(JOIN deb_CXXFLAGS " " shown)
message(STATUS "Debian hardening: ${shown}")
