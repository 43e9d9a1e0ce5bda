#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Installs the build into a scratch prefix, twice at once before, then
# builds and runs a C and a C++ program through pkg-config and the C++ one again through
# find_package(hamhash CONFIG), and runs the installed hamhash command.
# The prefix is given with a ".." that pkg-config's flags must not show, and
# every installed version must agree.
set -euo pipefail
# The flags the library was built with (a sanitizer's, say) go to both.
build=$1 work=$2 cc=$3 cxx=$4 tools=$5 cflags=${6:-} cxxflags=${7:-} pages=${8:-ON}
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work"
prefix=$work/prefix
# Installing writes nothing into the build tree (CMake's own manifest
# aside; the other tests write theirs under tests/ and Testing/): two
# installs of one tree, here four pairs at once into prefixes of their
# own, each get their own prefix's hamhash.pc.
touch "$work/stamp"
for round in 1 2 3 4; do
  for side in a b; do
    cmake --install "$build" --prefix "$work/race/$round$side" --component hamhash_Development >/dev/null &
  done
  wait
done
written=$(find "$build" -newer "$work/stamp" -type f ! -name 'install_manifest*.txt' \
  ! -path "$build/tests/*" ! -path "$build/Testing/*" ! -path "$build/python/.hypothesis/*")
[ -z "$written" ] || { echo "installing wrote into the build tree: $written"; exit 1; }
for pc in "$work"/race/*/lib*/pkgconfig/hamhash.pc; do
  grep -qx "prefix=${pc%/lib*/pkgconfig/hamhash.pc}" "$pc" || { echo "$pc names another prefix"; exit 1; }
done
[ "$(ls "$work"/race/*/lib*/pkgconfig/hamhash.pc | wc -l)" = 8 ] || { echo "a concurrent install lost hamhash.pc"; exit 1; }
cmake --install "$build" --prefix "$work/elsewhere/../prefix" >/dev/null

pc=$(find "$prefix" -name hamhash.pc)
export PKG_CONFIG_PATH=$(dirname "$pc")
libdir=$(pkg-config --variable=libdir hamhash)
flags=$(pkg-config --cflags --libs hamhash) flags=${flags% }  # it ends in a blank
want="-I$prefix/include/hamhash -L$prefix/${libdir#"$prefix"/} -lhamhash"
[ "$flags" = "$want" ] && [ -d "$libdir" ] && [[ $libdir != *..* ]] ||
  { echo "pkg-config gives '$flags' (libdir $libdir), want '$want'"; exit 1; }
# A static link says so, as Windows needs: the header must not import from the DLL.
flags=$(pkg-config --static --cflags hamhash) flags=${flags% }
[ "$flags" = "-I$prefix/include/hamhash -DHAMHASH_STATIC" ] ||
  { echo "pkg-config --static --cflags gives '$flags', want -DHAMHASH_STATIC too"; exit 1; }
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
if [ "$pages" = ON ] && command -v man >/dev/null; then
  for page in hamhash __ham_func2 __ham_func3 __ham_func4 __ham_func5 hamhash_many \
    hamhash_update2 hamhash_update5 hamhash_version hamhash2 hamhash5 hamhash_path hamhash_many2 \
    hamhash_many5; do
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
# The module goes where the prefix's Python looks: for /usr/local,
# Debian's /usr/local/lib/python3.X/dist-packages (given a DESTDIR here).
if [ -d "$build/python/hamhash" ]; then
  python=$(sed -n 's/^_Python3_EXECUTABLE:INTERNAL=//p' "$build/CMakeCache.txt")
  DESTDIR=$work/destdir cmake --install "$build" --prefix /usr/local --component hamhash_Python >/dev/null
  site=$(cd "$work/destdir" && echo usr/local/lib*/python*/*-packages/hamhash/__init__.pyi)
  site=/${site%/hamhash/__init__.pyi}
  "$python" -c 'import sys; sys.exit(sys.argv[1] not in sys.path)' "$site" ||
    { echo "the module went to $site, which $python does not look in"; exit 1; }
  # A module built with ASan loads with its runtime first.
  asan=()
  if readelf -d "$work/destdir$site"/hamhash/__init__.*.so | grep 'NEEDED.*libasan' >/dev/null; then
    asan=(LD_PRELOAD="$("$cc" -print-file-name=libasan.so)" ASAN_OPTIONS=detect_leaks=0)
  fi
  got=$(cd / && env "${asan[@]}" PYTHONPATH="$work/destdir$site" "$python" -c \
    'import hamhash; print(hamhash.func3(b"abc"))')
  [ "$got" = 807794786 ] || { echo "the module installed into $site gave '$got'"; exit 1; }
fi
echo "both consumers and the installed command print the right values, all of version $version"
