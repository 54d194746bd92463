#!/usr/bin/env bash
# Imports every COLLADA document the project has through both document readers, the engine's own (tarn-info-xml)
# and the COLLADA DOM (tarn-info-dom), and compares what `tarn-info --engine-subset --digest` prints: model tree, names, node
# matrices, a checksum of every vertex, bind-pose, index, joint and animation-frame array, materials, textures and
# lights; for a refused document, the check that refused it. The documents: the shipped ones (data/, tests/data/),
# every document the import tests write (the tests run again with TARN_FIXTURE_ARCHIVE, which keeps them), and
# the fuzz seed corpus. Two readers may differ only where the DOM departs from how the engine reads a document;
# those cases are listed below, each with the fixture that shows it. Any other difference fails.
# Usage: bash tools/compare-readers.sh   (TARN_BUILD_DIR: a configured build, default build/; needs a display)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
build="${TARN_BUILD_DIR:-$root/build}"
work="$build/reader-comparison"

if ! grep -q '^TARN_HAVE_DOM:INTERNAL=ON' "$build/CMakeCache.txt" 2> /dev/null; then
    echo "the build in $build has no COLLADA DOM reader: configure it with -DTARN_COLLADA_DOM=ON" >&2
    exit 1
fi
cmake --build "$build" -j "$(nproc)" --target tarn-info-xml tarn-info-dom tarn_tests > /dev/null

# Intended differences: a file name (glob on the document's base name) and why the DOM reads it otherwise. The
# test documents are named for the case they hold.
allowed=(
    "unknown*.dae|an up_axis text that is none of the three (W_UP, y_up, ' Y_UP'): the DOM turns it into X_UP and refuses the document; the engine keeps the previous axis"
    "bad-index-*.dae|a p number with a fraction, a sign or letters (4.5, +3, 3x, a word): the DOM stores it as the integer in front (a word as 0), so the list goes on; the engine ends the list there"
    "bad-float-*.dae|a malformed number in a list of floats (1.5x, 0x10, 2..5, a word): the DOM stores something in its place and the list goes on; the engine ends the list there"
    "decimal_comma.dae|numbers written with a decimal comma (0,5): the DOM reads the digits before the comma and goes on, the engine's default import ends the list there (its extended import reads them as decimals)"
    "misplaced-instance-node.dae|an instance_node directly below the visual scene, where the COLLADA schema has no place for it: the DOM drops the element, the engine reads it (and, in the default mode, reports it as not followed)"
    "doubling.dae|the same: an instance_node directly below the visual scene"
    "zup_instance.dae|the same: an instance_node directly below the visual scene"
    "deep.dae|nesting deeper than 256 levels: libxml2, under the DOM, refuses it; the engine reads up to 1024 levels"
    "hostile.dae|the same, for the import bounds tests' chains of nodes deeper than 256 levels"
)

rm -rf "$work"
mkdir -p "$work/fixtures"
echo "== writing the import tests' documents"
TARN_FIXTURE_ARCHIVE="$work/fixtures" ctest --test-dir "$build" -j "$(nproc)" --timeout 600 \
    -R '^(Documents/)?(AnimationImport|Import[A-Za-z]*|SkinImport|TarnInfo|TarnInfoDocument)\.' \
    > "$work/ctest.log" || {
    cat "$work/ctest.log"
    exit 1
}

documents=()
while IFS= read -r -d '' file; do
    documents+=("$file")
done < <(find data tests/data tests/fuzz/corpus/fuzz_collada "$work/fixtures" -type f \
    \( -iname '*.dae' -o -path '*fuzz_collada*' \) -print0 | sort -z)

# What a reader makes of one document: the full print-out, or for a refusal its status and the check's name.
describe()
{
    local tool="$1" document="$2" status=0 output
    output="$(cd "$(dirname "$document")" && timeout 120 "$tool" --engine-subset --digest "$(basename "$document")" 2>&1)" || status=$?
    if [ "$status" -eq 0 ]; then
        printf '%s\n' "$output"
    else
        printf 'status %s: %s\n' "$status" "$(printf '%s' "$output" | sed -n 's/^tarn-info[^:]*: [^:]*: \([^:]*\).*/\1/p' | head -n 1)"
    fi
}

same=0
intended=0
failed=0
for document in "${documents[@]}"; do
    xml="$(describe "$build/tarn-info-xml" "$document")"
    dom="$(describe "$build/tarn-info-dom" "$document")"
    if [ "$xml" == "$dom" ]; then
        same=$((same + 1))
        continue
    fi
    name="$(basename "$document")"
    reason=""
    for rule in "${allowed[@]}"; do
        # shellcheck disable=SC2053
        if [[ "$name" == ${rule%%|*} ]]; then
            reason="${rule#*|}"
            break
        fi
    done
    if [ -n "$reason" ]; then
        intended=$((intended + 1))
        echo "intended difference: $document: $reason"
    else
        failed=$((failed + 1))
        echo "DIFFERENCE: $document"
        diff <(printf '%s\n' "$xml") <(printf '%s\n' "$dom") | head -n 20 || true
    fi
done
echo "readers compared on ${#documents[@]} documents: $same identical, $intended intended differences, $failed unexplained"
[ "$failed" -eq 0 ]
