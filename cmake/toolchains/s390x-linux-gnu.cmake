# SPDX-License-Identifier: BSD-2-Clause
# Big-endian 64-bit: s390x Linux with Debian's g++-s390x-linux-gnu, tests
# under qemu-s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(HAMHASH_CROSS_TRIPLE s390x-linux-gnu)
set(HAMHASH_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
