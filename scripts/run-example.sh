#!/usr/bin/env bash
# Builds qk_ascii and runs it on a shipped example: the real roots of
# x^2-2 with the values of the constraint x at them.
#   scripts/run-example.sh                         the example
#   scripts/run-example.sh -isoleuni -readfile F   the program on your own file F
#                                                   (see examples/ for the format)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/plain -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/plain -j "$(nproc)" --target qk_ascii >/dev/null
bin=$(find build/plain/cli -maxdepth 1 -type f -name 'qk_ascii*' -perm -u+x | head -n 1)
if [ $# -gt 0 ]; then
  exec "$bin" "$@"
fi
echo "\$ $bin -isoleuni -verbose 0 -readfile examples/up_ineqs.txt"
"$bin" -isoleuni -verbose 0 -readfile examples/up_ineqs.txt
echo
echo "(on your own data file: scripts/run-example.sh -isoleuni -readfile FILE;"
echo " other actions: -isol, -rur, -predict, -singular, -symsolve2d; -outrat for rationals)"
