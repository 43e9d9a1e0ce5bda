#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# CI's bench stage: the bench built and run briefly (.ci/run installs what it calls).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=.ci/lib.sh
source .ci/lib.sh

stage() {
  local dir=build/ci/bench
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHAMHASH_BUILD_BENCH=ON \
    -DHAMHASH_BUILD_TESTS=OFF -DHAMHASH_BUILD_TOOLS=OFF >/dev/null
  cmake --build "$dir"
  "$dir/bench/hamhash_bench" --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true \
    --benchmark_min_time=0.01 --benchmark_format=json 2>/dev/null | python3 bench/ratios.py
  # One offset each way, one pass: that it runs, not a figure (about a second).
  "$dir/bench/hamhash_placement" --function many5 --length 300 --step 4096 --passes 1
}

stage
