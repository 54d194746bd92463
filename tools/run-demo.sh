#!/usr/bin/env bash
# Builds the engine, the demo and the asset tools (build/tarn, build/tarn-info, build/tarn-view) if needed and
# runs the demo from the repository root. Without a display the demo runs
# under a private Xvfb server for TARN_RUN_SECONDS seconds (default 10), a PNG screenshot of its window is
# saved, and the demo is ended the way a user would: with the Escape key.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
build="${TARN_BUILD_DIR:-$root/build}"
seconds="${TARN_RUN_SECONDS:-10}"
screenshot="${TARN_SCREENSHOT:-$build/screenshot.png}"

source tools/script_support.sh
build_demo "$build" tarn tarn-info tarn-view

if [ -n "${DISPLAY:-}" ] && xdpyinfo > /dev/null 2>&1; then
    exec "$build/tarn"
fi

start_xvfb
trap stop_xvfb EXIT
# A headless machine usually has no sound card either: SDL's disk driver plays both the engine's stream and
# the background sound in real time without one (into /dev/null), instead of failing to open them.
if [ -z "${SDL_AUDIODRIVER:-}" ] && [ ! -d /dev/snd ]; then
    export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
fi

"$build/tarn" &
pid=$!
window="$(find_demo_window "$pid" 60 || true)"
sleep "$seconds"

if [ -n "$window" ] && kill -0 "$pid" 2>/dev/null; then
    xwd -silent -id "$window" | convert xwd:- "png:$screenshot"
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    xdotool key --window "$window" Escape
    xdotool key Escape
fi
status=0
for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    echo "the demo did not stop on Escape; asking it to quit" >&2
    kill -TERM "$pid"
fi
wait "$pid" || status=$?
echo "screenshot: $screenshot"
exit "$status"
