# SPDX-License-Identifier: BSD-2-Clause
# The GoogleTest suites: tests/CMakeLists.txt includes them where GoogleTest
# is found.
include(GoogleTest)

# known_answers.txt as constants, for the suites that test against it.
set(known_answers ${CMAKE_CURRENT_BINARY_DIR}/known_answers/known_answers.h)
add_custom_command(OUTPUT ${known_answers}
  COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_CURRENT_SOURCE_DIR}/known_answers.txt -DOUT=${known_answers}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/known_answers.cmake
  DEPENDS known_answers.txt known_answers.cmake VERBATIM)

set(suite_sources known_answers_test.cc contract_test.cc concurrency_test.cc many_test.cc
                  path_asked.cc single_test.cc update_test.cc ${known_answers})
add_executable(hamhash_tests ${suite_sources} func5_test.cc)
target_link_libraries(hamhash_tests PRIVATE hamhash::hamhash_static GTest::gtest_main)
# func5_test.cc asks the library which of func5's kernels ran.
target_include_directories(hamhash_tests PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/known_answers
                                                 ${PROJECT_SOURCE_DIR}/lib)
# Under valgrind or qemu, its long loops take fewer alignments.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  target_compile_definitions(hamhash_tests PRIVATE HAMHASH_TEST_EMULATED)
endif()
gtest_discover_tests(hamhash_tests PROPERTIES LABELS lib DISCOVERY_TIMEOUT 60)

# The same suite against the shared library, as callers of the .so see it.
add_executable(hamhash_tests_shared ${suite_sources})
target_link_libraries(hamhash_tests_shared PRIVATE hamhash::hamhash GTest::gtest_main)
target_include_directories(hamhash_tests_shared PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/known_answers)
gtest_discover_tests(hamhash_tests_shared TEST_PREFIX shared. PROPERTIES LABELS lib
                     DISCOVERY_TIMEOUT 60)

# The suites that depend on the path again on each path built here, forced
# (path_asked.cc skips them where the processor lacks it); the four
# functions' own suites run on none.
foreach(path IN LISTS HAMHASH_PATHS)
  gtest_discover_tests(hamhash_tests TEST_PREFIX ${path}.
                       TEST_FILTER "Path.*:Single.*:Many.*:ManyConcurrency.*:Update.*:Concurrency.*:Func5.*"
                       PROPERTIES ENVIRONMENT HAMHASH_PATH=${path} LABELS lib DISCOVERY_TIMEOUT 60)
endforeach()
# func5's AVX2 and NEON kernels without carry-less multiplies, on
# processors with them: the widest path takes it then.  (One variable:
# gtest_discover_tests splits a list of them.)
if("avx2" IN_LIST HAMHASH_PATHS OR "neon" IN_LIST HAMHASH_PATHS)
  gtest_discover_tests(hamhash_tests TEST_PREFIX no-clmul. TEST_FILTER "Func5.*"
                       PROPERTIES ENVIRONMENT HAMHASH_NO_CLMUL=1 LABELS lib DISCOVERY_TIMEOUT 60)
endif()

# The 4 GiB key is an mmap of the zero page: POSIX only.
if(NOT WIN32)
  add_executable(hamhash_large_test large_test.cc)
  target_link_libraries(hamhash_large_test PRIVATE hamhash::hamhash_static GTest::gtest_main)
  gtest_discover_tests(hamhash_large_test PROPERTIES LABELS large TIMEOUT 600
                       DISCOVERY_TIMEOUT 60)
endif()

foreach(std IN LISTS front_standards)
  add_executable(hamhash_front_tests_cxx${std} front_test.cc ${known_answers})
  set_target_properties(hamhash_front_tests_cxx${std} PROPERTIES CXX_STANDARD ${std})
  target_include_directories(hamhash_front_tests_cxx${std} PRIVATE
                             ${CMAKE_CURRENT_BINARY_DIR}/known_answers)
  target_link_libraries(hamhash_front_tests_cxx${std} PRIVATE hamhash::hamhash_static
                                                              GTest::gtest_main)
  gtest_discover_tests(hamhash_front_tests_cxx${std} TEST_PREFIX cxx${std}. PROPERTIES LABELS lib
                       DISCOVERY_TIMEOUT 60)
endforeach()

# The command's input layer, on cases the command cannot be made to show on demand.
if(HAMHASH_BUILD_TOOLS)
  add_executable(hamhash_input_test tool/input_test.cc)
  target_link_libraries(hamhash_input_test PRIVATE hamhash-tool GTest::gtest_main)
  gtest_discover_tests(hamhash_input_test PROPERTIES LABELS tool DISCOVERY_TIMEOUT 60)
  add_executable(hamhash_stats_test tool/stats_test.cc)
  target_link_libraries(hamhash_stats_test PRIVATE hamhash-tool GTest::gtest_main)
  if(HAMHASH_TOOL_XXH32)
    target_sources(hamhash_stats_test PRIVATE tool/xxh32_test.cc)
    # The lib suites' test data (guarded.h).
    target_include_directories(hamhash_stats_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  gtest_discover_tests(hamhash_stats_test PROPERTIES LABELS tool DISCOVERY_TIMEOUT 60)
endif()

# The version call, through the shared library as programs call it.
add_executable(hamhash_version_test version_test.cc)
target_link_libraries(hamhash_version_test PRIVATE hamhash::hamhash GTest::gtest_main)
target_compile_definitions(hamhash_version_test PRIVATE HAMHASH_PROJECT_VERSION="${PROJECT_VERSION}")
gtest_discover_tests(hamhash_version_test PROPERTIES LABELS lib DISCOVERY_TIMEOUT 60)
