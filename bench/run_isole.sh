#!/usr/bin/env bash
# Isolation benchmark against PARI/GP's polrootsreal on the classic
# families and those of bench/gen_isole_extra.py (close roots, few terms,
# refinement, more real-rooted families). Usage:
# bench/run_isole.sh [max_degree [timeout_seconds]] (defaults 2048 and 60).
# Builds the benchmarks in build/plain (beside the program and the tests)
# and writes the instances to build/plain/univ.
set -euo pipefail
usage="usage: bench/run_isole.sh [max_degree [timeout_seconds]] (defaults 2048 and 60)"
source "$(dirname "$0")/args.sh"
cmake -S . -B build/plain -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQK_BUILD_BENCH=ON >/dev/null
cmake --build build/plain -j 2 --target bench_isole >/dev/null
python3 "$gen" build/plain/univ >/dev/null
python3 bench/gen_isole_extra.py build/plain/univ >/dev/null
exec build/plain/bench/bench_isole build/plain/univ "${1:-2048}" "${2:-60}"
