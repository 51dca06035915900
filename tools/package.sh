#!/usr/bin/env bash
# Builds the program alone (no tests, no benchmarks: a compiler, CMake, the
# ncursesw headers and the header-only nlohmann-json are all it needs) and
# makes the Debian package from it. nlohmann-json is needed to build, not to
# run: the package does not depend on it.
#   tools/package.sh        build-package/brelquin_VERSION_ARCH.deb
set -euo pipefail
cd "$(dirname "$0")/.."
tools/prerequisites.sh
build=build-package
# Finding GoogleTest or Google Benchmark would be a fault here: they are
# refused, so a program-only build that looked for them fails.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRELQUIN_TESTS=OFF -DBRELQUIN_BENCH=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >/dev/null
cmake --build "$build" -j "${BRELQUIN_JOBS:-$(nproc)}"  # BRELQUIN_JOBS: fewer on a shared machine
rm -f "$build"/brelquin_*.deb
(cd "$build" && cpack -G DEB)
ls "$build"/brelquin_*.deb
