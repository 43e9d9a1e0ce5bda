# SPDX-License-Identifier: BSD-2-Clause
# Debian packages: `cpack -G DEB` in a build folder makes one per install
# component.  Configure with -DCMAKE_INSTALL_PREFIX=/usr for Debian's
# multiarch library folder (lib/x86_64-linux-gnu and so on).
#
# In another project that asks for them (HAMHASH_PACKAGES), the components'
# settings go to the parent's scope, for its own include(CPack) after
# add_subdirectory(hamhash) to pack them: nothing else of its CPack is
# set, and no source tarball made.
set(release 1)
set(components hamhash_Runtime hamhash_Development)
if(HAMHASH_BUILD_TOOLS)
  list(APPEND components hamhash_Tools)
endif()
if(HAMHASH_BUILD_PYTHON)
  list(APPEND components hamhash_Python)
endif()
set(CPACK_COMPONENT_HAMHASH_DEVELOPMENT_DEPENDS hamhash_Runtime)
if(PROJECT_IS_TOP_LEVEL)
  set(CPACK_COMPONENTS_ALL ${components})
  set(CPACK_PACKAGE_NAME hamhash)
  set(CPACK_PACKAGE_VENDOR hamhash)
  set(CPACK_PACKAGE_CONTACT "hamhash developers <hamhash@example.org>")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  # Each package's description below starts with its own summary line.
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE ${release})
  # All four are built from one source, whose changelog they carry.
  set(CPACK_DEBIAN_PACKAGE_SOURCE hamhash)
  set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_STRIP_FILES ON)
endif()
# Each package depends on the libraries its programs link, libhamhash1
# too: dpkg-shlibdeps finds this build's library with its symbols file in
# a package folder of its own.
foreach(component IN LISTS components)
  string(TOUPPER ${component} c)
  set(CPACK_DEBIAN_${c}_PACKAGE_SHLIBDEPS ON)
endforeach()
set(shlibdeps ${PROJECT_BINARY_DIR}/debian/libhamhash${PROJECT_VERSION_MAJOR})
file(MAKE_DIRECTORY ${shlibdeps}/lib)
file(CREATE_LINK ${PROJECT_BINARY_DIR}/libhamhash.so.${PROJECT_VERSION_MAJOR}
     ${shlibdeps}/lib/libhamhash.so.${PROJECT_VERSION_MAJOR} SYMBOLIC)
list(APPEND CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${shlibdeps}/lib)

set(CPACK_DEBIAN_HAMHASH_RUNTIME_PACKAGE_NAME libhamhash${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_HAMHASH_RUNTIME_PACKAGE_SECTION libs)
# The trigger runs ldconfig, so the package needs no maintainer script.  The
# symbols file gives each call the version that brought it, so that a
# program depends on the oldest library it runs with; the shlibs file, the
# version built, for tools that read no symbols file.  (CPack's own shlibs
# would look at the Python module too, which has no SONAME.)
# CPack copies control files with their mode, which is the checkout's umask:
# a copy of fixed mode keeps the package the same from any checkout.
set(control_mode FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/triggers debian/triggers COPYONLY ${control_mode})
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/symbols ${shlibdeps}/DEBIAN/symbols @ONLY ${control_mode})
file(CONFIGURE OUTPUT ${shlibdeps}/DEBIAN/shlibs
     CONTENT "libhamhash ${PROJECT_VERSION_MAJOR} libhamhash${PROJECT_VERSION_MAJOR} (>= ${PROJECT_VERSION}-${release})\n")
file(CHMOD ${shlibdeps}/DEBIAN/shlibs PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(CPACK_DEBIAN_HAMHASH_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/triggers
    ${shlibdeps}/DEBIAN/symbols ${shlibdeps}/DEBIAN/shlibs)
set(CPACK_DEBIAN_HAMHASH_RUNTIME_MULTI_ARCH same)
set(CPACK_DEBIAN_HAMHASH_RUNTIME_DESCRIPTION
    "key hash functions of a hash access method
The four fixed 32-bit key hash functions __ham_func2 to __ham_func5 of a
paged key/data store's hash access method, whose files hold their values.
This package holds the shared library.")

set(CPACK_DEBIAN_HAMHASH_DEVELOPMENT_PACKAGE_NAME libhamhash-dev)
set(CPACK_DEBIAN_HAMHASH_DEVELOPMENT_PACKAGE_SECTION libdevel)
# Its files outside the library folder (headers, pages, docs) are the same
# bytes on every architecture, so two of them install side by side.
set(CPACK_DEBIAN_HAMHASH_DEVELOPMENT_MULTI_ARCH same)
set(CPACK_DEBIAN_HAMHASH_DEVELOPMENT_DESCRIPTION
    "key hash functions of a hash access method - development files
The four fixed 32-bit key hash functions __ham_func2 to __ham_func5 of a
paged key/data store's hash access method, whose files hold their values.
This package holds the headers (C and C++), the static library, the CMake
package, the pkg-config file and the manual pages.")

# Its libxxhash0 dependency (stats' reference row) comes from shlibdeps.
set(CPACK_DEBIAN_HAMHASH_TOOLS_PACKAGE_NAME hamhash)
set(CPACK_DEBIAN_HAMHASH_TOOLS_PACKAGE_SECTION utils)
# A command: any architecture's serves a package that depends on it.
set(CPACK_DEBIAN_HAMHASH_TOOLS_MULTI_ARCH foreign)
set(CPACK_DEBIAN_HAMHASH_TOOLS_DESCRIPTION
    "print or check the key hash values of files, strings and lines
The hamhash command prints the values of the four key hash functions of a
paged key/data store's hash access method for files, strings or lines,
checks a list of values, and shows how evenly each function spreads a
list of keys over a table's buckets.")

# The Python module, for the interpreter it was built with (/usr/bin/python3).
if(HAMHASH_BUILD_PYTHON)
  math(EXPR next_minor "${Python3_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_HAMHASH_PYTHON_PACKAGE_NAME python3-hamhash)
  set(CPACK_DEBIAN_HAMHASH_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_HAMHASH_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}), python3 (<< ${Python3_VERSION_MAJOR}.${next_minor})")
  set(CPACK_DEBIAN_HAMHASH_PYTHON_DESCRIPTION
      "key hash functions of a hash access method - Python 3 module
The four fixed 32-bit key hash functions __ham_func2 to __ham_func5 of a
paged key/data store's hash access method, whose files hold their values.
This package holds the Python module hamhash: the functions, hashlib-like
objects for keys in pieces, and many keys at once from a list or packed
in one buffer.")
endif()

# Each package's /usr/share/doc/PKG: the copyright file, and both changelogs
# gzipped as Debian keeps them (-n: no name or time in them).
find_program(HAMHASH_GZIP gzip)
set(doc_files ${CMAKE_CURRENT_LIST_DIR}/debian/copyright)
if(HAMHASH_GZIP)
  # Ninja makes an output's folder, Make does not.
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/doc)
  foreach(log IN ITEMS changelog.Debian changelog)
    set(source ${CMAKE_CURRENT_LIST_DIR}/debian/changelog)
    if(log STREQUAL "changelog")
      set(source ${PROJECT_SOURCE_DIR}/NEWS.md)
    endif()
    set(out ${PROJECT_BINARY_DIR}/doc/${log}.gz)
    add_custom_command(OUTPUT ${out} COMMAND ${HAMHASH_GZIP} -9n -c ${source} > ${out}
                       DEPENDS ${source} VERBATIM)
    list(APPEND doc_files ${out})
  endforeach()
  add_custom_target(package_docs ALL DEPENDS ${doc_files})
else()
  message(NOTICE "gzip not found: the packages are made without their changelogs")
endif()
foreach(component IN LISTS components)
  string(TOUPPER ${component} c)
  install(FILES ${doc_files}
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${c}_PACKAGE_NAME}
          COMPONENT ${component})
endforeach()

if(NOT PROJECT_IS_TOP_LEVEL)
  get_cmake_property(variables VARIABLES)
  list(FILTER variables INCLUDE REGEX "^CPACK_")
  foreach(variable IN LISTS variables)
    set(${variable} "${${variable}}" PARENT_SCOPE)
  endforeach()
  return()
endif()

# What CPack cannot write into a package, deb_finish.cmake does after it:
# Multi-Arch (CPACK_DEBIAN_<COMPONENT>_MULTI_ARCH, for any component), no
# ldconfig scripts, and the right Installed-Size.
set(CPACK_HAMHASH_MULTI_ARCH "")
foreach(component IN LISTS components)
  string(TOUPPER ${component} c)
  if(CPACK_DEBIAN_${c}_MULTI_ARCH)
    list(APPEND CPACK_HAMHASH_MULTI_ARCH
         "${CPACK_DEBIAN_${c}_PACKAGE_NAME}=${CPACK_DEBIAN_${c}_MULTI_ARCH}")
  endif()
endforeach()
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_finish.cmake)

# Is the source a git checkout of its own?  (In an unpacked tarball, git
# would answer for whatever repository encloses it.)
execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} rev-parse --show-toplevel
                OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(top)
  file(REAL_PATH ${top} top)
endif()
file(REAL_PATH ${PROJECT_SOURCE_DIR} source_dir)
set(HAMHASH_GIT_CHECKOUT OFF)
if(top STREQUAL source_dir)
  set(HAMHASH_GIT_CHECKOUT ON)
endif()

# The packages' file times are the commit's (see cpack_epoch.cmake), so that
# one commit gives the same bytes wherever and whenever it is packaged.
set(CPACK_HAMHASH_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_HAMHASH_GIT_CHECKOUT ${HAMHASH_GIT_CHECKOUT})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_epoch.cmake)

# The source tarball is the commit's tracked files, made by git archive.
# CPack's own package_source would pack the build folders too: its config
# goes where no target looks for it.
set(CPACK_SOURCE_OUTPUT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CMakeFiles/CPackSourceConfig.unused)
file(REMOVE ${PROJECT_BINARY_DIR}/CPackSourceConfig.cmake)
include(CPack)
set(tarball ${PROJECT_NAME}-${PROJECT_VERSION})
if(HAMHASH_GIT_CHECKOUT)
  add_custom_target(package_source
    COMMAND git -C ${PROJECT_SOURCE_DIR} -c tar.umask=0022 archive --format=tar.gz --prefix=${tarball}/
            -o ${PROJECT_BINARY_DIR}/${tarball}.tar.gz HEAD
    COMMENT "Making ${tarball}.tar.gz of the commit checked out (uncommitted changes left out)"
    VERBATIM)
else()
  add_custom_target(package_source
    COMMAND ${CMAKE_COMMAND} -E echo "package_source: ${PROJECT_SOURCE_DIR} is not a git checkout"
    COMMAND ${CMAKE_COMMAND} -E false VERBATIM)
endif()

if(HAMHASH_BUILD_TESTS)
  set(cli "")
  if(HAMHASH_BUILD_TOOLS)
    set(cli $<TARGET_FILE:hamhash-cli>)
  endif()
  add_test(NAME release_versions
           COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR} -DVERSION=${PROJECT_VERSION}
                   -DRELEASE=${release} -DHAMHASH=${cli}
                   "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
                   -P ${PROJECT_SOURCE_DIR}/tests/check_versions.cmake)
endif()
