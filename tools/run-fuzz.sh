#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UBSan) and runs each for SECONDS seconds (default
# 60), starting from the committed seed corpus in tests/fuzz/corpus/<target>/ and growing a working corpus in
# the build directory, which a later run continues from. Any crash, leak, timeout or sanitizer report fails the
# run; the reproducer is left in <build>/artifacts/. --campaign runs each target for 30 minutes instead, for a
# dedicated run; each target's executions and corpus size are printed as it ends.
# Usage: run-fuzz.sh [SECONDS | --campaign] [TARGET...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
seconds="${1:-60}"
if [ "$seconds" = "--campaign" ]; then
    seconds=1800
fi
shift || true
build="${TARN_FUZZ_BUILD_DIR:-$root/build-fuzz}"
# Wall-clock seconds one input may take before it counts as a hang; a machine shared with other work needs more
# (the first input also creates the GL window).
unit_timeout="${TARN_FUZZ_TIMEOUT:-10}"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(fuzz_png fuzz_tga fuzz_bmp fuzz_jpg)
    for source in tests/fuzz/fuzz_*.cpp; do
        targets+=("$(basename "$source" .cpp)")
    done
fi

source tools/script_support.sh
bash tools/install-deps.sh
CC=clang CXX=clang++ configure_build "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARN_FUZZ=ON
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

ensure_display
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
export ASAN_OPTIONS="detect_leaks=1:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:print_suppressions=0"

mkdir -p "$build/artifacts"
status=0
for target in "${targets[@]}"; do
    corpus="$build/corpus/$target"
    mkdir -p "$corpus"
    seeds="tests/fuzz/corpus/$target"
    dict=()
    if [ -f "tests/fuzz/$target.dict" ]; then
        dict=(-dict="tests/fuzz/$target.dict")
    fi
    echo "== $target for ${seconds}s"
    if ! "$build/$target" "$corpus" "$seeds" "${dict[@]}" -max_total_time="$seconds" -timeout="$unit_timeout" \
        -rss_limit_mb=4096 -max_len=65536 -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
        > "$build/$target.log" 2>&1; then
        echo "$target: FAILED (see $build/$target.log)"
        tail -n 40 "$build/$target.log"
        status=1
    else
        grep -E 'stat::number_of_executed_units|stat::new_units_added|stat::peak_rss_mb' "$build/$target.log" |
            tr '\n' ' '
        echo "corpus: $(ls "$corpus" | wc -l) inputs"
    fi
done
exit "$status"
