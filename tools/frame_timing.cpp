// Measures the main loop's frame pacing: runs the real loop (window, input, pacing, swap) with an
// application that records when each frame's update starts, then prints the median and spread of the
// intervals. Usage: frame-timing [frames]   (default 300; needs a display or Xvfb)
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/engine.h"
#include "platform/platform.h"
#include "platform/window.h"

namespace
{
class RecordingApp : public MAINCLASS
{
public:
    std::vector<double> startsMs;
    size_t wanted = 300;

    int Init() override { return 0; }
    int Update() override
    {
        startsMs.push_back(double(SDL_GetPerformanceCounter()) * 1000.0 / double(SDL_GetPerformanceFrequency()));
        return startsMs.size() > wanted ? 1 : 0;
    }
    void Reserved() override {}
};

double Percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[size_t(p * double(values.size() - 1) + 0.5)];
}
} // namespace

int main(int argc, char** argv)
{
    RecordingApp app;
    if (argc > 1)
    {
        app.wanted = size_t(std::max(10, atoi(argv[1])));
    }
    if (!InitPlatform())
    {
        fprintf(stderr, "frame-timing: %s\n", g_Window->failure);
        return 2;
    }
    g_App = &app;
    InitEngine();
    SDL_ShowWindow(g_Window->window);
    while (!g_Quit && RunFrame())
    {
    }
    std::vector<double> intervals;
    for (size_t i = 1; i < app.startsMs.size(); ++i)
    {
        intervals.push_back(app.startsMs[i] - app.startsMs[i - 1]);
    }
    const double median = Percentile(intervals, 0.5);
    printf("frames: %zu intervals\n", intervals.size());
    printf("median: %.3f ms (schedule 16.667 ms)\n", median);
    printf("p5: %.3f ms  p95: %.3f ms  min: %.3f ms  max: %.3f ms\n", Percentile(intervals, 0.05),
           Percentile(intervals, 0.95), *std::min_element(intervals.begin(), intervals.end()),
           *std::max_element(intervals.begin(), intervals.end()));
    CloseDisplay();
    return (median > 15.667 && median < 17.667) ? 0 : 1;
}
