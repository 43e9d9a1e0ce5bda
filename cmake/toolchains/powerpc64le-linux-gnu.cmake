# SPDX-License-Identifier: BSD-2-Clause
# 64-bit POWER, little-endian, Linux with Debian's g++-powerpc64le-linux-gnu,
# tests under qemu-ppc64le.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(HAMHASH_CROSS_TRIPLE powerpc64le-linux-gnu)
set(HAMHASH_QEMU qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
