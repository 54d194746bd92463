#!/usr/bin/env bash
# The engine as another project uses it: installs the build (TARN_BUILD_DIR, default build/) into a temporary
# prefix, builds examples/ against the installed CMake package and once more through the pkg-config file, and runs
# the example headless on the installed teapot: one frame, written as a screenshot whose pixels are checked (the
# teapot covers part of the window, not all of it, and its blue and red stripes show, so its textures were found).
# The installed tarn-view then draws the same document from the prefix's own directory, so the installed programs
# find the installed shaders. Needs a display or starts Xvfb. Ends with "N passed, N failed".
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
build="${TARN_BUILD_DIR:-$root/build}"
work="$(mktemp -d /tmp/tarn-install.XXXXXX)"
prefix="$work/prefix"
source tools/script_support.sh
cleanup()
{
    stop_xvfb
    rm -rf "$work"
}
trap cleanup EXIT
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"

passed=0
failed=0
# check NAME COMMAND...: runs one check, its output kept for a failure. (Inside it set -e does not hold: each step
# ends its function on failure itself.)
check()
{
    local name="$1"
    shift
    if "$@" > "$work/check.log" 2>&1; then
        passed=$((passed + 1))
        echo "ok: $name"
    else
        failed=$((failed + 1))
        echo "FAILED: $name"
        tail -n 30 "$work/check.log"
    fi
}

# share IMAGE FX: the share of the image's pixels (sampled at a quarter of the size) for which FX is true.
share()
{
    convert "$1" -sample 25% -fx "$2" -format '%[fx:mean]' info:
}

# within VALUE LOW HIGH: LOW <= VALUE <= HIGH, for decimal fractions.
within()
{
    awk -v v="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(v >= lo && v <= hi) }'
}

# picture_shows_teapot IMAGE: the background (the top-left pixel) is not everywhere, and the stripes show.
picture_shows_teapot()
{
    local background object blue red
    background="$(convert "$1" -format '%[pixel:p{0,0}]' info:)"
    object="$(convert "$1" -sample 25% -fill black -opaque "$background" -fill white +opaque black \
        -format '%[fx:mean]' info:)"
    blue="$(share "$1" '(b - r > 0.25) ? 1 : 0')"
    red="$(share "$1" '(r - b > 0.25 && r - g > 0.25) ? 1 : 0')"
    echo "object $object, blue $blue, red $red"
    within "$object" 0.02 0.8 && within "$blue" 0.002 1 && within "$red" 0.002 1
}

install_tree()
{
    cmake --build "$build" -j "$(nproc)" --target tarn tarn-info tarn-view || return 1
    cmake --install "$build" --prefix "$prefix" || return 1
    for file in lib/cmake/TarnEngine/TarnEngineConfig.cmake lib/pkgconfig/tarn-engine.pc \
        include/tarn/app/engine.h share/tarn/shaders/default_fs.glsl share/tarn/data/teapot.DAE \
        bin/tarn bin/tarn-info bin/tarn-view; do
        [ -e "$prefix/$file" ] || { echo "not installed: $file"; return 1; }
    done
}

build_with_cmake()
{
    cmake -S examples -B "$work/example" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release || return 1
    cmake --build "$work/example" -j "$(nproc)"
}

build_with_pkg_config()
{
    export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
    local shaders
    shaders="$(pkg-config --variable=shaderdir tarn-engine)" || return 1
    # shellcheck disable=SC2046
    c++ -std=c++17 -O1 examples/main.cpp -o "$work/tarn-example-pc" -DTARN_SHADER_DIR="\"$shaders/\"" \
        $(pkg-config --cflags --libs tarn-engine)
}

run_example()
{
    (cd "$work" && "$1" prefix/share/tarn/data/teapot.DAE "$work/$2") || return 1
    picture_shows_teapot "$work/$2"
}

run_installed_viewer()
{
    (cd "$prefix" && bin/tarn-view share/tarn/data/teapot.DAE --screenshot "$work/view.png" --frames 1) || return 1
    picture_shows_teapot "$work/view.png"
}

ensure_display
check "install into a temporary prefix" install_tree
check "the example built with find_package(TarnEngine)" build_with_cmake
check "the example built with pkg-config tarn-engine" build_with_pkg_config
check "the example draws the teapot (CMake build)" run_example "$work/example/tarn-example" example.png
check "the example draws the teapot (pkg-config build)" run_example "$work/tarn-example-pc" example-pc.png
check "the installed tarn-view draws the teapot" run_installed_viewer
echo "install: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
