#!/usr/bin/env bash
# The engine's own CPU work per demo frame, apart from the GL driver's: runs the demo's frames under valgrind's
# callgrind (build/frame-cpu, optimised build), collecting only inside RenderFrame, and prints the instructions
# per frame of each shared object (the engine is linked into frame-cpu itself) and their sum per group: the
# engine, the C and C++ runtime, the GL driver (Mesa, LLVM, X), the rest. Instruction counts do not depend on
# the machine's load, so two builds compare exactly; the time figure assumes one instruction per clock cycle,
# which overstates the time of most code on a modern processor.
# Usage: bash tools/measure-frame-cpu.sh [FRAMES]   (default 60; TARN_BUILD_DIR picks the build directory)
# The raw profile is $TARN_BUILD_DIR/frame-cpu.callgrind (callgrind_annotate reads it).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
build="${TARN_BUILD_DIR:-$root/build}"
frames="${1:-60}"

source tools/script_support.sh
bash tools/install-deps.sh
configure_build "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --target frame-cpu -j "$(nproc)" > /dev/null
ensure_display
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
# llvmpipe draws on the calling thread, so whatever rasterising happens inside the pass is counted with it.
export LP_NUM_THREADS=0

profile="$build/frame-cpu.callgrind"
valgrind --tool=callgrind --callgrind-out-file="$profile" --instr-atstart=no --collect-atstart=no \
    --toggle-collect='RenderFrame()' \
    "$build/frame-cpu" "$frames" > "$build/frame-cpu.log" 2>&1 || { cat "$build/frame-cpu.log"; exit 1; }

python3 - "$profile" "$frames" << 'PYEOF'
import collections, re, sys

path, frames = sys.argv[1], int(sys.argv[2])
def group(name):
    base = name.rsplit("/", 1)[-1]
    if base == "frame-cpu":
        return "engine"
    if re.match(r"lib(c|m|stdc\+\+|gcc_s|pthread)[.-]", base):
        return "C and C++ runtime"
    # ??? is code without an object: the shaders llvmpipe compiles at run time.
    if base == "???" or re.search(r"GL|gallium|dri|LLVM|glapi|drm|xcb|X11|Xext|Xfixes|Xxf86vm|expat|z\.so|zstd|ffi|edit|tinfo|sensors|elf|xml2|swrast", base):
        return "GL driver"
    return "other"

names = {}
functions = {}
function = None
self_cost = collections.Counter()
obj = "?"
callee = None
after_calls = False
for_engine = 0
with open(path) as f:
    for line in f:
        line = line.rstrip("\n")
        if line.startswith("ob="):
            m = re.match(r"ob=\((\d+)\)(?: (.*))?", line)
            if m:
                if m.group(2):
                    names[m.group(1)] = m.group(2)
                obj = names.get(m.group(1), m.group(1))
            else:
                obj = line[3:]
            continue
        if line.startswith("cob="):
            m = re.match(r"cob=\((\d+)\)(?: (.*))?", line)
            if m:
                if m.group(2):
                    names[m.group(1)] = m.group(2)
                callee = names.get(m.group(1), m.group(1))
            continue
        if line.startswith("fn=") or line.startswith("cfn="):
            # Callers and callees share one table of compressed names.
            m = re.match(r"c?fn=\((\d+)\)(?: (.*))?", line)
            if m:
                if m.group(2):
                    functions[m.group(1)] = m.group(2)
                if line.startswith("fn="):
                    function = functions.get(m.group(1), m.group(1))
            continue
        if line.startswith("calls="):
            after_calls = True
            continue
        if line and (line[0].isdigit() or line[0] in "+-*"):
            if after_calls:
                # The inclusive cost of a call, not the function's own; a call from the engine into the C and
                # C++ runtime (memcpy, malloc, sin) is work done for the engine.
                after_calls = False
                fields = line.split()
                # (below main) holds the whole program, start-up code included.
                if (group(obj) == "engine" and function != "(below main)" and callee
                        and group(callee) == "C and C++ runtime" and len(fields) >= 2):
                    for_engine += int(fields[1])
                callee = None
                continue
            fields = line.split()
            if len(fields) >= 2:
                self_cost[obj] += int(fields[1])

mhz = 0.0
try:
    with open("/proc/cpuinfo") as f:
        mhz = max(float(l.split(":")[1]) for l in f if l.startswith("cpu MHz"))
except (OSError, ValueError):
    pass

total = sum(self_cost.values())
print(f"RenderFrame, {frames} frames: {total / frames:,.0f} instructions per frame")
print("\n| object | instructions per frame | share |")
print("|---|---|---|")
for name, cost in self_cost.most_common(12):
    print(f"| {name.rsplit('/', 1)[-1]} | {cost / frames:,.0f} | {100.0 * cost / total:.1f}% |")
groups = collections.Counter()
for name, cost in self_cost.items():
    groups[group(name)] += cost
def at_one_per_cycle(cost):
    return f"{cost / frames / mhz / 1000.0:.3f} ms" if mhz else "?"

print("\n| group | instructions per frame | share | time at 1 instruction per cycle |")
print("|---|---|---|---|")
for name, cost in groups.most_common():
    print(f"| {name} | {cost / frames:,.0f} | {100.0 * cost / total:.1f}% | {at_one_per_cycle(cost)} |")
engine = groups["engine"] + for_engine
print(f"| engine with the runtime calls it makes | {engine / frames:,.0f} | {100.0 * engine / total:.1f}% "
      f"| {at_one_per_cycle(engine)} |")
PYEOF
