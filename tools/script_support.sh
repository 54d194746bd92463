# Sourced by the run and test scripts: the display, configure and demo steps they share. start_xvfb starts a
# private Xvfb server on a display number of its own choosing (-displayfd, so stale sockets of earlier servers
# never get in the way) and exports DISPLAY; stop_xvfb ends it. The screen is larger than the 1200 x 768 window
# so the window fits whole. The server never resets: by default an X server tears down and rebuilds its
# extensions (GLX with the GL driver among them) whenever its last client leaves, and a client that arrives in
# that moment can find no server. What the server prints goes to TARN_XVFB_LOG, for display_report.
start_xvfb()
{
    local fifo
    fifo="$(mktemp -u /tmp/tarn-xvfb.XXXXXX)"
    mkfifo "$fifo"
    TARN_XVFB_LOG="$(mktemp /tmp/tarn-xvfb-log.XXXXXX)"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3> "$fifo" > "$TARN_XVFB_LOG" 2>&1 &
    TARN_XVFB_PID=$!
    local number=""
    read -r -t 30 number < "$fifo" || true
    rm -f "$fifo"
    if [ -z "$number" ]; then
        echo "could not start Xvfb" >&2
        kill "$TARN_XVFB_PID" 2> /dev/null || true
        return 1
    fi
    export DISPLAY=":$number"
    local i
    for i in $(seq 1 100); do
        if xdpyinfo > /dev/null 2>&1; then
            return 0
        fi
        sleep 0.1
    done
    echo "Xvfb did not answer on $DISPLAY" >&2
    return 1
}

stop_xvfb()
{
    if [ -n "${TARN_XVFB_PID:-}" ]; then
        kill "$TARN_XVFB_PID" 2> /dev/null || true
        wait "$TARN_XVFB_PID" 2> /dev/null || true
        rm -f "$TARN_XVFB_LOG"
    fi
}

# display_report: for a failure that may be the display's own, says whether DISPLAY still answers and, when this
# script started the server, whether it still runs and what it printed.
display_report()
{
    if xdpyinfo > /dev/null 2>&1; then
        echo "the display $DISPLAY answers" >&2
    else
        echo "the display ${DISPLAY:-(none)} does not answer" >&2
    fi
    if [ -n "${TARN_XVFB_PID:-}" ]; then
        if kill -0 "$TARN_XVFB_PID" 2> /dev/null; then
            echo "its Xvfb server (process $TARN_XVFB_PID) runs" >&2
        else
            echo "its Xvfb server (process $TARN_XVFB_PID) has ended" >&2
        fi
        tail -n 20 "$TARN_XVFB_LOG" >&2 || true
    fi
}

# Keeps a display that answers; otherwise starts the private server for the rest of the calling script.
ensure_display()
{
    if [ -z "${DISPLAY:-}" ] || ! xdpyinfo > /dev/null 2>&1; then
        start_xvfb
        trap stop_xvfb EXIT
    fi
}

# configure_build DIR [CMAKE ARGUMENTS...]: configures the tree into DIR, quietly unless it fails.
configure_build()
{
    local dir="$1"
    shift
    mkdir -p "$dir"
    cmake -S . -B "$dir" "$@" > "$dir/configure.log" 2>&1 || { cat "$dir/configure.log"; return 1; }
}

# build_demo DIR [TARGET...]: installs what is missing and builds the demo (optimised, with debug information)
# into DIR: build/tarn, or the TARGETs.
build_demo()
{
    local dir="$1"
    shift
    bash tools/install-deps.sh
    configure_build "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo
    if [ $# -eq 0 ]; then
        set -- tarn
    fi
    cmake --build "$dir" --target "$@" -j "$(nproc)"
}

# make_config_dir: prints a fresh directory for the configuration file of a demo run by a script (tarn_test_demo
# takes it as its argument), so the script's Escape never rewrites the file of the user's own runs of build/tarn.
# The caller removes it.
make_config_dir()
{
    mktemp -d /tmp/tarn-demo-config.XXXXXX
}

# find_demo_window PID SECONDS: prints the id of the demo's visible window once process PID shows it; fails when
# the process ends first or SECONDS of wall time pass.
find_demo_window()
{
    local deadline=$((SECONDS + $2))
    local window
    while [ "$SECONDS" -lt "$deadline" ] && kill -0 "$1" 2>/dev/null; do
        window="$(xdotool search --onlyvisible --pid "$1" --name '^Tarn Engine$' 2>/dev/null | head -n 1 || true)"
        if [ -n "$window" ]; then
            echo "$window"
            return 0
        fi
        sleep 0.1
    done
    return 1
}
