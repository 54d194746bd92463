#!/usr/bin/env bash
# Imports every COLLADA document the project has through both document readers, the engine's own (tarn-info-xml)
# and the COLLADA DOM (tarn-info-dom), in the default and in the extended import, and compares what
# `tarn-info --digest --both-modes` prints: model tree, names, node matrices, a checksum of every vertex, bind-pose,
# index, joint and animation-frame array, materials, textures, lights and what was left out; for a refused
# document, the check that refused it. The documents: the shipped ones (data/, tests/data/), the fuzz seed corpus,
# and every document the tests write, which the main ctest run keeps when TARN_FIXTURE_ARCHIVE names a directory
# (tools/run-tests.sh does so; run on its own, this script runs the import tests once to fill one). Each distinct
# text is imported once per reader.
# The two readers may differ only where the DOM departs from how the engine reads a document. Each such document
# is listed below by name, with what it must come to in each mode; it fails when it comes to anything else,
# or when the readers no longer differ on it. Any other difference fails.
# Usage: bash tools/compare-readers.sh [DOCUMENT...]   (only the documents named, when there are any; TARN_BUILD_DIR:
# a configured build, default build/; needs a display)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
build="${TARN_BUILD_DIR:-$root/build}"
work="$build/reader-comparison"
archive="${TARN_FIXTURE_ARCHIVE:-}"
# When the X server is slow to answer many loads at once, SDL tries its other video drivers, and Wayland's client
# library complains on standard error, which is part of what is compared, unless this names a usable directory.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# The documents on which the readers differ, each as "name|default|extended|why". Per mode, what every document
# of that name must come to (and the readers must differ on one of them at least):
#   same          the readers print the same;
#   dom-refuses   the DOM refuses the document, the engine's reader does not;
#   dom:PERL      the readers print the same, or the DOM, reading the document edited by the perl substitution
#                 PERL, prints exactly what the engine's reader prints for the document as it is;
#   xml:PERL      the same, the engine's reader reading the edited document.
# The test documents are named for the case they hold (tests/import_numbers_test.cpp and others).
# A float list the engine ends at TOKEN: the numbers from there on keep their zeros.
zeros_from() { echo "dom:s/\\Q$1\\E[^<]*/join(' ', map { 0 } split(' ', \$&))/e"; }
# An index list the engine ends at TOKEN.
cut_at() { echo "dom:s/\\s*\\Q$1\\E[^<]*//"; }
# A list the engine ends at the word x.
word_cut="dom:s/\\s+x(?=[\\s<])[^<]*//g"
decimal_points="dom:s/(\\d),(\\d)/\$1.\$2/g"
top_level_reference_removed="xml:s/(<visual_scene[^>]*>)\\s*<instance_node[^>]*\\/>/\$1/"
y_up="dom:s/<up_axis>[^<]*</<up_axis>Y_UP</"
uri_dropped="xml:s{<init_from>file:[^<]*</init_from>}{<init_from></init_from>}"
lists_cut_at_commas="dom:s{>([^<]*)<}{my \$t = \$1; \$t =~ s/(?<!\\S)\\S*,.*//s; \">\$t<\"}ge"
allowed=(
    "bad-float-1.dae|$(zeros_from 1.5x)|$(zeros_from 1.5x)|a float list with 1.5x in it: the DOM stores a number in its place and goes on; the engine ends the list there"
    "bad-float-2.dae|$(zeros_from oops)|$(zeros_from oops)|the same with a word"
    "bad-float-3.dae|$(zeros_from 0x10)|$(zeros_from 0x10)|the same with 0x10"
    "bad-float-4.dae|$(zeros_from 2..5)|$(zeros_from 2..5)|the same with 2..5"
    "bad-float-5.dae|$(zeros_from 1e)|$(zeros_from 1e)|the same with 1e after numbers the engine must read exactly (+1 -2 3e1 .5 -.5e-1)"
    "bad-float-6.dae|$(zeros_from 1,5)|$decimal_points|a decimal comma in a list without a decimal point: the DOM reads the digits before it and goes on; the engine's default import ends the list there, its extended import reads a decimal"
    "bad-float-7.dae|$(zeros_from 1,5)|$decimal_points|the same with three decimal commas"
    "bad-float-8.dae|$(zeros_from 1,5)|$(zeros_from 1,5)|a decimal comma in a list that also writes a point: both imports end the list there"
    "bad-float-9.dae|$(zeros_from 1,5,5)|$(zeros_from 1,5,5)|the same with two commas in one number"
    "bad-float-10.dae|$(zeros_from ,5)|$(zeros_from ,5)|the same with a number that starts with its comma"
    "bad-float-11.dae|$(zeros_from 1,)|$(zeros_from 1,)|the same with a number that ends with its comma"
    "polylist-word.dae|$word_cut|$word_cut|a polylist whose sizes or corners hold the word x: the DOM stores a number in its place and goes on; the engine ends the list there"
    "bad-index-4.dae|$(cut_at +2)|$(cut_at +2)|an index list with +2 in it: the DOM stores the number and goes on; the engine ends the list there"
    "bad-index-5.dae|$(cut_at 2x)|$(cut_at 2x)|the same with 2x"
    "bad-index-6.dae|$(cut_at 0.0)|$(cut_at 0.0)|the same with 0.0"
    "misplaced-instance-node.dae|$top_level_reference_removed|$top_level_reference_removed|an instance_node directly below the visual scene, where the COLLADA schema has no place for it: the DOM drops the element; the engine's reader must read the rest as the DOM does"
    "doubling.dae|$top_level_reference_removed|$top_level_reference_removed|the same"
    "zup_instance.dae|$top_level_reference_removed|$top_level_reference_removed|the same"
    "unknown-axis.dae|$y_up|$y_up|an up_axis text that is none of the three (W_UP, y_up, z_up): the DOM turns it into X_UP, which the default import refuses and the extended one turns; the engine keeps the previous axis, Y_UP in a fresh process"
    "unknown_up.dae|$y_up|$y_up|the same"
    "decimal_comma.dae|$lists_cut_at_commas|$decimal_points|numbers written with a decimal comma (0,5): the DOM reads the digits before the comma and goes on; the engine's default import ends each list at its first such number, its extended import reads decimals"
    "extended_decimal_comma.dae|$lists_cut_at_commas|$decimal_points|the fuzz seed of decimal_comma.dae, the same"
    "jpeg_texture.dae|$uri_dropped|$uri_dropped|an image named by a file URI with backslashes (file://maps\\..\\name): the DOM's URI parser yields no file name, so that material has no texture; the engine resolves the URI"
    "extended_jpeg_texture.dae|$uri_dropped|$uri_dropped|the fuzz seed of jpeg_texture.dae, the same"
    "deep.dae|dom-refuses|dom-refuses|nesting deeper than 256 levels: libxml2, under the DOM, refuses it; the engine reads up to 1024 levels"
    "deep-chain-with-siblings.dae|dom-refuses|dom-refuses|the same, for the import bounds test's chain of nodes 1000 deep"
)

if ! grep -q '^TARN_HAVE_DOM:INTERNAL=ON' "$build/CMakeCache.txt" 2> /dev/null; then
    echo "the build in $build has no COLLADA DOM reader: configure it with -DTARN_COLLADA_DOM=ON" >&2
    exit 1
fi
cmake --build "$build" -j "$(nproc)" --target tarn-info-xml tarn-info-dom > /dev/null
rm -rf "$work/printed"
mkdir -p "$work/printed"
documents=("$@")
if [ "${#documents[@]}" -eq 0 ]; then
    if [ -z "$archive" ]; then
        archive="$work/fixtures"
        rm -rf "$archive"
        echo "== writing the import tests' documents (run-tests.sh keeps them from its own run instead)"
        cmake --build "$build" -j "$(nproc)" --target tarn_tests > /dev/null
        TARN_FIXTURE_ARCHIVE="$archive" ctest --test-dir "$build" -j "$(nproc)" --timeout 600 \
            -R '^(Documents/)?(AnimationImport|Import[A-Za-z]*|SkinImport|TarnInfo|TarnInfoDocument)\.' \
            > "$work/ctest.log" || {
            cat "$work/ctest.log"
            exit 1
        }
    fi
    [ -d "$archive" ] || {
        echo "no fixture archive at $archive" >&2
        exit 1
    }
    # Every distinct text once.
    declare -A seen=()
    while IFS= read -r -d '' file; do
        sum="$(sha1sum < "$file")"
        if [ -z "${seen[$sum]:-}" ]; then
            seen[$sum]=1
            documents+=("$file")
        fi
    done < <(find data tests/data tests/fuzz/corpus/fuzz_collada "$archive" -type f \
        \( -iname '*.dae' -o -path '*fuzz_collada*' \) -print0 | sort -z)
fi

# What one reader prints for one document in both modes; a refusal as the name of the check, any other failing
# status as itself.
describe()
{
    local tool="$1" document="$2" status=0 output
    output="$(cd "$(dirname "$document")" && timeout 120 "$tool" --digest --both-modes "$(basename "$document")" 2>&1)" ||
        status=$?
    printf '%s\n' "$output" | sed 's/^tarn-info[^:]*: [^:]*: \([^:]*\).*/refused: \1/'
    if [ "$status" -gt 1 ]; then
        echo "status $status"
    fi
}
export -f describe

# Both readers over every document, as many at a time as there are cores: printed/N.xml and printed/N.dom.
for i in "${!documents[@]}"; do
    printf '%s\0%s\0' "$i" "${documents[$i]}"
done | xargs -0 -n 2 -P "$(nproc)" bash -c '
    describe "$0/tarn-info-xml" "$3" > "$1/$2.xml"
    describe "$0/tarn-info-dom" "$3" > "$1/$2.dom"' "$build" "$work/printed"

# One mode's part of a print-out.
section()
{
    awk -v mode="== $1 import" '/^== (default|extended) import$/ { inside = ($0 == mode); next } inside'
}

# Checks one mode of a listed document against its rule; prints what went wrong, if anything.
check_mode()
{
    local document="$1" mode="$2" rule="$3" xml dom edited
    xml="$(section "$mode" < "$4")"
    dom="$(section "$mode" < "$5")"
    case "$rule" in
    same)
        [ "$xml" == "$dom" ] || echo "the readers differ in the $mode import"
        ;;
    dom-refuses)
        if ! grep -q '^refused: ' <<< "$dom" || grep -q '^refused: ' <<< "$xml"; then
            echo "in the $mode import the DOM does not refuse it alone"
        fi
        echo "differs"
        ;;
    dom:* | xml:*)
        if [ "$xml" == "$dom" ]; then
            return
        fi
        echo "differs"
        edited="$work/edited/$(basename "$document")"
        rm -rf "$work/edited"
        mkdir -p "$work/edited"
        cp -r "$(dirname "$document")/." "$work/edited/"
        perl -0777 -pe "${rule#*:}" "$document" > "$edited"
        if cmp -s "$document" "$edited"; then
            echo "the edit ${rule#*:} changes nothing in it"
            return
        fi
        local tool="tarn-info-${rule%%:*}"
        local again
        again="$(describe "$build/$tool" "$edited" | section "$mode")"
        if [ "${rule%%:*}" == dom ] && [ "$again" != "$xml" ]; then
            echo "in the $mode import the DOM reading it edited by ${rule#*:} differs from the engine's reader:"
            diff <(printf '%s\n' "$xml") <(printf '%s\n' "$again") | head -n 20 || true
        elif [ "${rule%%:*}" == xml ] && [ "$again" != "$dom" ]; then
            echo "in the $mode import the engine's reader reading it edited by ${rule#*:} differs from the DOM:"
            diff <(printf '%s\n' "$again") <(printf '%s\n' "$dom") | head -n 20 || true
        fi
        ;;
    esac
}

same=0
intended=0
failed=0
declare -A listed=() # the listed names met, and whether the readers differ on any document of that name
for i in "${!documents[@]}"; do
    document="${documents[$i]}"
    name="$(basename "$document")"
    rule=""
    for entry in "${allowed[@]}"; do
        if [ "${entry%%|*}" == "$name" ]; then
            rule="$entry"
            break
        fi
    done
    if [ -z "$rule" ]; then
        if cmp -s "$work/printed/$i.xml" "$work/printed/$i.dom"; then
            same=$((same + 1))
            continue
        fi
        failed=$((failed + 1))
        echo "DIFFERENCE: $document"
        diff "$work/printed/$i.xml" "$work/printed/$i.dom" | head -n 20 || true
        continue
    fi
    IFS='|' read -r _ default_rule extended_rule reason <<< "$rule"
    problems="$(check_mode "$document" default "$default_rule" "$work/printed/$i.xml" "$work/printed/$i.dom")
$(check_mode "$document" extended "$extended_rule" "$work/printed/$i.xml" "$work/printed/$i.dom")"
    listed[$name]="${listed[$name]:-}"
    if grep -q '^differs$' <<< "$problems"; then
        listed[$name]=differs
    fi
    problems="$(grep -v '^differs$' <<< "$problems" | sed '/^$/d' || true)"
    if [ -n "$problems" ]; then
        failed=$((failed + 1))
        echo "LISTED DOCUMENT OTHERWISE: $document ($reason)"
        printf '%s\n' "$problems"
    else
        intended=$((intended + 1))
        echo "intended difference: $document: $reason"
    fi
done
# A listed name whose documents the readers all read alike is listed for nothing.
for name in "${!listed[@]}"; do
    if [ "${listed[$name]}" != differs ]; then
        failed=$((failed + 1))
        echo "LISTED DOCUMENT NO LONGER DIFFERS: $name"
    fi
done
echo "readers compared on ${#documents[@]} distinct documents in both imports: $same identical," \
    "$intended intended differences, $failed unexplained"
[ "$failed" -eq 0 ]
