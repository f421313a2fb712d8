#!/usr/bin/env bash
# Builds the kernel and runs every test three times: plain (g++), under
# AddressSanitizer+UndefinedBehaviorSanitizer (clang++), and with heap
# poisoning (g++).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)
# The builds below share most objects (the program's builds differ from
# the plain one only in a few files): ccache compiles each one once.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_NOHASHDIR=true # same objects whatever the build directory
fi
# Line tables are enough for the sanitizers' reports and cost far less to
# compile than full debug information.
flags=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
# run DIR CC CXX [cmake options]: both compilers build the kernel, each
# build directory keeps its own.
run() {
  local dir=$1 cc=$2 cxx=$3; shift 3
  echo "=== $dir ($cxx $*)"
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER="$cc" \
    -DCMAKE_CXX_COMPILER="$cxx" "${launcher[@]}" "${flags[@]}" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest -j "$jobs" --output-on-failure)
}
run build/plain gcc g++
run build/sanitize clang clang++ -DQK_SANITIZE=ON
run build/poison gcc g++ -DQK_POISON=ON
# The C host under gcc's AddressSanitizer too (clang's runs in
# build/sanitize): both compilers' builds poison what a heap releases.
echo "=== build/sanitize_gcc (C host)"
cmake -S . -B build/sanitize_gcc -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=gcc \
  -DCMAKE_CXX_COMPILER=g++ "${launcher[@]}" "${flags[@]}" -DQK_SANITIZE=ON -DQK_BUILD_TESTS=OFF >/dev/null
cmake --build build/sanitize_gcc -j "$jobs"
tests/host/run_host.sh build/sanitize_gcc tests/host gcc

# The README's commands as it writes them, from the top of the clone: the
# install prefix /opt/qk stands for a scratch one. Its benchmarks build
# with ccache as the builds above (CMake takes the launcher from the
# environment).
echo "=== README"
readme_prefix=$(mktemp -d)
readme_skip=(--skip scripts/test.sh)
if [ ${#launcher[@]} -gt 0 ]; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi
python3 tests/docs/run_doc.py commands README.md . "$readme_prefix" "${readme_skip[@]}"
rm -rf "$readme_prefix"
# run-example.sh called from elsewhere: the paths it is given are the
# caller's, and the program runs at the example's verbosity.
mine=$(mktemp -d)
cp examples/up_ineqs.txt "$mine/mine.txt"
(cd "$mine" && "$OLDPWD/scripts/run-example.sh" -isoleuni -readfile mine.txt -writefile mine.out 2>"$mine/err")
grep -q '#properties \[ISOL\]' "$mine/mine.out"
if grep -q 'Command : UISOLE' "$mine/err"; then
  echo "run-example.sh ran the program at verbosity 1" >&2
  exit 1
fi
rm -rf "$mine"

# The other builds: without worker threads, without zn_poly (engine
# products by Kronecker substitution) and without either; the program's
# tests in each, the engine's too where zn_poly is left out.
engine_tests=$(cd tests && ls test_qk3_*.cpp | sed 's/\.cpp$//' | tr '\n' ' ')
other_build() {
  local dir=$1 tests=$2; shift 2
  echo "=== $dir ($*)"
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=gcc \
    -DCMAKE_CXX_COMPILER=g++ "${launcher[@]}" "${flags[@]}" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" --target qk_ascii $tests
  for t in $tests; do "$dir/tests/$t" --gtest_brief=1; done
}
other_build build/st "test_qk_ascii test_qk3_bitri_mz" -DQK_WITH_THREADS=OFF
other_build build/nozn "test_qk_ascii $engine_tests" -DQK_WITH_ZNPOLY=OFF
other_build build/nozn_st "test_qk_ascii" -DQK_WITH_ZNPOLY=OFF -DQK_WITH_THREADS=OFF

# The engine's tests under ThreadSanitizer: its worker threads (clang);
# and the host's calls from other threads (the doors' tests, which cap
# the address space in children, cost a minute there: left out).
if command -v clang++ >/dev/null 2>&1; then
  echo "=== build/tsan"
  cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" "${flags[@]}" -DQK_TSAN=ON >/dev/null
  cmake --build build/tsan -j "$jobs" --target $engine_tests test_host_threads
  for t in $engine_tests test_host_threads; do TSAN_OPTIONS=halt_on_error=1 "build/tsan/tests/$t" --gtest_brief=1; done
fi

# The program under libFuzzer for a minute (clang only), the kernel
# instrumented too: 20 s on the data-file reader, 40 s on the actions run
# on what was read. Seeds: examples/ and tests/fuzz/seeds/ (each behind
# the target's leading selector bytes), and the saved regressions. Then
# 30 s on the host's C interface, from tests/fuzz/host_seeds/.
if command -v clang++ >/dev/null 2>&1; then
  echo "=== build/fuzz"
  cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" "${flags[@]}" -DQK_FUZZ=ON -DQK_BUILD_TESTS=OFF >/dev/null
  cmake --build build/fuzz -j "$jobs" --target qk_ascii_fuzz qk_ascii_fuzz_actions qk_host_fuzz
  reader=$(mktemp -d) actions=$(mktemp -d)
  for f in examples/*.txt tests/fuzz/seeds/*.txt; do
    b=$(basename "$f" .txt)
    # reader: byte 0 picks a fixed header, "0" none
    { printf 0; cat "$f"; } >"$reader/$b"
    # actions: byte 0 the action (six of them), byte 1 the header ("0" none)
    for a in 0 1 2 3 4 5; do { printf '%s0' "$a"; cat "$f"; } >"$actions/$b.$a"; done
  done
  cp tests/fuzz/regressions/reader/* "$reader"/ 2>/dev/null || true
  cp tests/fuzz/regressions/actions/* "$actions"/ 2>/dev/null || true
  build/fuzz/cli/qk_ascii_fuzz -max_total_time=20 -close_fd_mask=3 -max_len=4096 "$reader"
  build/fuzz/cli/qk_ascii_fuzz_actions -max_total_time=40 -timeout=10 -close_fd_mask=3 -max_len=1024 "$actions"
  rm -rf "$reader" "$actions"
  # The host target's faults are its own texts on standard error, where
  # the kernel's messages go too (a host may ask for them): its output is
  # kept in a file and its end shown when it fails.
  host=$(mktemp -d) log=$(mktemp)
  cp tests/fuzz/host_seeds/* "$host"/
  cp tests/fuzz/regressions/host/* "$host"/ 2>/dev/null || true
  if ! build/fuzz/cli/qk_host_fuzz -max_total_time=30 -timeout=25 -close_fd_mask=1 -max_len=512 "$host" >"$log" 2>&1; then
    tail -n 60 "$log"
    exit 1
  fi
  rm -rf "$host" "$log"
fi
