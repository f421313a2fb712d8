#!/usr/bin/env bash
# Isolation benchmark against PARI/GP's polrootsreal on the classic
# families. Usage: bench/run_isole.sh [max_degree [timeout_seconds]]
# (defaults 1024 and 60). Builds the benchmarks in build/bench and writes
# the instances to build/bench/univ.
set -euo pipefail
cd "$(dirname "$0")/.."
gen=../shared/bench/gen_univ.py
[ -f "$gen" ] || { echo "instance generator $gen not found" >&2; exit 1; }
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DQK_BUILD_BENCH=ON >/dev/null
cmake --build build/bench -j "$(nproc)" --target bench_isole >/dev/null
python3 "$gen" build/bench/univ >/dev/null
exec build/bench/bench/bench_isole build/bench/univ "${1:-1024}" "${2:-60}"
