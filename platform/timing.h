// Frame pacing on a fixed 60 Hz schedule, and stopwatches that time stretches of code in microseconds.
// All counter arithmetic is unsigned 64-bit; divisions truncate.
#pragma once

#include <cstdint>

// Frame pacing state. Written by InitPlatform (start values) and ComputeFrameDelay; read only by the latter.
extern int g_TargetFps;          // frames per second of the schedule
extern uint64_t g_NextFrameTime; // counter value at which the next frame is due
extern int g_NoSleepCountdown;   // frames given no sleep since the last reset; see ComputeFrameDelayAt

// Milliseconds to sleep before starting this frame (0 = start at once), from the platform counter. A target
// rate of 0 or less has no schedule: 0 every time.
int ComputeFrameDelay();
// The same decision for a given counter reading and frequency, so the schedule can be tested without a clock.
int ComputeFrameDelayAt(uint64_t now, uint64_t frequency);

struct STOPWATCH
{
    uint64_t startTime;   // counter value when the current measurement started
    uint64_t frequency;   // counter ticks per second, read once at construction
    uint64_t accumulated; // ticks accumulated before startTime in the current measurement
    bool running;
    int maxMicros;   // largest reading since the last reset
    int minMicros;   // smallest reading since the last reset
    int* samples;    // ring of the last sampleCount readings in microseconds; -1 = not written yet
    int sampleCount; // at least 1: a smaller count asked of the constructor gets one slot
    int current;     // slot of the reading in progress

    explicit STOPWATCH(int sampleCount);
    // Uses the given frequency instead of the platform's, for tests that drive the counter themselves.
    STOPWATCH(int sampleCount, uint64_t frequency, uint64_t now);
    ~STOPWATCH();
    STOPWATCH(const STOPWATCH&) = delete;
    STOPWATCH& operator=(const STOPWATCH&) = delete;

    void Reset();
    void Start();
    void Stop();
    void ResetAt(uint64_t now);
    void StartAt(uint64_t now);
    void StopAt(uint64_t now);
};
