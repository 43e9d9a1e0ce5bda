# SPDX-License-Identifier: BSD-2-Clause
# A C program linked statically through pkg-config, as a MinGW user links
# it: the Development install of BUILD into WORK, `pkg-config --static
# --cflags` (which must say HAMHASH_STATIC, or the header asks the DLL for
# the calls), libhamhash.a by name (a -lhamhash could pick the shared one),
# then the program run (under EMULATOR when cross).
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ARGN}\nfailed (${rc}):\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/prefix --component hamhash_Development)
file(GLOB_RECURSE pc ${WORK}/prefix/*/hamhash.pc)
get_filename_component(pcdir "${pc}" DIRECTORY)
set(pkg_config ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pcdir} ${PKG_CONFIG})
run(${pkg_config} --static --cflags hamhash)
separate_arguments(cflags UNIX_COMMAND "${out}")
run(${pkg_config} --variable=libdir hamhash)
separate_arguments(own UNIX_COMMAND "${CFLAGS}")  # the library's (a sanitizer's, say)
run(${CC} ${own} ${cflags} -o ${WORK}/static_consumer${SUFFIX} ${SOURCE} ${out}/libhamhash.a)
run(${EMULATOR} ${WORK}/static_consumer${SUFFIX})
if(NOT out MATCHES "^84f09160\r?$")
  message(FATAL_ERROR "the statically linked program printed '${out}', want 84f09160")
endif()
message(STATUS "linked statically with pkg-config's flags (${cflags}), it prints 84f09160")
