#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# CI's abi stage: the library's ABI against 1.0.0's (.ci/run installs what it calls).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=.ci/lib.sh
source .ci/lib.sh

stage() {
  local dir=build/ci/abi lib rc=0
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS=-g -DCMAKE_CXX_FLAGS=-g \
    -DHAMHASH_BUILD_TESTS=OFF -DHAMHASH_BUILD_TOOLS=OFF >/dev/null
  cmake --build "$dir" --target hamhash
  lib=$(readlink -f "$dir/libhamhash.so.1")
  local diff=(abidiff --fail-no-debug-info --headers-dir2 include --headers-dir2 "$dir/include"
              abi/libhamhash.so.1.xml "$lib")
  # Its status is a set of bits: 1 error, 2 usage, 4 a change, 8 an
  # incompatible one.  The report shows the additions; the verdict leaves
  # them out, so that any other change (a function removed or changed) fails.
  "${diff[@]}" || rc=$?
  (( (rc & 3) == 0 )) || { echo "abi: abidiff failed (status $rc)"; return 1; }
  "${diff[@]}" --no-added-syms >/dev/null ||
    { echo "abi: an incompatible change against 1.0.0 (above)"; return 1; }
  echo "abi: compatible with 1.0.0"
}

stage
