#!/usr/bin/env bash
# Runs every benchmark program of a build folder configured with -DKELMARIX_BENCH=ON.
set -euo pipefail
build="${1:-build-bench}"
for b in "$build"/bench/*_bench; do
    [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    "$b" --benchmark_min_time=0.5
done
