#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# CI's packages stage: the packages installed, built against and removed (.ci/run installs what it calls).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=.ci/lib.sh
source .ci/lib.sh

known() { dpkg-query -W "$1" >/dev/null 2>&1; }

stage() {
  local dir=build/ci/packages pkgs=(hamhash libhamhash-dev libhamhash1 python3-hamhash)
  rm -rf "$dir"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DHAMHASH_BUILD_TESTS=OFF -DHAMHASH_WERROR=ON >/dev/null
  cmake --build "$dir"
  (cd "$dir" && cpack -G DEB) >"$dir/cpack.log" 2>&1 || { cat "$dir/cpack.log"; return 1; }
  local debs=("$dir"/*.deb) d
  [ ${#debs[@]} -eq 4 ] || { echo "cpack made ${debs[*]}, want 4 packages"; return 1; }
  local version pkg
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")-1
  for d in "${debs[@]}"; do
    # shellcheck disable=SC2016  # dpkg-deb's fields, not the shell's
    dpkg-deb -W --showformat='${Package} ${Version}, depends: ${Depends}\n' "$d"
    pkg=$(dpkg-deb -f "$d" Package)
    [ "$(dpkg-deb -f "$d" Version)" = "$version" ] || { echo "$pkg is not version $version"; return 1; }
    # Its licence and changelogs, plain files of mode 0644.
    for p in copyright changelog.Debian.gz changelog.gz; do
      dpkg-deb -c "$d" | grep -E "^-rw-r--r-- root/root .* \./usr/share/doc/$pkg/$p\$" >/dev/null ||
        { echo "$pkg lacks /usr/share/doc/$pkg/$p (mode 0644)"; return 1; }
    done
  done
  echo "all four are version $version and carry their copyright and changelogs"
  ! grep -A3 'CMake Warning' "$dir/cpack.log" || { echo "cpack warned (above)"; return 1; }
  # The command and the module link the shared library and call
  # hamhash_many2 .. 5, so they depend on its 1.3.0 (through its symbols file).
  for pkg in hamhash python3-hamhash; do
    dpkg-deb -f "$dir/${pkg}_"*.deb Depends | grep -E '(^|, )libhamhash1 \(>= 1\.3\.0\)' >/dev/null ||
      { echo "$pkg does not depend on libhamhash1 (>= 1.3.0)"; return 1; }
  done
  dpkg-deb -f "$dir"/hamhash_*.deb Depends | grep -E '(^|, )libxxhash0( |,|$)' >/dev/null ||
    { echo "hamhash does not depend on libxxhash0 (stats' reference row)"; return 1; }
  # Their control data: Multi-Arch, no maintainer scripts (the trigger runs
  # ldconfig), an Installed-Size within a few KiB of the files', and the
  # library's symbols file.
  local want files size
  for d in "${debs[@]}"; do
    # python3 itself is not Multi-Arch: same, so neither is its module
    # (dpkg-deb gives the field's default, no).
    pkg=$(dpkg-deb -f "$d" Package) want=same
    [ "$pkg" = hamhash ] && want=foreign
    [ "$pkg" = python3-hamhash ] && want=no
    [ "$(dpkg-deb -f "$d" Multi-Arch)" = "$want" ] || { echo "$pkg is not Multi-Arch: $want"; return 1; }
    ! dpkg-deb --ctrl-tarfile "$d" | tar -t | grep -E '/(pre|post)(inst|rm)$' ||
      { echo "$pkg has maintainer scripts"; return 1; }
    # Each file's KiB rounded up, 1 for a folder or link, as dpkg-gencontrol counts.
    files=$(dpkg-deb --fsys-tarfile "$d" | tar -tv |
      awk '{ s += /^-/ ? int(($3 + 1023) / 1024) : 1 } END { print s }')
    size=$(dpkg-deb -f "$d" Installed-Size)
    (( size >= files - 4 && size <= files + 4 )) ||
      { echo "$pkg: Installed-Size $size KiB for $files KiB of files"; return 1; }
  done
  dpkg-deb --ctrl-tarfile "$dir"/libhamhash1_*.deb | tar -xO ./symbols | grep '^ hamhash_many@Base 1\.1\.0$' >/dev/null ||
    { echo "libhamhash1 has no symbols file giving each call its version"; return 1; }
  echo "Multi-Arch set, no maintainer scripts, Installed-Size right, a symbols file"

  # Every path the packages hold; none but folders may exist before.
  for d in "${debs[@]}"; do dpkg-deb --fsys-tarfile "$d" | tar -t; done |
    sed -e 's|^\./|/|' -e 's|/$||' | grep -v '^$' | sort -u >"$dir/paths"
  local p
  while read -r p; do
    if [ -L "$p" ] || { [ -e "$p" ] && [ ! -d "$p" ]; }; then
      echo "$p is already there: remove that installation first"; return 1
    fi
    [ -d "$p" ] && echo "$p"
  done <"$dir/paths" >"$dir/before"
  for p in "${pkgs[@]}"; do
    ! known "$p" || { echo "package $p is already known to dpkg: purge it first"; return 1; }
  done

  trap 'dpkg --purge '"${pkgs[*]}"' >/dev/null 2>&1 || true' EXIT
  dpkg -i "${debs[@]}" >/dev/null
  local got
  # shellcheck disable=SC2046  # the flags are meant to split
  cc -o "$dir/c_consumer" tests/consumer/consumer.c $(pkg-config --cflags --libs hamhash)
  got=$("$dir/c_consumer")
  [ "$got" = 84f09160 ] || { echo "pkg-config consumer printed '$got'"; return 1; }
  cmake -S tests/consumer -B "$dir/cxx" -G Ninja >/dev/null
  cmake --build "$dir/cxx" >/dev/null
  got=$("$dir/cxx/consumer")
  [ "$got" = 3025f862 ] || { echo "CMake consumer printed '$got'"; return 1; }
  got=$(hamhash -f 5 -s abc)
  [ "$got" = "84f09160  abc" ] || { echo "installed hamhash printed '$got'"; return 1; }
  [ "$(command -v hamhash)" = /usr/bin/hamhash ] || { echo "hamhash is not /usr/bin's"; return 1; }
  man -w hamhash __ham_func2 __ham_func5 hamhash_many hamhash_many2 hamhash_many5 hamhash_update2 \
    hamhash_update5 hamhash_version hamhash2 hamhash5 hamhash_path
  [[ $(pkg-config --cflags --libs hamhash) != *..* ]] ||
    { echo "pkg-config gives $(pkg-config --cflags --libs hamhash)"; return 1; }
  # Stripped, the shared library still carries its identification string.
  strings "$(pkg-config --variable=libdir hamhash)/libhamhash.so.1" | grep '@(#)hash_func.cc' >/dev/null ||
    { echo "the installed library lost its SCCS string"; return 1; }
  got=$(cd / && /usr/bin/python3 -c \
    'import hamhash; print(hamhash.__file__, "%08x" % hamhash.func5(b"abc"))')
  [[ $got == /usr/lib/python3/dist-packages/hamhash/__init__.*.so" 84f09160" ]] ||
    { echo "the installed Python module gave '$got'"; return 1; }
  for bin in /usr/bin/hamhash "${got% *}"; do
    readelf -d "$bin" | grep 'NEEDED.*\[libhamhash\.so\.1\]' >/dev/null ||
      { echo "$bin does not link libhamhash.so.1"; return 1; }
  done
    echo "both consumers, the installed command and the Python module print the right values"
  # Hardened as Debian builds: bound at start, read-only relocations, stack
  # protector, fortified calls in the command.
  local bin
  for bin in /usr/bin/hamhash "$(pkg-config --variable=libdir hamhash)/libhamhash.so.1"; do
    readelf -d "$bin" | grep 'BIND_NOW' >/dev/null && readelf -lW "$bin" | grep GNU_RELRO >/dev/null &&
      nm -D "$bin" | grep ' U __stack_chk_fail' >/dev/null || { echo "$bin is not hardened"; return 1; }
  done
  nm -D /usr/bin/hamhash | grep -E ' U __[a-z]+_chk@' >/dev/null || { echo "hamhash has no fortified calls"; return 1; }
  # A program depends on the library version that brought the newest call it uses.
  mkdir -p "$dir/deps/debian" && : >"$dir/deps/debian/control"
  local call min
  for call in '__ham_func5("abc", 3)' 'hamhash_version()[0]' 'hamhash3("abc", 3)' \
    '(hamhash_many3(0, 0, 0, 0), 0)'; do
    printf '#include <hamhash.h>\nint main(void) { return (int)%s; }\n' "$call" >"$dir/deps/p.c"
    # shellcheck disable=SC2046
    cc -o "$dir/deps/p" "$dir/deps/p.c" $(pkg-config --cflags --libs hamhash)
    min=$(cd "$dir/deps" && dpkg-shlibdeps -O p 2>/dev/null | grep -o 'libhamhash1 ([^)]*)')
    case $call in __ham*) want='libhamhash1 (>= 1.0.0)' ;; hamhash_v*) want='libhamhash1 (>= 1.1.0)' ;;
      hamhash3*) want='libhamhash1 (>= 1.2.0)' ;; *) want='libhamhash1 (>= 1.3.0)' ;; esac
    [ "$min" = "$want" ] || { echo "a program calling $call depends on '$min', want '$want'"; return 1; }
  done
  echo "hardened; a program depends on the version of the newest call it uses"

  dpkg -r "${pkgs[@]}" >/dev/null
  while read -r p; do if [ -e "$p" ] || [ -L "$p" ]; then echo "$p"; fi; done <"$dir/paths" \
    >"$dir/after"
  diff -u "$dir/before" "$dir/after" || { echo "left behind after dpkg -r (+ lines)"; return 1; }
  ! ldconfig -p | grep libhamhash >/dev/null || { echo "libhamhash is still in ld.so's cache"; return 1; }
  # No maintainer script, no conffile: dpkg -r forgets them, none stays in state rc.
  for p in "${pkgs[@]}"; do
    ! known "$p" || { echo "dpkg -r left $p as $(dpkg-query -W -f='${db:Status-Abbrev}' "$p")"; return 1; }
  done
  trap - EXIT
  echo "removed: nothing left behind"
}

stage
