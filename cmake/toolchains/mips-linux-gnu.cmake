# SPDX-License-Identifier: BSD-2-Clause
# Big-endian 32-bit: MIPS (o32) Linux with Debian's g++-mips-linux-gnu, tests
# under qemu-mips.
set(CMAKE_SYSTEM_PROCESSOR mips)
set(HAMHASH_CROSS_TRIPLE mips-linux-gnu)
set(HAMHASH_QEMU qemu-mips)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
