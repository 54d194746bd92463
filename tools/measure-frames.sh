#!/usr/bin/env bash
# Records frame start times of the real main loop over FRAMES frames (default 600) under Xvfb (or the
# current display) and prints the median and spread of the intervals; exits non-zero when the median is
# more than 1 ms away from 16.67 ms.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
build="${TARN_BUILD_DIR:-$root/build}"
source tools/script_support.sh
bash tools/install-deps.sh
configure_build "$build"
cmake --build "$build" --target frame-timing -j "$(nproc)" > /dev/null
ensure_display
"$build/frame-timing" "${1:-600}"
