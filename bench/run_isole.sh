#!/usr/bin/env bash
# Isolation benchmark against PARI/GP's polrootsreal on the classic
# families and those of bench/gen_isole_extra.py (close roots, few terms,
# refinement, more real-rooted families). Usage:
# bench/run_isole.sh [max_degree [timeout_seconds]] (defaults 2048 and 60).
# Builds the benchmarks in build/bench and writes the instances to
# build/bench/univ.
set -euo pipefail
usage="usage: bench/run_isole.sh [max_degree [timeout_seconds]] (defaults 2048 and 60)"
case "${1:-}" in
  -h | --help) echo "$usage"; exit 0 ;;
esac
# both arguments are numbers: anything else is a mistaken option
for a in "$@"; do
  [[ "$a" =~ ^[0-9]+(\.[0-9]+)?$ ]] || { echo "$usage" >&2; exit 2; }
done
[ $# -le 2 ] || { echo "$usage" >&2; exit 2; }
cd "$(dirname "$0")/.."
gen=${QK_GEN_UNIV:-../shared/bench/gen_univ.py}
# a worktree sits one level deeper than the main checkout
[ -f "$gen" ] || gen=../../shared/bench/gen_univ.py
[ -f "$gen" ] || { echo "instance generator $gen not found" >&2; exit 1; }
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DQK_BUILD_BENCH=ON >/dev/null
cmake --build build/bench -j 2 --target bench_isole >/dev/null
python3 "$gen" build/bench/univ >/dev/null
python3 bench/gen_isole_extra.py build/bench/univ >/dev/null
exec build/bench/bench/bench_isole build/bench/univ "${1:-2048}" "${2:-60}"
