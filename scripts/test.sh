#!/usr/bin/env bash
# Builds the kernel and runs every test three times: plain, under
# AddressSanitizer+UndefinedBehaviorSanitizer, and with heap poisoning.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)
run() {
  local dir=$1; shift
  echo "=== $dir ($*)"
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest -j "$jobs" --output-on-failure)
}
run build/plain
run build/sanitize -DQK_SANITIZE=ON
run build/poison -DQK_POISON=ON

# The program's other builds (no worker threads, no zn_poly): the
# program and its tests only.
program_build() {
  local dir=$1; shift
  echo "=== $dir ($*)"
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" --target qk_ascii test_qk_ascii
  "$dir/tests/test_qk_ascii"
}
program_build build/st -DQK_WITH_THREADS=OFF
if grep -q QK_WITH_ZNPOLY CMakeLists.txt; then
  program_build build/nozn -DQK_WITH_ZNPOLY=OFF
  program_build build/nozn_st -DQK_WITH_ZNPOLY=OFF -DQK_WITH_THREADS=OFF
fi

# The data-file reader under libFuzzer for a minute (clang only).
if command -v clang++ >/dev/null 2>&1; then
  echo "=== build/fuzz"
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQK_FUZZ=ON \
    -DQK_BUILD_TESTS=OFF >/dev/null
  cmake --build build/fuzz -j "$jobs" --target qk_ascii_fuzz
  corpus=$(mktemp -d)
  cp examples/*.txt tests/fuzz/regressions/* "$corpus"/ 2>/dev/null || true
  build/fuzz/cli/qk_ascii_fuzz -max_total_time=60 -close_fd_mask=1 -max_len=4096 "$corpus"
  rm -rf "$corpus"
fi
