// Frame pacing on the fixed schedule and stopwatch readings, driven by counter values the test controls.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "platform/timing.h"

namespace
{
constexpr uint64_t kFrequency = 6000000; // a multiple of 60: the period is exactly 100000 ticks
constexpr uint64_t kPeriod = kFrequency / 60;

class FramePacingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_TargetFps = 60;
        g_NextFrameTime = 0;
        g_NoSleepCountdown = 4;
    }
};
} // namespace

TEST_F(FramePacingTest, FirstCallAlignsToTheNextBoundaryWithoutSleeping)
{
    const uint64_t now = 123 * kPeriod + 4567;
    EXPECT_EQ(ComputeFrameDelayAt(now, kFrequency), 0);
    EXPECT_EQ(g_NextFrameTime, 124 * kPeriod);
    EXPECT_EQ(g_NoSleepCountdown, 3);
}

TEST_F(FramePacingTest, ShortFramesStartOnBoundariesAndSleepAboutOneSecondPerSecond)
{
    uint64_t now = 1000 * kPeriod + 10;
    ComputeFrameDelayAt(now, kFrequency);
    const uint64_t work = kPeriod / 5;
    uint64_t slept = 0;
    for (int frame = 0; frame < 60; ++frame)
    {
        now += work;
        const int ms = ComputeFrameDelayAt(now, kFrequency);
        ASSERT_GT(ms, 0);
        slept += uint64_t(ms);
        // The sleep is truncated to whole milliseconds: the frame starts within 1 ms before its deadline.
        now += uint64_t(ms) * kFrequency / 1000;
        ASSERT_LE(now, g_NextFrameTime);
        ASSERT_LT(g_NextFrameTime - now, kFrequency / 1000);
        ASSERT_EQ(g_NextFrameTime % kPeriod, 0u);
        now = g_NextFrameTime; // the sleep ended at the boundary
    }
    // 60 periods minus 60 work stretches of a fifth of a period: 800 ms, give or take the truncations.
    EXPECT_NEAR(double(slept), 800.0, 60.0);
}

TEST_F(FramePacingTest, LessThanOneMillisecondLeftStartsAtOnce)
{
    g_NextFrameTime = 10 * kPeriod;
    const uint64_t now = 11 * kPeriod - kFrequency / 2000; // half a millisecond before the deadline
    EXPECT_EQ(ComputeFrameDelayAt(now, kFrequency), 0);
    EXPECT_EQ(g_NoSleepCountdown, 3);
}

TEST_F(FramePacingTest, SlowFrameDropsMissedDeadlines)
{
    const uint64_t deadline = 50 * kPeriod;
    g_NextFrameTime = deadline - kPeriod; // the call for the frame starting at D adds one period
    EXPECT_EQ(ComputeFrameDelayAt(deadline, kFrequency), 0);
    const uint64_t late = deadline + kPeriod * 5 / 2;
    EXPECT_EQ(ComputeFrameDelayAt(late, kFrequency), 0);
    EXPECT_EQ(g_NextFrameTime, deadline + 3 * kPeriod);
    // That frame started at once; the call after it sleeps until D + 4 periods (to the millisecond).
    const int ms = ComputeFrameDelayAt(late, kFrequency);
    EXPECT_EQ(g_NextFrameTime, deadline + 4 * kPeriod);
    const uint64_t wake = late + uint64_t(ms) * kFrequency / 1000;
    EXPECT_LE(wake, deadline + 4 * kPeriod);
    EXPECT_GT(wake + kFrequency / 1000, deadline + 4 * kPeriod);
}

TEST_F(FramePacingTest, CountdownGivesOneMillisecondEveryFourthLateFrame)
{
    uint64_t now = 10 * kPeriod;
    g_NextFrameTime = 0;
    std::vector<int> results;
    for (int i = 0; i < 8; ++i)
    {
        results.push_back(ComputeFrameDelayAt(now, kFrequency));
        now = g_NextFrameTime + kPeriod + 1; // always late for the next deadline
    }
    EXPECT_EQ(results, (std::vector<int>{0, 0, 0, 1, 0, 0, 0, 1}));
}

TEST(StopwatchTest, ResetState)
{
    STOPWATCH watch(10, 10000000, 5);
    watch.StartAt(10);
    watch.StopAt(20);
    watch.ResetAt(100);
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ(watch.samples[i], -1);
    }
    EXPECT_EQ(watch.minMicros, INT_MAX);
    EXPECT_EQ(watch.maxMicros, INT_MIN);
    EXPECT_EQ(watch.current, 0);
}

TEST(StopwatchTest, ReadingsGoIntoTheRingFromSlotOne)
{
    STOPWATCH watch(10, 10000000, 0);
    watch.StopAt(5); // a Stop without a Start changes nothing
    EXPECT_EQ(watch.samples[0], -1);
    EXPECT_EQ(watch.current, 0);

    watch.StartAt(1000);
    watch.StartAt(9000); // ignored while running
    watch.StopAt(1000 + 15000);
    EXPECT_EQ(watch.current, 1);
    EXPECT_EQ(watch.samples[1], 1500); // 1.5 ms at 10 MHz
    EXPECT_EQ(watch.minMicros, 1500);
    EXPECT_EQ(watch.maxMicros, 1500);

    for (int i = 0; i < 9; ++i)
    {
        watch.StartAt(100000);
        watch.StopAt(100000 + 10 * uint64_t(i));
    }
    EXPECT_EQ(watch.current, 0); // the tenth start wrapped to slot 0
    EXPECT_EQ(watch.samples[0], 8);
    EXPECT_EQ(watch.minMicros, 0);
    EXPECT_EQ(watch.maxMicros, 1500);
}

TEST_F(FramePacingTest, TargetRateOfZeroOrLessHasNoScheduleAndNeverDivides)
{
    for (int fps : {0, -60})
    {
        SCOPED_TRACE(fps);
        g_TargetFps = fps;
        g_NextFrameTime = 7 * kPeriod;
        EXPECT_EQ(ComputeFrameDelayAt(123 * kPeriod, kFrequency), 0);
        EXPECT_EQ(ComputeFrameDelayAt(5 * kPeriod, kFrequency), 0);
        EXPECT_EQ(g_NextFrameTime, 7 * kPeriod);
    }
    // A counter slower than the rate gives a period of 0 ticks: no schedule either.
    g_TargetFps = 60;
    EXPECT_EQ(ComputeFrameDelayAt(1000, 30), 0);
    EXPECT_EQ(g_NextFrameTime, 7 * kPeriod);
}

TEST(StopwatchTest, SampleCountBelowOneKeepsOneSlot)
{
    for (int count : {0, -5})
    {
        SCOPED_TRACE(count);
        STOPWATCH watch(count, 10000000, 0);
        EXPECT_EQ(watch.sampleCount, 1);
        EXPECT_EQ(watch.samples[0], -1);
        for (int i = 0; i < 3; ++i)
        {
            watch.StartAt(1000);
            watch.StopAt(1000 + 10000 * uint64_t(i + 1));
            EXPECT_EQ(watch.current, 0);
            EXPECT_EQ(watch.samples[0], 1000 * (i + 1));
        }
        EXPECT_EQ(watch.minMicros, 1000);
        EXPECT_EQ(watch.maxMicros, 3000);
    }
}
