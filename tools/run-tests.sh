#!/usr/bin/env bash
# Builds the engine and its test suite and runs every test. Tests that draw run against Mesa's software
# OpenGL under a private Xvfb server started here; audio runs on SDL's dummy driver.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
build="${TARN_BUILD_DIR:-$root/build}"

bash tools/install-deps.sh
mkdir -p "$build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j "$(nproc)"

source tools/xvfb.sh
start_xvfb
trap stop_xvfb EXIT
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
export TARN_BUILD_DIR="$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300
