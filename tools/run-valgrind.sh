#!/usr/bin/env bash
# Runs the demo under valgrind's memcheck for a short while (TARN_VALGRIND_SECONDS of wall time once its window
# is up, default 60), then ends it with the Escape key and reports. Headless: a private Xvfb server is started
# when there is no display. The GL driver and X report their own issues; tools/valgrind.supp names those
# libraries only, so any error whose stack reaches no further than the engine's own code still counts.
# Exit status: 0 when memcheck reported no error and no definite leak, 1 otherwise. The full report is in
# build/valgrind.log. The demo runs as build/tarn_test_demo with its configuration file in a directory of its own,
# so the Escape that ends it leaves the file of the user's runs of build/tarn alone.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
build="${TARN_BUILD_DIR:-$root/build}"
seconds="${TARN_VALGRIND_SECONDS:-60}"
log="$build/valgrind.log"

source tools/script_support.sh
build_demo "$build" tarn_test_demo
ensure_display
config="$(make_config_dir)"
trap 'stop_xvfb; rm -rf "$config"' EXIT
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
# X only: without a server SDL would otherwise go on to its off-screen driver, and the run would end with a
# message about the window instead of one about the display.
export SDL_VIDEODRIVER=x11
# One rasteriser thread: valgrind runs the threads one at a time anyway, and the driver's reports stay simpler.
export LP_NUM_THREADS="${LP_NUM_THREADS:-0}"

# start_demo: starts the demo under memcheck in the background; its process id in pid.
start_demo()
{
    valgrind --tool=memcheck --error-exitcode=99 --leak-check=full --show-leak-kinds=definite \
        --errors-for-leak-kinds=definite --keep-debuginfo=yes --track-origins=yes --num-callers=40 \
        --suppressions="$root/tools/valgrind.supp" --log-file="$log" "$build/tarn_test_demo" "$config" &
    pid=$!
}

# await_window: the demo's window id in window, once it shows; otherwise the demo is ended and this fails.
# Start-up loads 33 documents and compiles the shaders under the emulator: minutes, not seconds.
await_window()
{
    window="$(find_demo_window "$pid" 600)" && return 0
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" || true
    return 1
}

no_window()
{
    echo "the demo's window never appeared under valgrind" >&2
    display_report
    tail -n 40 "$log" >&2
    exit 1
}

# A display that stops answering before the window shows is the X server's failure, not the engine's: the run is
# made once more on a fresh server, and said so.
start_demo
if ! await_window; then
    xdpyinfo > /dev/null 2>&1 && no_window
    display_report
    echo "the display stopped answering before the demo's window appeared; once more on a fresh Xvfb" >&2
    stop_xvfb
    start_xvfb
    start_demo
    await_window || no_window
fi
echo "window up; running for ${seconds}s under memcheck"
sleep "$seconds"
for _ in $(seq 1 120); do
    kill -0 "$pid" 2>/dev/null || break
    xdotool windowfocus --sync "$window" key Escape 2>/dev/null || true
    sleep 5
done
status=0
wait "$pid" || status=$?
grep -E "ERROR SUMMARY|definitely lost|indirectly lost|possibly lost|suppressed:" "$log" || true
if [ "$status" -ne 0 ]; then
    echo "memcheck found errors (exit status $status); see $log" >&2
    exit 1
fi
echo "memcheck: no error from the engine; report in $log"
