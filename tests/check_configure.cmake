# SPDX-License-Identifier: BSD-2-Clause
# How hamhash configures where it is the project and where it is another's
# subproject (tests/parent).  cmake -P with SOURCE, WORK, GENERATOR, CC, CXX
# and CASE:
#   build_type  no build type given: Release, in the cache; one given empty
#               stays empty
#   subproject  the parent configures, builds, runs its program and installs
#               it alone: none of hamhash's files, no command, no module,
#               and its own CPack untouched
#   subproject_asks  the parent asks for the install rules, the module and
#               the packages (HAMHASH_INSTALL, HAMHASH_BUILD_PYTHON,
#               HAMHASH_PACKAGES) and includes CPack after hamhash: its
#               CPack packs hamhash's components, named for hamhash, under
#               hamhash's package names, its own Runtime holds its program
#               alone, and the module installed imports
#   make        Make, which unlike Ninja makes no output's folder, builds
#               the packages' changelogs (their doc folder once was missing)
#   subproject_cpack  the packages asked for in a parent that includes CPack
#               before hamhash (which once failed: "package_source" is
#               reserved), and in one without CPack (whose package name
#               once became hamhash)
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ARGN}\nfailed (${rc}):\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

# configure DIR SOURCE ARGS...: a fresh build folder, the test's compilers.
function(configure dir source)
  file(REMOVE_RECURSE ${dir})
  run(${CMAKE_COMMAND} -S ${source} -B ${dir} -G ${GENERATOR} -DCMAKE_C_COMPILER=${CC}
      -DCMAKE_CXX_COMPILER=${CXX} ${ARGN})
endfunction()

function(cached dir name var)
  file(STRINGS ${dir}/CMakeCache.txt line REGEX "^${name}:[A-Z]+=")
  string(REGEX REPLACE "^[^=]*=" "" value "${line}")
  set(${var} "${value}" PARENT_SCOPE)
endfunction()

# installed DIR ARGS... VAR: the files that cmake --install ARGS puts into a
# fresh prefix DIR, relative to it.
function(installed prefix var)
  file(REMOVE_RECURSE ${prefix})
  run(${CMAKE_COMMAND} --install ${WORK}/parent --prefix ${prefix} ${ARGN})
  file(GLOB_RECURSE files RELATIVE ${prefix} ${prefix}/*)
  set(${var} "${files}" PARENT_SCOPE)
endfunction()

# The parent's CPack package name, or "none" where it wrote no CPack config.
function(package_name var)
  set(${var} none PARENT_SCOPE)
  if(EXISTS ${WORK}/parent/CPackConfig.cmake)
    file(STRINGS ${WORK}/parent/CPackConfig.cmake line REGEX "^set\\(CPACK_PACKAGE_NAME ")
    string(REGEX REPLACE ".*\"(.*)\".*" "\\1" name "${line}")
    set(${var} "${name}" PARENT_SCOPE)
  endif()
endfunction()

set(ENV{CMAKE_BUILD_TYPE})
if(CASE STREQUAL "build_type")
  foreach(given IN ITEMS "none" "")
    set(args -DHAMHASH_BUILD_TESTS=OFF)
    set(want Release)
    if(NOT given STREQUAL "none")
      list(APPEND args "-DCMAKE_BUILD_TYPE=${given}")
      set(want "${given}")
    endif()
    configure(${WORK}/top ${SOURCE} ${args})
    cached(${WORK}/top CMAKE_BUILD_TYPE type)
    if(NOT type STREQUAL want)
      message(FATAL_ERROR "build type '${given}' configured as '${type}', want '${want}'")
    endif()
  endforeach()
  message(STATUS "no build type gives Release; an empty one stays empty")
elseif(CASE STREQUAL "make")
  set(GENERATOR "Unix Makefiles")
  configure(${WORK}/make ${SOURCE} -DHAMHASH_BUILD_TESTS=OFF -DHAMHASH_BUILD_TOOLS=OFF)
  run(${CMAKE_COMMAND} --build ${WORK}/make --target package_docs)
  message(STATUS "Make builds the packages' changelogs")
elseif(CASE STREQUAL "subproject")
  configure(${WORK}/parent ${SOURCE}/tests/parent -DHAMHASH_SOURCE_DIR=${SOURCE})
  cached(${WORK}/parent CMAKE_BUILD_TYPE type)
  if(NOT type STREQUAL "")
    message(FATAL_ERROR "hamhash gave its parent the build type '${type}'")
  endif()
  run(${CMAKE_COMMAND} --build ${WORK}/parent)
  run(${WORK}/parent/parent)
  if(NOT out STREQUAL "3025f862\n")
    message(FATAL_ERROR "the parent's program printed '${out}', want 3025f862")
  endif()
  foreach(made IN ITEMS tools/hamhash/hamhash python/hamhash)
    if(EXISTS ${WORK}/parent/hamhash/${made})
      message(FATAL_ERROR "hamhash's ${made} was built for the parent")
    endif()
  endforeach()
  package_name(name)
  if(NOT name STREQUAL "hamhash_parent")
    message(FATAL_ERROR "the parent's CPack package name is '${name}', want hamhash_parent")
  endif()
  installed(${WORK}/prefix files)
  if(NOT files STREQUAL "bin/parent")
    message(FATAL_ERROR "the parent installed more than its program: ${files}")
  endif()
  message(STATUS "the parent builds, runs and installs its program, and nothing of hamhash's")
elseif(CASE STREQUAL "subproject_asks")
  configure(${WORK}/parent ${SOURCE}/tests/parent -DHAMHASH_SOURCE_DIR=${SOURCE} -DPARENT_CPACK=after
            -DHAMHASH_INSTALL=ON -DHAMHASH_BUILD_PYTHON=ON -DHAMHASH_PACKAGES=ON)
  run(${CMAKE_COMMAND} --build ${WORK}/parent)
  package_name(name)
  file(READ ${WORK}/parent/CPackConfig.cmake config)
  if(NOT name STREQUAL "hamhash_parent" OR NOT config MATCHES
     "set\\(CPACK_DEBIAN_HAMHASH_RUNTIME_PACKAGE_NAME \"libhamhash1\"\\)")
    message(FATAL_ERROR "the parent's CPack is named '${name}', and hamhash's packages are "
                        "not named in it")
  endif()
  installed(${WORK}/prefix files --component Runtime)
  if(NOT files STREQUAL "bin/parent")
    message(FATAL_ERROR "the parent's Runtime component holds more than its program: ${files}")
  endif()
  installed(${WORK}/prefix files --component hamhash_Runtime)
  if(NOT files MATCHES "^lib[^/]*/libhamhash\\.so\\.1")
    message(FATAL_ERROR "hamhash_Runtime installed ${files}")
  endif()
  installed(${WORK}/prefix files --component hamhash_Python)
  list(FILTER files INCLUDE REGEX "/hamhash/__init__\\.pyi$")
  get_filename_component(site ${WORK}/prefix/${files} DIRECTORY)
  get_filename_component(site ${site} DIRECTORY)
  run(${CMAKE_COMMAND} -E env PYTHONPATH=${site} ${PYTHON} -c "print(__import__('hamhash').func3(b'abc'))")
  if(NOT out STREQUAL "807794786\n")
    message(FATAL_ERROR "the installed module gave '${out}'")
  endif()
  message(STATUS "the parent's CPack packs hamhash's components by their own names; the module imports")
elseif(CASE STREQUAL "subproject_cpack")
  foreach(where IN ITEMS before none)
    configure(${WORK}/parent ${SOURCE}/tests/parent -DHAMHASH_SOURCE_DIR=${SOURCE}
              -DPARENT_CPACK=${where} -DHAMHASH_PACKAGES=ON -DHAMHASH_BUILD_PYTHON=OFF)
    package_name(name)
    set(want hamhash_parent)
    if(where STREQUAL "none")
      set(want none)
    endif()
    if(NOT name STREQUAL want)
      message(FATAL_ERROR "with CPack ${where} hamhash, the parent's package name is '${name}'")
    endif()
  endforeach()
  message(STATUS "hamhash's packages asked for configure beside a parent's CPack, or none")
else()
  message(FATAL_ERROR "unknown CASE '${CASE}'")
endif()
