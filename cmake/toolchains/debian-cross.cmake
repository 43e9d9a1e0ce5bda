# SPDX-License-Identifier: BSD-2-Clause
# Shared by the cross toolchain files: Debian's <triple>-gcc/g++ with their
# sysroot in /usr/<triple>, tests run under qemu-user, and GoogleTest built
# from its sources (HAMHASH_GTEST_SOURCE) with the same compiler.  The
# including file sets CMAKE_SYSTEM_PROCESSOR, HAMHASH_CROSS_TRIPLE and
# HAMHASH_QEMU.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${HAMHASH_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${HAMHASH_CROSS_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${HAMHASH_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The guest's loader reads the host's /etc/ld.so.cache, which on x86-64 can
# send an i686 guest to the host's own /lib32 libc, not the one of its
# loader (pthread_create then hangs): the library path names the sysroot's.
set(CMAKE_CROSSCOMPILING_EMULATOR ${HAMHASH_QEMU} -L /usr/${HAMHASH_CROSS_TRIPLE}
    -E LD_LIBRARY_PATH=/usr/${HAMHASH_CROSS_TRIPLE}/lib)
set(HAMHASH_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
