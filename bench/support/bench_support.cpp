// Shared benchmark set-up.
#include "bench/support/bench_support.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>

bool EnterSourceRoot()
{
    if (chdir(TARN_SOURCE_DIR) != 0)
    {
        // Reads the errno that chdir set, so no other call may come between them.
        std::perror(TARN_SOURCE_DIR);
        return false;
    }
    return true;
}

void RunBenchmarks(int* argc, char** argv)
{
    // Comes first because the flags it removes from argc and argv choose which benchmarks run.
    benchmark::Initialize(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
