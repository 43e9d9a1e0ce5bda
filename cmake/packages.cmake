# SPDX-License-Identifier: BSD-2-Clause
# Debian packages: `cpack -G DEB` in a build folder makes one per install
# component.  Configure with -DCMAKE_INSTALL_PREFIX=/usr for Debian's
# multiarch library folder (lib/x86_64-linux-gnu and so on).
set(CPACK_PACKAGE_NAME hamhash)
set(CPACK_PACKAGE_VENDOR hamhash)
set(CPACK_PACKAGE_CONTACT "hamhash developers <hamhash@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Each package's description below starts with its own summary line.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_COMPONENTS_ALL Runtime Development)
if(HAMHASH_BUILD_TOOLS)
  list(APPEND CPACK_COMPONENTS_ALL Tools)
endif()
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS Runtime)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A shlibs file, so that packages built against the library depend on it.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libhamhash${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
    "key hash functions of a hash access method
The four fixed 32-bit key hash functions __ham_func2 to __ham_func5 of a
paged key/data store's hash access method, whose files hold their values.
This package holds the shared library.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libhamhash-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "key hash functions of a hash access method - development files
The four fixed 32-bit key hash functions __ham_func2 to __ham_func5 of a
paged key/data store's hash access method, whose files hold their values.
This package holds the headers (C and C++), the static library, the CMake
package, the pkg-config file and the manual pages.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME hamhash)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION
    "print or check the key hash values of files, strings and lines
The hamhash command prints the values of the four key hash functions of a
paged key/data store's hash access method for files, strings or lines,
checks a list of values, and shows how evenly each function spreads a
list of keys over a table's buckets.")

include(CPack)
