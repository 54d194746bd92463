// Runs the demo's frames for a CPU profile of the render pass: starts the demo as the program does, lets a few
// frames settle, then runs the real main loop (input, the demo's motion, Tick, RenderFrame, swap) for the given
// number of frames and prints how many it ran. tools/measure-frame-cpu.sh runs it under callgrind, collecting
// inside RenderFrame only, and splits the instructions between the engine's own code and the GL driver.
// Usage: frame-cpu [frames]   (default 60; needs a display or Xvfb)
#include <cstdio>
#include <cstdlib>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#endif

#include "app/demo.h"
#include "app/engine.h"
#include "platform/platform.h"
#include "scene/scene_globals.h"

namespace
{
// The main loop's application without the demo's configuration file and audio hookup: it never stops.
class PROFILE_APP : public MAINCLASS
{
public:
    int Init() override { return 0; }
    int Update() override { return 0; }
    void Reserved() override {}
};

constexpr int kSettleFrames = 5; // the first frames upload and compile on first use
} // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::atoi(argv[1]) : 60;
    if (frames < 1)
    {
        std::fprintf(stderr, "usage: frame-cpu [frames]\n");
        return 2;
    }
    static PROFILE_APP app;
    InitPlatform();
    g_App = &app;
    g_Quit = false;
    g_Paused = false;
    StartDemo();
    if (!g_Scene)
    {
        std::fprintf(stderr, "frame-cpu: the demo built no scene\n");
        return 1;
    }
    for (int i = 0; i < kSettleFrames; ++i)
    {
        RunFrame();
    }
    // Under callgrind (started with --instr-atstart=no): start-up and the settling frames run uninstrumented and
    // uncounted; counting starts here. No effect outside valgrind.
    CALLGRIND_START_INSTRUMENTATION;
    int ran = 0;
    while (ran < frames && RunFrame())
    {
        ++ran;
    }
    std::printf("frames: %d\n", ran);
    return ran == frames ? 0 : 1;
}
