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
# The engine again with products by Kronecker substitution (no zn_poly).
echo "=== build/nozn (-DQK_WITH_ZNPOLY=OFF, engine tests)"
cmake -S . -B build/nozn -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQK_WITH_ZNPOLY=OFF >/dev/null
engine_tests=$(cd tests && ls test_qk3_*.cpp | sed 's/\.cpp$//')
cmake --build build/nozn -j "$jobs" --target $engine_tests
for t in $engine_tests; do build/nozn/tests/$t --gtest_brief=1; done
