# SPDX-License-Identifier: BSD-2-Clause
# shellcheck shell=bash
# What .ci/run and its stage scripts share.
# A grep at the end of a pipe reads all of it (no -q): with pipefail, a writer
# cut off by an early exit (SIGPIPE) would fail the pipeline.

say() { printf '\n=== %s ===\n' "$*"; }
