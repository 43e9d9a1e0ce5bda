#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Installs the build into a scratch prefix, then builds and runs a C and a
# C++ program through pkg-config and the C++ one again through
# find_package(hamhash CONFIG), and runs the installed hamhash command.
# The prefix is given with a ".." that pkg-config's flags must not show, and
# every installed version must agree.
set -euo pipefail
# The flags the library was built with (a sanitizer's, say) go to both.
build=$1 work=$2 cc=$3 cxx=$4 tools=$5 cflags=${6:-} cxxflags=${7:-}
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$work/elsewhere/../prefix" >/dev/null

pc=$(find "$prefix" -name hamhash.pc)
export PKG_CONFIG_PATH=$(dirname "$pc")
libdir=$(pkg-config --variable=libdir hamhash)
flags=$(pkg-config --cflags --libs hamhash) flags=${flags% }  # it ends in a blank
want="-I$prefix/include/hamhash -L$prefix/${libdir#"$prefix"/} -lhamhash"
[ "$flags" = "$want" ] && [ -d "$libdir" ] && [[ $libdir != *..* ]] ||
  { echo "pkg-config gives '$flags' (libdir $libdir), want '$want'"; exit 1; }
# shellcheck disable=SC2046,SC2086  # the flags are meant to split
"$cc" $cflags -o "$work/c_consumer" "$here/consumer/consumer.c" $(pkg-config --cflags --libs hamhash) \
  -Wl,-rpath,"$libdir"
got=$("$work/c_consumer")
[ "$got" = 84f09160 ] || { echo "pkg-config consumer printed '$got', want 84f09160"; exit 1; }
runpath=$(readelf -d "$work/c_consumer" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
[ "$runpath" = "$libdir" ] || { echo "the README's rpath line recorded '$runpath'"; exit 1; }
# shellcheck disable=SC2046,SC2086
"$cxx" -std=c++17 $cxxflags -o "$work/cxx_consumer" "$here/consumer/consumer.cc" \
  $(pkg-config --cflags --libs hamhash) -Wl,-rpath,"$libdir"
got=$("$work/cxx_consumer")
[ "$got" = 3025f862 ] || { echo "pkg-config C++ consumer printed '$got', want 3025f862"; exit 1; }

cmake -S "$here/consumer" -B "$work/cxx" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$cxxflags" \
  -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cxx" >/dev/null
got=$("$work/cxx/consumer")
[ "$got" = 3025f862 ] || { echo "CMake consumer printed '$got', want 3025f862"; exit 1; }
if [ "$tools" = ON ]; then
  got=$("$prefix/bin/hamhash" -f 5 -s abc)
  [ "$got" = "84f09160  abc" ] || { echo "installed hamhash printed '$got'"; exit 1; }
fi
if command -v man >/dev/null; then
  for page in hamhash __ham_func2 __ham_func3 __ham_func4 __ham_func5 hamhash_many \
    hamhash_update2 hamhash_update5 hamhash_version hamhash2 hamhash5 hamhash_path; do
    [ "$page" = hamhash ] && [ "$tools" != ON ] && continue
    man -M "$prefix/share/man" -w "$page" >/dev/null || { echo "man page $page not installed"; exit 1; }
  done
fi

# One version everywhere: the header, pkg-config, the CMake package, the command.
version=$(sed -n 's/^#define HAMHASH_VERSION_STRING "\(.*\)"$/\1/p' "$prefix/include/hamhash/hamhash_version.h")
[ -n "$version" ] && [ "$(pkg-config --modversion hamhash)" = "$version" ] ||
  { echo "pkg-config --modversion says $(pkg-config --modversion hamhash), the header '$version'"; exit 1; }
grep -q "^set(PACKAGE_VERSION \"$version\")$" "$prefix"/lib*/cmake/hamhash/hamhashConfigVersion.cmake ||
  { echo "the CMake package's version is not $version"; exit 1; }
if [ "$tools" = ON ]; then
  got=$("$prefix/bin/hamhash" --version | head -n 1)
  [ "$got" = "hamhash $version" ] || { echo "hamhash --version printed '$got'"; exit 1; }
fi
echo "both consumers and the installed command print the right values, all of version $version"
