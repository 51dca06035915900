#!/usr/bin/env bash
# Builds Brelquin and starts it on the demo directory demo/run: the sample
# BRELQUIN.CFG, a generated VEDMORA.DAT, the report and both logs beside them,
# a printer that prints to the file LPT1 there, and a pretend modem on a
# pseudo-terminal (demo/run/MODEM) that answers like a Hayes modem and records
# what it is sent in demo/run/MODEM.log.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/prerequisites.sh
echo "building Brelquin in build/ ..." >&2
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# The build's progress stays in view while it runs.
cmake --build build -j "${BRELQUIN_JOBS:-$(nproc)}" --target brelquin make_userfile fake_modem  # BRELQUIN_JOBS: fewer on a shared machine

run=demo/run
mkdir -p "$run"
cp demo/BRELQUIN.CFG "$run/BRELQUIN.CFG"
[ -f "$run/VEDMORA.DAT" ] || build/tools/make_userfile -n 400 -o "$run/VEDMORA.DAT"
touch "$run/LPT1"

build/tools/fake_modem --link "$run/MODEM" --log "$run/MODEM.log" >/dev/null &
modem=$!
trap 'kill $modem 2>/dev/null; wait $modem 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "$run/MODEM" ] && break; sleep 0.1; done

cd "$run"
status=0
../../build/app/brelquin || status=$?
exit $status
