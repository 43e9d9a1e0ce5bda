#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# CI's format stage: the files it covers as clang-format 14 formats them
# (.clang-format).  A file that differs is shown as clang-format would
# change it; `clang-format-14 -i FILE` fixes it.
set -euo pipefail
cd "$(dirname "$0")/.."

# The command and its tests, and the hash functions' own file.
covered=(tools tests/tool hash bench/read_floor.cc bench/placement.cc)
mapfile -t files < <(git ls-files -- "${covered[@]}" | grep -E '\.(c|cc|h|hpp)$')
[ ${#files[@]} -gt 0 ] || { echo "format: no files to check"; exit 1; }
bad=0
for f in "${files[@]}"; do
  clang-format-14 "$f" | diff -u --label "$f" --label "$f (clang-format-14)" "$f" - || bad=$((bad + 1))
done
[ "$bad" -eq 0 ] || { echo "format: $bad of ${#files[@]} files differ from clang-format-14's"; exit 1; }
echo "format: all ${#files[@]} files as clang-format-14 formats them"
