// Frame pacing and stopwatches over SDL's high-resolution counter.
#include "platform/timing.h"

#include <SDL.h>
#include <climits>
#include <cstdlib>

int g_TargetFps = 60;
uint64_t g_NextFrameTime = 0;
int g_NoSleepCountdown = 4;

int ComputeFrameDelay()
{
    const uint64_t frequency = SDL_GetPerformanceFrequency();
    const uint64_t now = SDL_GetPerformanceCounter();
    return ComputeFrameDelayAt(now, frequency);
}

int ComputeFrameDelayAt(uint64_t now, uint64_t frequency)
{
    // A rate of 0 or less, or a counter too slow to divide a second into that many frames, gives no schedule
    // to keep: the frame starts at once and the pacing state is left as it was.
    if (g_TargetFps <= 0 || frequency / uint64_t(g_TargetFps) == 0)
    {
        return 0;
    }
    const uint64_t period = frequency / uint64_t(g_TargetFps);
    g_NextFrameTime += period;
    if (now <= g_NextFrameTime)
    {
        const uint64_t ms = (g_NextFrameTime - now) * 1000 / frequency;
        if (ms > 0)
        {
            g_NoSleepCountdown = 4;
            return int(ms);
        }
        if (--g_NoSleepCountdown <= 0)
        {
            g_NoSleepCountdown = 4;
        }
        return 0;
    }
    // Late: drop the missed deadlines and aim at the first boundary after now, never catching up.
    g_NextFrameTime += ((now - g_NextFrameTime) / period + 1) * period;
    if (--g_NoSleepCountdown > 0)
    {
        return 0;
    }
    // Every fourth frame in a row without a sleep yields one millisecond to the rest of the system.
    g_NoSleepCountdown = 4;
    return 1;
}

STOPWATCH::STOPWATCH(int count) : STOPWATCH(count, SDL_GetPerformanceFrequency(), SDL_GetPerformanceCounter()) {}

STOPWATCH::STOPWATCH(int count, uint64_t ticksPerSecond, uint64_t now)
{
    frequency = ticksPerSecond;
    startTime = now;
    accumulated = 0;
    running = false;
    // The ring needs a slot to write each reading into: a count below 1 keeps one.
    sampleCount = count > 0 ? count : 1;
    samples = static_cast<int*>(malloc(sizeof(int) * size_t(sampleCount)));
    ResetAt(now);
}

STOPWATCH::~STOPWATCH()
{
    free(samples);
}

void STOPWATCH::Reset()
{
    ResetAt(SDL_GetPerformanceCounter());
}

void STOPWATCH::Start()
{
    if (!running)
    {
        StartAt(SDL_GetPerformanceCounter());
    }
}

void STOPWATCH::Stop()
{
    if (running)
    {
        StopAt(SDL_GetPerformanceCounter());
    }
}

void STOPWATCH::ResetAt(uint64_t now)
{
    for (int i = 0; i < sampleCount; ++i)
    {
        samples[i] = -1;
    }
    maxMicros = INT_MIN;
    minMicros = INT_MAX;
    current = 0;
    startTime = now;
    accumulated = 0;
}

void STOPWATCH::StartAt(uint64_t now)
{
    if (running)
    {
        return;
    }
    if (++current == sampleCount)
    {
        current = 0;
    }
    startTime = now;
    accumulated = 0;
    running = true;
}

void STOPWATCH::StopAt(uint64_t now)
{
    if (!running)
    {
        return;
    }
    const uint64_t elapsed = (now - startTime) + accumulated;
    const int micros = int(elapsed * 1000000 / frequency);
    samples[current] = micros;
    if (micros < minMicros)
    {
        minMicros = micros;
    }
    if (micros > maxMicros)
    {
        maxMicros = micros;
    }
    accumulated += now - startTime;
    startTime = now;
    running = false;
}
