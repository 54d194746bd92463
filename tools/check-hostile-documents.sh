#!/usr/bin/env bash
# Loads each hostile document at its worst (tools/gen_hostile_documents.cpp), a directory and a fifo with tarn-info
# in both import modes (--engine-subset, the demo's, and the extended one) under /usr/bin/time -v, and prints
# one line per load: exit status (0 loaded, 1 refused;
# anything else is a failure), wall-clock and CPU (user + system) seconds, peak resident memory in MB, and what
# tarn-info said of it (its --summary counts every model's mesh, shared or not).
# Fails when a load exits with another status, takes 10 s of CPU or more (on a shared machine the wall clock also
# counts other programs' turns), or needs 1 GB or more.
# Usage: bash tools/check-hostile-documents.sh   (TARN_BUILD_DIR, default build/)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
build="${TARN_BUILD_DIR:-$root/build}"

source tools/script_support.sh
configure_build "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j 2 --target tarn-info gen-hostile-documents > /dev/null
ensure_display
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"

work="$(mktemp -d /tmp/tarn-hostile.XXXXXX)"
trap 'rm -rf "$work"' EXIT
"$build/gen-hostile-documents" "$work" > /dev/null
mkdir "$work/directory.dae"
mkfifo "$work/fifo.dae"

status=0
printf '%-34s %-9s %4s %8s %8s %6s  %s\n' document mode exit seconds cpu MB "tarn-info"
for document in "$work"/*.dae; do
    for mode in subset extended; do
        flags=(--summary)
        [ "$mode" = subset ] && flags+=(--engine-subset)
        set +e
        /usr/bin/time -v -o "$work/time.txt" "$build/tarn-info" "${flags[@]}" "$document" > "$work/out.txt" 2>&1
        code=$?
        set -e
        seconds="$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, t, ":"); s = 0;
                   for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s}' "$work/time.txt")"
        cpu="$(awk -F': ' '/User time|System time/ {s += $2} END {printf "%.2f", s}' "$work/time.txt")"
        kb="$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")"
        mb=$((kb / 1024))
        printf '%-34s %-9s %4s %8s %8s %6s  %s\n' "$(basename "$document")" "$mode" "$code" "$seconds" "$cpu" "$mb" \
            "$(head -c 110 "$work/out.txt" | head -n 1)"
        if [ "$code" -gt 1 ] || [ "$mb" -ge 1024 ] || awk -v s="$cpu" 'BEGIN {exit !(s >= 10)}'; then
            status=1
        fi
    done
done
exit "$status"
