#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# CI's repro stage: the packages and the source tarball made twice from one commit (.ci/run installs what it calls).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=.ci/lib.sh
source .ci/lib.sh

# debs DIR: the README's package commands in the source tree DIR, with no
# SOURCE_DATE_EPOCH from outside.
debs() {
  (cd "$1" && env -u SOURCE_DATE_EPOCH bash -ec '
    cmake -S . -B build/deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DHAMHASH_BUILD_TESTS=OFF
    cmake --build build/deb && (cd build/deb && cpack -G DEB)') >"$1.log" 2>&1 ||
    { cat "$1.log"; return 1; }
}

stage() {
  local top=build/ci/repro d f n=0 tarball name part
  rm -rf "$top" && mkdir -p "$top/unpacked"
  for d in one second-clone; do
    git clone -q . "$top/$d"
    debs "$top/$d"
    cmake --build "$top/$d/build/deb" --target package_source >/dev/null
  done
  tarball=$(echo "$top"/one/build/deb/hamhash-*.tar.gz)
  name=$(basename "$tarball" .tar.gz)
  diff -u <(git ls-tree -r --name-only HEAD | sed "s|^|$name/|" | LC_ALL=C sort) \
    <(tar -tzf "$tarball" | grep -v '/$' | LC_ALL=C sort) ||
    { echo "repro: $tarball is not exactly the commit's files under $name/"; return 1; }
  echo "repro: $(du -k "$tarball" | cut -f1) kB, the commit's $(git ls-tree -r HEAD | wc -l) files"
  tar -xzf "$tarball" -C "$top/unpacked"
  d=$top/unpacked/$name
  (umask 0002 && debs "$d")
  for f in "$top"/one/build/deb/*.deb "$tarball"; do
    cmp "$f" "$top/second-clone/build/deb/${f##*/}"
    sha256sum "$f" | sed "s|$top/one/build/deb/||"
    n=$((n + 1))
    [[ $f == *.deb ]] || continue
    for part in --fsys-tarfile --ctrl-tarfile; do
      cmp <(dpkg-deb "$part" "$f") <(dpkg-deb "$part" "$d/build/deb/${f##*/}") ||
        { echo "repro: ${f##*/} from the tarball differs ($part)"; return 1; }
    done
  done
  [ "$n" -eq 5 ] || { echo "repro: compared $n files, want 4 packages and the tarball"; return 1; }
  echo "repro: the same bytes from both clones, the same contents from the tarball"
  say "repro: the tarball's suite"
  (cd "$d" && cmake --preset release >/dev/null && cmake --build --preset release &&
    ctest --preset quick)
}

stage
