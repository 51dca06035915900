#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one briefly.
#   tools/fuzz.sh [SECONDS]     default 20 seconds a target
set -euo pipefail
cd "$(dirname "$0")/.."
tools/prerequisites.sh
seconds=${1:-20}
# clang with its libFuzzer runtime: a one-line fuzzer must link.
fuzzer_links() {
  command -v clang++ >/dev/null 2>&1 &&
    echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
      clang++ -x c++ -fsanitize=fuzzer -o /dev/null - >/dev/null 2>&1
}
if ! fuzzer_links; then
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "installing: clang libclang-rt-dev" >&2
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 update -qq >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y -qq clang libclang-rt-dev >/dev/null
  fi
  fuzzer_links || { echo "missing: clang++ with libFuzzer (install: apt-get install clang libclang-rt-dev)" >&2; exit 1; }
fi
CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBRELQUIN_FUZZ=ON -DBRELQUIN_TESTS=OFF -DBRELQUIN_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "${BRELQUIN_JOBS:-$(nproc)}"  # BRELQUIN_JOBS: fewer on a shared machine
for target in build-fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus=build-fuzz/corpus/$name
  mkdir -p "$corpus"
  echo "fuzzing $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -max_len=4096 -artifact_prefix=build-fuzz/ "$corpus" 2>&1 | tail -n 1
done
