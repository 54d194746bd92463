# Sourced by the run and test scripts: starts a private Xvfb server on a free display number and exports
# DISPLAY; stop_xvfb ends it. The screen is larger than the 1200 x 768 window so the window fits whole.
start_xvfb()
{
    local n
    for n in $(seq 90 140); do
        if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
            Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp > /dev/null 2>&1 &
            TARN_XVFB_PID=$!
            export DISPLAY=":$n"
            local i
            for i in $(seq 1 100); do
                if xdpyinfo > /dev/null 2>&1; then
                    return 0
                fi
                sleep 0.1
            done
            kill "$TARN_XVFB_PID" 2> /dev/null || true
        fi
    done
    echo "could not start Xvfb" >&2
    return 1
}

stop_xvfb()
{
    if [ -n "${TARN_XVFB_PID:-}" ]; then
        kill "$TARN_XVFB_PID" 2> /dev/null || true
        wait "$TARN_XVFB_PID" 2> /dev/null || true
    fi
}
