# SPDX-License-Identifier: BSD-2-Clause
# 64-bit ARM (NEON): aarch64 Linux with Debian's g++-aarch64-linux-gnu, tests
# under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(HAMHASH_CROSS_TRIPLE aarch64-linux-gnu)
set(HAMHASH_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
