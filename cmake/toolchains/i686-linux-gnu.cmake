# Cross build for 32-bit x86 (i686) Linux with Debian's g++-i686-linux-gnu; tests run
# under qemu-i386 from qemu-user.  GoogleTest is built from its sources
# (HAMHASH_GTEST_SOURCE) with the same compiler.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386 -L /usr/i686-linux-gnu)
set(HAMHASH_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
# qemu-i386 7.2 hangs in pthread_create in dynamically linked programs:
# link the test programs that start threads statically.
set(HAMHASH_STATIC_TESTS ON CACHE BOOL "Link the threaded test programs statically")
