// Long-run memory of the demo's main loop: starts the demo as the program does, then runs the real loop (pacing,
// input, the demo's motion, Tick, RenderFrame, swap) for many frames under whatever video driver SDL uses, and
// prints the process's resident memory after the first frames and at checkpoints up to the last one. A loop that
// keeps nothing per frame ends where it started, within a few MB; the lowest and highest reading show the band the
// GL driver's own allocations move in (under the offscreen driver, readings alternate between two levels about
// 20 MB apart as Mesa's software rasteriser takes and returns memory), so a growth is told from a reading taken at
// the top of that band. tools/soak-demo.sh runs it under Xvfb and under SDL's offscreen driver side by side. The
// demo's own start-up refuses a driver that shows no window; this program runs the loop anyway, since the offscreen
// driver is exactly where the loop must stay flat too.
// Usage: demo-soak [frames]   (default 3600: a minute at 60 frames per second)
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "app/demo.h"
#include "app/engine.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "scene/scene_globals.h"

namespace
{
// The main loop's application without the demo's configuration file and audio hookup: it never stops by itself.
class SOAK_APP : public MAINCLASS
{
public:
    int Init() override { return 0; }
    int Update() override { return 0; }
    void Reserved() override {}
};

constexpr int kSettleFrames = 60; // the first frames compile shaders and upload on first use
constexpr int kCheckpoints = 6;   // resident memory is printed this many times over the run

// Resident set size of this process in MB, from /proc/self/statm (second field, in pages).
double ResidentMb()
{
    long pages = 0;
    long resident = 0;
    FILE* statm = fopen("/proc/self/statm", "r");
    if (statm)
    {
        if (fscanf(statm, "%ld %ld", &pages, &resident) != 2)
        {
            resident = 0;
        }
        fclose(statm);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Runs frames until `last` or until the loop stops; false when it stopped.
bool RunUntil(int* frame, int last)
{
    for (; *frame < last; ++*frame)
    {
        if (g_Quit || !RunFrame())
        {
            return false;
        }
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? atoi(argv[1]) : 3600;
    if (frames < kSettleFrames * 2)
    {
        fprintf(stderr, "usage: demo-soak [frames]   (at least %d)\n", kSettleFrames * 2);
        return 2;
    }
    static SOAK_APP app;
    if (!InitPlatform())
    {
        fprintf(stderr, "demo-soak: %s\n", g_Window->failure);
        return 1;
    }
    g_App = &app;
    g_Quit = false;
    g_Paused = false;
    StartDemo();
    SDL_ShowWindow(g_Window->window);
    int frame = 0;
    bool running = RunUntil(&frame, kSettleFrames);
    const double start = ResidentMb();
    double lowest = start;
    double highest = start;
    printf("driver %s: %d frames\n", SDL_GetCurrentVideoDriver(), frames);
    printf("frame %6d: %8.1f MB resident\n", frame, start);
    for (int k = 1; running && k <= kCheckpoints; ++k)
    {
        running = RunUntil(&frame, kSettleFrames + (frames - kSettleFrames) * k / kCheckpoints);
        const double now = ResidentMb();
        lowest = std::min(lowest, now);
        highest = std::max(highest, now);
        printf("frame %6d: %8.1f MB resident\n", frame, now);
        fflush(stdout);
    }
    const double end = ResidentMb();
    printf("start %.1f MB, end %.1f MB, growth %+.1f MB over %d frames; readings between %.1f and %.1f MB%s\n", start,
           end, end - start, frame - kSettleFrames, lowest, highest, running ? "" : " (the loop stopped early)");
    CloseDisplay();
    return running ? 0 : 1;
}
