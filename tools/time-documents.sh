#!/usr/bin/env bash
# Times the engine's load of every COLLADA document under a directory beside Assimp's: builds the import
# comparison (optimised, RelWithDebInfo; needs libassimp-dev) and runs `import_vs_assimp_bench --documents`
# under Xvfb (or the current display). For each document it prints the medians of the default import, the
# extended import and Assimp's aiImportFile(path, 0), loaded in turn round after round, and each import's ratio
# to Assimp's, then where the extended load's time went (read, parse, build, upload).
# Usage: bash tools/time-documents.sh DIR [ROUNDS]   (default 15 rounds; the machine's load is printed first)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ $# -lt 1 ] || [ ! -d "$1" ]; then
    echo "usage: bash tools/time-documents.sh DIR [ROUNDS]" >&2
    exit 2
fi
directory="$(cd "$1" && pwd)"
rounds="${2:-15}"
cd "$root"
build="${TARN_BUILD_DIR:-$root/build}"

source tools/script_support.sh
configure_build "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARN_BUILD_BENCH=ON
if ! cmake --build "$build" -j 2 --target import_vs_assimp_bench; then
    echo "import_vs_assimp_bench did not build (Assimp, libassimp-dev, and Google Benchmark are needed)" >&2
    exit 1
fi
ensure_display
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
echo "load: $(uptime | sed 's/.*load average/load average/')"
"$build/import_vs_assimp_bench" --documents "$directory" --rounds "$rounds"
