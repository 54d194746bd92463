#!/usr/bin/env bash
# Builds every benchmark of bench/ (optimised, RelWithDebInfo) and runs them one after another under Xvfb (or
# the current display), then prints one table of the figures: the import beside Assimp's, the demo's start-up
# load, the demo's frame (update and render, median and 99th percentile), skinning, the mixer and the rest.
# Usage: bash tools/run-benchmarks.sh [FILTER]   (FILTER: a regular expression on the benchmark executables)
# The raw Google Benchmark results stay in $TARN_BUILD_DIR/bench-results/*.json. Timings depend on the load
# of the machine, which is printed first.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
build="${TARN_BUILD_DIR:-$root/build}"
filter="${1:-.}"

source tools/script_support.sh
bash tools/install-deps.sh
configure_build "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARN_BUILD_BENCH=ON

benches=()
# The import benchmarks also come over the COLLADA DOM reader (NAME_dom), for the same table.
for source in bench/*.cpp; do
    name="$(basename "$source" .cpp)"
    for variant in "$name" "${name}_dom"; do
        if [[ "$variant" =~ $filter ]]; then
            benches+=("$variant")
        fi
    done
done
# A benchmark CMake left out (the Assimp comparison without Assimp) is skipped below.
targets=()
for name in "${benches[@]}"; do
    if grep -q "^$name:" <(cmake --build "$build" --target help 2> /dev/null | sed 's/^\.\.\. //; s/$/:/'); then
        targets+=("$name")
    fi
done
if [ ${#targets[@]} -eq 0 ]; then
    echo "no benchmark matches '$filter'" >&2
    exit 1
fi
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

ensure_display
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"

results="$build/bench-results"
mkdir -p "$results"
echo "load before the runs: $(uptime | sed 's/.*load average/load average/')"
for name in "${targets[@]}"; do
    echo "== $name"
    "$build/$name" --benchmark_out="$results/$name.json" --benchmark_out_format=json | tee "$results/$name.txt"
done
echo "load after the runs: $(uptime | sed 's/.*load average/load average/')"

python3 - "$results" "${targets[@]}" << 'EOF'
import json, sys

results, names = sys.argv[1], sys.argv[2:]
# Fields of every Google Benchmark run; anything else is a figure the benchmark reports itself.
standard = {"name", "family_index", "per_family_instance_index", "run_name", "run_type", "repetitions",
            "repetition_index", "threads", "iterations", "real_time", "cpu_time", "time_unit", "bytes_per_second",
            "label", "error_occurred", "error_message", "aggregate_name", "aggregate_unit"}
print("\n| benchmark | time | figures |")
print("|---|---|---|")
for name in names:
    try:
        with open(f"{results}/{name}.json") as f:
            data = json.load(f)
    except (OSError, ValueError):
        print(f"| {name} | (no results) | |")
        continue
    for run in data.get("benchmarks", []):
        if run.get("error_occurred"):
            print(f"| {run['name']} | skipped | {run.get('error_message', '')} |")
            continue
        time = f"{run['real_time']:.3f} {run['time_unit']}"
        figures = []
        for key, value in run.items():
            if key == "items_per_second":
                figures.append(f"{value / 1e6:.2f} M items/s")
            elif key not in standard and isinstance(value, (int, float)):
                figures.append(f"{key} {value:.4g}")
        print(f"| {run['name']} | {time} | {', '.join(figures)} |")

# The import comparison's ratios, as each reader's benchmark printed them.
rows = []
for name in ("import_vs_assimp_bench", "import_vs_assimp_bench_dom"):
    try:
        with open(f"{results}/{name}.txt") as f:
            lines = f.read().splitlines()
        reader = next(line.split(":")[1].strip() for line in lines if line.startswith("document reader:"))
        start = next(i for i, line in enumerate(lines) if line.startswith("document "))
    except (OSError, StopIteration):
        continue
    for line in lines[start + 1:]:
        cells = line.split()
        if len(cells) == 4:
            rows.append([cells[0], reader] + cells[1:])
if rows:
    print("\n| document | reader | tarn ms | assimp ms | tarn/assimp |")
    print("|---|---|---|---|---|")
    for row in rows:
        print("| " + " | ".join(row) + " |")
EOF
