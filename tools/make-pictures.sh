#!/usr/bin/env bash
# tools/make-pictures.sh: the README's pictures, made with the project's own programs under a private Xvfb: the
# demo's window (tools/run-demo.sh) and tarn-view screenshots of a few of the generated documents, each scaled
# to 600 x 384 (256 colours) and written to docs/pictures/. Documents inside the engine's own subset are shown as
# the demo's import reads them (--engine-subset), the others with the extended import, the tools' default.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${TARN_BUILD_DIR:-build}"
OUT=docs/pictures
FRAMES=90
mkdir -p "$OUT"
scratch="$(mktemp -d /tmp/tarn-pictures.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT

# The demo, headless (run-demo.sh starts its own Xvfb when it finds no display), after 8 seconds.
# A window that is slow to show on a busy machine gets a second try.
for _ in 1 2; do
    env -u DISPLAY TARN_BUILD_DIR="$BUILD" TARN_RUN_SECONDS=8 TARN_SCREENSHOT="$scratch/demo.png" \
        bash tools/run-demo.sh > /dev/null 2>&1 || true
    [ ! -f "$scratch/demo.png" ] || break
done
convert "$scratch/demo.png" -resize 600x384 -colors 256 "PNG8:$OUT/demo.png"

cmake --build "$BUILD" --target tarn-view -j2 > /dev/null
source tools/script_support.sh
start_xvfb
trap 'stop_xvfb; rm -rf "$scratch"' EXIT
export SDL_AUDIODRIVER=dummy

# picture name, document, needs the extended import
PICTURES=(
    "teapot data/teapot.DAE no"
    "textured_plane tests/data/exporters/textured_plane.dae no"
    "skinned_bend tests/data/skinned_bend.dae no"
    "duck_polylist tests/data/exporters/duck_polylist.dae yes"
    "instance_nodes tests/data/exporters/instance_nodes.dae yes"
    "lights tests/data/exporters/lights.dae yes"
)
for entry in "${PICTURES[@]}"; do
    read -r name document needs_extended <<< "$entry"
    flags=(--engine-subset)
    if [ "$needs_extended" = yes ]; then
        flags=()
    fi
    "$BUILD/tarn-view" "${flags[@]}" "$document" --screenshot "$scratch/$name.png" --frames "$FRAMES" > /dev/null
    convert "$scratch/$name.png" -resize 600x384 -colors 256 "PNG8:$OUT/$name.png"
done
ls -l "$OUT"
