// Shared benchmark set-up.
#include "bench/support/bench_support.h"

#include <benchmark/benchmark.h>

#include <SDL.h>
#include <unistd.h>

#include <cstdio>

#include "platform/platform.h"
#include "platform/window.h"

void EnsureBenchWindow()
{
    if (g_Window)
    {
        return;
    }
    SDL_SetMainReady();
    SDL_Init(SDL_INIT_VIDEO);
    g_Window = new WINDOW;
}

bool EnterSourceRoot()
{
    if (chdir(TARN_SOURCE_DIR) != 0)
    {
        std::perror(TARN_SOURCE_DIR);
        return false;
    }
    return true;
}

void RunBenchmarks(int* argc, char** argv)
{
    benchmark::Initialize(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
