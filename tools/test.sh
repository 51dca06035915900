#!/usr/bin/env bash
# Builds everything and runs every test: the unit tests of each subsystem and
# the end-to-end tests that drive the real program in tmux. Warnings are
# errors here, and the includes between folders must run one way.
#   tools/test.sh              the normal build (build/)
#   tools/test.sh --sanitize   the same under AddressSanitizer and UBSan (build-sanitize/)
set -euo pipefail
cd "$(dirname "$0")/.."
tools/prerequisites.sh
tools/check_layers.sh

build=build
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRELQUIN_WERROR=ON)
if [ "${1:-}" = "--sanitize" ]; then
  build=build-sanitize
  flags=(-DCMAKE_BUILD_TYPE=Debug -DBRELQUIN_SANITIZE=ON -DBRELQUIN_BENCH=OFF -DBRELQUIN_WERROR=ON)
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
jobs=${BRELQUIN_JOBS:-$(nproc)}  # BRELQUIN_JOBS: fewer on a shared machine
cmake -S . -B "$build" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300
