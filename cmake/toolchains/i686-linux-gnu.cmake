# SPDX-License-Identifier: BSD-2-Clause
# 32-bit x86 (i686) Linux with Debian's g++-i686-linux-gnu, tests under
# qemu-i386.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(HAMHASH_CROSS_TRIPLE i686-linux-gnu)
set(HAMHASH_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
