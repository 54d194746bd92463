#!/usr/bin/env bash
# Starts the demo RUNS times (default 100), presses Escape as soon as its window is up, and checks that every
# run ends with status 0 within 20 seconds. Exit races in the GL driver show up only now and then, so this
# repeats the whole start-to-exit path many times; run it beside other load to make them likelier. A run that
# hangs is reported with the stacks of all its threads (when gdb is installed) and ends the script with status 1.
# The demo runs as build/tarn_test_demo with its configuration file in a directory of its own, so the Escapes
# leave the file of the user's runs of build/tarn alone.
# Usage: bash tools/repeat-demo-exit.sh [RUNS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
build="${TARN_BUILD_DIR:-$root/build}"
runs="${1:-100}"

source tools/script_support.sh
build_demo "$build" tarn_test_demo
ensure_display
config="$(make_config_dir)"
trap 'stop_xvfb; rm -rf "$config"' EXIT
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"

print_stacks()
{
    if command -v gdb > /dev/null && kill -0 "$1" 2>/dev/null; then
        gdb -p "$1" -batch -ex "thread apply all bt" 2>&1 | grep -E '^(Thread|#)' >&2 || true
    fi
}

for run in $(seq 1 "$runs"); do
    "$build/tarn_test_demo" "$config" &
    pid=$!
    if ! window="$(find_demo_window "$pid" 120)"; then
        echo "run $run: no window within 120 s" >&2
        print_stacks "$pid"
        kill -KILL "$pid" 2>/dev/null || true
        exit 1
    fi
    for _ in $(seq 1 20); do
        xdotool windowfocus --sync "$window" key Escape 2>/dev/null || true
        for _ in $(seq 1 10); do
            kill -0 "$pid" 2>/dev/null || break 2
            sleep 0.1
        done
    done
    if kill -0 "$pid" 2>/dev/null; then
        echo "run $run: the demo did not end within 20 s of Escape" >&2
        print_stacks "$pid"
        kill -KILL "$pid"
        exit 1
    fi
    status=0
    wait "$pid" || status=$?
    if [ "$status" -ne 0 ]; then
        echo "run $run: exit status $status" >&2
        exit 1
    fi
done
echo "$runs runs: each ended with status 0 after Escape"
