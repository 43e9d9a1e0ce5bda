# SPDX-License-Identifier: BSD-2-Clause
# 32-bit ARM (ARMv7, hard float) Linux with Debian's g++-arm-linux-gnueabihf,
# tests under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(HAMHASH_CROSS_TRIPLE arm-linux-gnueabihf)
set(HAMHASH_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
