# SPDX-License-Identifier: BSD-2-Clause
# HAMHASH_ANALYSIS: clang-tidy (.clang-tidy files) and cppcheck as tests,
# each failing on any finding.  clang-tidy reads this build's compile
# commands (CMAKE_EXPORT_COMPILE_COMMANDS); lib/*_neon.cc are compiled
# only for AArch64, so they are checked with the commands of an AArch64
# cross build that a setup test configures.
find_program(HAMHASH_CLANG_TIDY clang-tidy REQUIRED)
find_program(HAMHASH_CPPCHECK cppcheck REQUIRED)
# gcc's own options in the compile commands (--param) are no error for clang.
set(tidy ${HAMHASH_CLANG_TIDY} --quiet --warnings-as-errors=*
         --extra-arg=-Wno-unused-command-line-argument)

file(GLOB sources CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} lib/*.cc tools/hamhash/*.cc)
file(GLOB neon CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} lib/*_neon.cc)
list(REMOVE_ITEM sources ${neon})
foreach(source IN LISTS sources)
  add_test(NAME clang-tidy.${source}
           COMMAND ${tidy} -p ${PROJECT_BINARY_DIR} "--header-filter=/(hash|lib|tools)/" ${source}
           WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
endforeach()

# lib/stubs.cc looks anything up only in the shared library: that half too,
# whichever of its two compile commands clang-tidy takes.
add_test(NAME clang-tidy.lib/stubs.cc.shared
         COMMAND ${tidy} -p ${PROJECT_BINARY_DIR} "--header-filter=/lib/"
                 --extra-arg=-DHAMHASH_SHARED_LIBRARY lib/stubs.cc
         WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})

set(aarch64 ${PROJECT_BINARY_DIR}/analysis-aarch64)
add_test(NAME aarch64-compile-commands
         COMMAND ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR} -B ${aarch64} -G ${CMAKE_GENERATOR}
                 --toolchain ${PROJECT_SOURCE_DIR}/cmake/toolchains/aarch64-linux-gnu.cmake
                 -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DHAMHASH_BUILD_TESTS=OFF
                 -DHAMHASH_BUILD_TOOLS=OFF)
set_tests_properties(aarch64-compile-commands PROPERTIES FIXTURES_SETUP aarch64)
foreach(source IN LISTS neon)
  add_test(NAME clang-tidy.${source}
           COMMAND ${tidy} -p ${aarch64} --header-filter=/lib/ ${source}
           WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set_tests_properties(clang-tidy.${source} PROPERTIES FIXTURES_REQUIRED aarch64)
endforeach()

# The C++ front, through a file that uses every form of it.
add_test(NAME clang-tidy.front
         COMMAND ${tidy} --header-filter=hamhash\\.hpp tests/front_header_check.cc --
                 -std=c++17 -I include -I ${HAMHASH_GENERATED_INCLUDE}
         WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})

# The lane loops over a few lanes stay loops, as the vector paths write
# them, and so do the command's short loops.
set(cppcheck ${HAMHASH_CPPCHECK} --quiet --error-exitcode=1
    --enable=warning,style,performance,portability --inline-suppr --std=c++17 --language=c++
    -I include -I ${HAMHASH_GENERATED_INCLUDE})
add_test(NAME cppcheck.hash COMMAND ${cppcheck} hash/hash_func.cc
         WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
file(GLOB lib_sources CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} lib/*.cc)
add_test(NAME cppcheck.lib
         COMMAND ${cppcheck} --suppress=useStlAlgorithm -D__GNUC__ -D__x86_64__
                 -DHAMHASH_SIMD -DHAMHASH_SIMD_WIDE ${lib_sources}
         WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
file(GLOB tool_sources CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} tools/hamhash/*.cc)
add_test(NAME cppcheck.tools
         COMMAND ${cppcheck} --suppress=useStlAlgorithm ${tool_sources}
         WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
