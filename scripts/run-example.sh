#!/usr/bin/env bash
# Builds the kernel and runs its main job on a shipped example. Until the
# command-line program exists, this runs the test suite's smoke subset.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/plain -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/plain -j "$(nproc)"
cd build/plain && ctest -R 'Smoke' --output-on-failure
