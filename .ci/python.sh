#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# CI's python stage: the Python module's tests, bench.py and pip install (.ci/run installs what it calls).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=.ci/lib.sh
source .ci/lib.sh

stage() {
  # The release build of the tests stage, if it ran (its suite has these tests too).
  cmake --preset release >/dev/null && cmake --build --preset release
  ctest --preset release -R '^python'
  PYTHONPATH=build/release/python python3 python/bench.py --lib build/release/libhamhash.so.1
  local venv=$PWD/build/ci/python-venv got
  rm -rf "$venv" python/build
  /usr/bin/python3 -m venv --system-site-packages "$venv"
  "$venv/bin/pip" install -q --no-build-isolation --no-index ./python
  got=$(cd / && "$venv/bin/python" -c \
    'import hamhash; print(hamhash.__file__, "%08x" % hamhash.func5(b"abc"))')
  [[ $got == "$venv/"*" 84f09160" ]] || { echo "the venv's hamhash gave '$got'"; return 1; }
  echo "pip install: $got"
}

stage
