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
