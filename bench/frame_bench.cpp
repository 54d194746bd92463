// CPU time per frame of the demo scene, split into the update (the scene's Tick) and the render (RenderFrame),
// as the scene's own stopwatches (updateTiming, renderTiming) measure them, in microseconds. The demo is started
// as the program starts it (StartDemo) and 600 frames run through the real main loop (pacing, input, the demo's
// frame step, render, swap); each frame's two readings are collected and summarised as median and 99th
// percentile (and the 90th). Needs a display (Xvfb with Mesa's llvmpipe gives the software figures).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/demo.h"
#include "app/engine.h"
#include "bench/support/bench_support.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "scene/scene_globals.h"

namespace
{

constexpr int kFrames = 600;

// The main loop's application without the demo's configuration file and audio hookup: it never stops.
class BENCH_APP : public MAINCLASS
{
public:
    int Init() override { return 0; }
    int Update() override { return 0; }
    void Reserved() override {}
};

double Percentile(std::vector<int> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[size_t(p * double(values.size() - 1) + 0.5)];
}

int LatestSample(const STOPWATCH& stopwatch)
{
    return stopwatch.samples[stopwatch.current];
}

void BM_DemoFrame(benchmark::State& state)
{
    static BENCH_APP app;
    if (!g_App)
    {
        if (!InitPlatform())
        {
            fprintf(stderr, "frame_bench: %s\n", g_Window->failure);
            exit(1);
        }
        g_App = &app;
        g_Quit = false;
        g_Paused = false;
        StartDemo();
    }
    if (!g_Scene)
    {
        state.SkipWithError("StartDemo built no demo scene");
        return;
    }
    std::vector<int> updates;
    std::vector<int> renders;
    std::vector<int> totals;
    for (auto _ : state)
    {
        if (!RunFrame())
        {
            state.SkipWithError("the main loop stopped");
            break;
        }
        const int update = LatestSample(g_Scene->updateTiming);
        const int render = LatestSample(g_Scene->renderTiming);
        updates.push_back(update);
        renders.push_back(render);
        totals.push_back(update + render);
        state.SetIterationTime(double(update + render) * 1e-6);
    }
    if (updates.empty())
    {
        return;
    }
    // The 90th percentile beside the 99th tells a slow tail from a few stalls (of a loaded machine's scheduler).
    state.counters["update_median_us"] = Percentile(updates, 0.5);
    state.counters["update_p90_us"] = Percentile(updates, 0.9);
    state.counters["update_p99_us"] = Percentile(updates, 0.99);
    state.counters["render_median_us"] = Percentile(renders, 0.5);
    state.counters["render_p90_us"] = Percentile(renders, 0.9);
    state.counters["render_p99_us"] = Percentile(renders, 0.99);
    state.counters["frame_median_us"] = Percentile(totals, 0.5);
    state.counters["frame_p90_us"] = Percentile(totals, 0.9);
    state.counters["frame_p99_us"] = Percentile(totals, 0.99);
}
BENCHMARK(BM_DemoFrame)->Iterations(kFrames)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The demo reads data/ and shaders/ relative to the working directory.
    if (!EnterSourceRoot())
    {
        return 1;
    }
    RunBenchmarks(&argc, argv);
    CloseDisplay();
    return 0;
}
