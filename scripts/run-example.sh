#!/usr/bin/env bash
# Builds qk_ascii and runs it on a shipped example: the real roots of
# x^2-2 with the values of the constraint x at them.
#   scripts/run-example.sh                         the example
#   scripts/run-example.sh -isoleuni -readfile F   the program on your own file F
#                                                   (FORMAT.md describes it)
# Runs from any directory: the paths given to -readfile and -writefile are
# taken from the directory it is called in. The program runs at verbosity
# 0, as in the example, unless a -verbose of the caller's says otherwise.
set -euo pipefail
# The parameters of the options that name files, made absolute before the
# change of directory below (an option's parameters are the arguments up
# to the next one that begins with "-").
args=()
path_param=0
for a in "$@"; do
  case "$a" in
    -readfile | -writefile) path_param=1 ;;
    -*) path_param=0 ;;
    "" | /*) ;;
    *) if [ "$path_param" = 1 ]; then a="$PWD/$a"; fi ;;
  esac
  args+=("$a")
done
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/plain -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/plain -j "$(nproc)" --target qk_ascii >/dev/null
bin=$(find build/plain/cli -maxdepth 1 -type f -name 'qk_ascii*' -perm -u+x | head -n 1)
if [ ${#args[@]} -gt 0 ]; then
  exec "$bin" -verbose 0 "${args[@]}"
fi
echo "\$ $bin -isoleuni -verbose 0 -readfile examples/up_ineqs.txt"
"$bin" -isoleuni -verbose 0 -readfile examples/up_ineqs.txt
echo
echo "(on your own data file: scripts/run-example.sh -isoleuni -readfile FILE;"
echo " other actions: -isol, -rur, -predict, -singular, -symsolve2d; -outrat for rationals;"
echo " FORMAT.md describes the data files and the results)"
