#!/usr/bin/env bash
# Soak benchmark of the demo's main loop: runs build/demo-soak for FRAMES frames (default 3600, a minute) under a
# private Xvfb server (SDL's x11 driver) and then without a display under SDL's offscreen driver, and prints each
# run's resident memory from the first frames to the last. A flat loop ends within a few MB of where it started;
# the last line of each run gives the growth.
# Usage: bash tools/soak-demo.sh [FRAMES]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
build="${TARN_BUILD_DIR:-$root/build}"
frames="${1:-3600}"

source tools/script_support.sh
bash tools/install-deps.sh
configure_build "$build"
cmake --build "$build" --target demo-soak -j "$(nproc)" > /dev/null
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"

start_xvfb
trap stop_xvfb EXIT
echo "== Xvfb (x11 driver)"
SDL_VIDEODRIVER=x11 "$build/demo-soak" "$frames"
stop_xvfb
trap - EXIT

echo "== no display (offscreen driver)"
env -u DISPLAY SDL_VIDEODRIVER=offscreen "$build/demo-soak" "$frames"
