#!/usr/bin/env bash
# tools/check-documents.sh DIR [OUT]: every COLLADA document under DIR (*.dae, *.DAE, any depth) through the
# asset tools, as a user would try them: tarn-info (what loads, triangles, what was skipped, load time) and
# tarn-view --screenshot, in the engine's subset (--engine-subset, what the demo reads) and in the extended import
# (the tools' default). Prints one
# Markdown table and writes it, the screenshots and one contact sheet (contact_sheet.png, ImageMagick's montage)
# into OUT (default build/check-documents/). Needs a display or starts Xvfb; builds the tools when missing
# (TARN_BUILD_DIR, default build/).
#
# Columns: loaded yes/no per mode (no: the reason tarn-info gave), triangles per mode, the skipped count tarn-info
# reports (its "not imported: N" line, else the number of lines starting with "skipped"; "-" when it reports none),
# load time per mode in ms (tarn-info --time).
set -euo pipefail

if [ $# -lt 1 ] || [ ! -d "$1" ]; then
    echo "usage: tools/check-documents.sh DIR [OUT]" >&2
    exit 2
fi
DIR="$(cd "$1" && pwd)"
cd "$(dirname "$0")/.."
OUT="${2:-build/check-documents}"
BUILD="${TARN_BUILD_DIR:-build}"
FRAMES="${TARN_CHECK_FRAMES:-30}"
TIMEOUT="${TARN_CHECK_TIMEOUT:-120}"

source tools/script_support.sh
if [ ! -x "$BUILD/tarn-info" ] || [ ! -x "$BUILD/tarn-view" ]; then
    [ -f "$BUILD/CMakeCache.txt" ] || configure_build "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$BUILD" --target tarn-info tarn-view -j2
fi
INFO="$(cd "$BUILD" && pwd)/tarn-info"
VIEW="$(cd "$BUILD" && pwd)/tarn-view"
ensure_display
export SDL_AUDIODRIVER=dummy

mkdir -p "$OUT/shots"
OUT="$(cd "$OUT" && pwd)"
rm -f "$OUT"/shots/*.png

mapfile -d '' DOCUMENTS < <(find "$DIR" -type f \( -name '*.dae' -o -name '*.DAE' \) -print0 | sort -z)
if [ ${#DOCUMENTS[@]} -eq 0 ]; then
    echo "no .dae documents under $DIR" >&2
    exit 1
fi

MODES=(subset extended)

# info_fields TEXT: the figures of one tarn-info run as "triangles|skipped|ms".
info_fields()
{
    local text="$1" triangles skipped ms
    triangles="$(sed -n 's/^models: .*triangles: \([0-9]*\).*/\1/p' <<< "$text" | head -n 1)"
    skipped="$(sed -n 's/^not imported: \([0-9]*\).*/\1/p' <<< "$text" | head -n 1)"
    if [ -z "$skipped" ]; then
        skipped="$(grep -ci '^ *skipped' <<< "$text" || true)"
        [ "$skipped" != 0 ] || skipped="-"
    fi
    ms="$(sed -n 's/^load time: \([0-9.]*\) ms.*/\1/p' <<< "$text" | head -n 1)"
    echo "${triangles:-0}|$skipped|${ms:--}"
}

header="| document |"
rule="|---|"
for mode in "${MODES[@]}"; do
    header+=" loaded ($mode) | triangles ($mode) | skipped ($mode) | ms ($mode) |"
    rule+="---|---:|---:|---:|"
done
TABLE="$OUT/table.md"
{
    echo "$header"
    echo "$rule"
} > "$TABLE"

declare -A LOADED_COUNT DRAWN_COUNT
TILES=()
for document in "${DOCUMENTS[@]}"; do
    name="${document#"$DIR"/}"
    slug="$(tr '/ ' '__' <<< "$name")"
    row="| $name |"
    for mode in "${MODES[@]}"; do
        flags=(--time)
        view_flags=()
        if [ "$mode" = subset ]; then
            flags+=(--engine-subset)
            view_flags+=(--engine-subset)
        fi
        code=0
        text="$(timeout "$TIMEOUT" "$INFO" "${flags[@]}" "$document" 2> "$OUT/stderr.txt")" || code=$?
        shot="$OUT/shots/${slug}.${mode}.png"
        if [ "$code" -eq 0 ]; then
            IFS='|' read -r triangles skipped ms <<< "$(info_fields "$text")"
            LOADED_COUNT[$mode]=$((${LOADED_COUNT[$mode]:-0} + 1))
            [ "$triangles" = 0 ] || DRAWN_COUNT[$mode]=$((${DRAWN_COUNT[$mode]:-0} + 1))
            loaded=yes
            timeout "$TIMEOUT" "$VIEW" "${view_flags[@]}" "$document" --screenshot "$shot" --frames "$FRAMES" \
                > /dev/null 2>&1 || rm -f "$shot"
        else
            reason="$(sed -n 's/^tarn-info: [^:]*: //p' "$OUT/stderr.txt" | head -n 1 | cut -c1-60)"
            [ -n "$reason" ] || reason="status $code"
            loaded="no: $reason"
            triangles=0
            skipped="-"
            ms="-"
        fi
        row+=" $loaded | $triangles | $skipped | $ms |"
        label="$(basename "$name") ($mode)"
        if [ -f "$shot" ]; then
            TILES+=(-label "$label" "$shot")
        else
            TILES+=(-label "$label" -size 600x384 "xc:#402020")
        fi
    done
    echo "$row" >> "$TABLE"
done
rm -f "$OUT/stderr.txt"

summary="documents: ${#DOCUMENTS[@]}"
for mode in "${MODES[@]}"; do
    summary+="; loaded ($mode): ${LOADED_COUNT[$mode]:-0}, of them with triangles: ${DRAWN_COUNT[$mode]:-0}"
done
echo "" >> "$TABLE"
echo "$summary" >> "$TABLE"

# montage's default font may be missing; any installed sans-serif face does.
font="$(fc-match -f '%{file}' sans 2> /dev/null || true)"
montage ${font:+-font "$font"} "${TILES[@]}" -tile "$((3 * ${#MODES[@]}))x" -geometry 300x192+4+4 -pointsize 11 -background '#202020' \
    -fill white "$OUT/contact_sheet.png"
cat "$TABLE"
echo "contact sheet: $OUT/contact_sheet.png"
