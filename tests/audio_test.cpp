// The mixer on synthetic sounds (interpolation, end of a sound, loop wrap, saturation, partial buffers) and the
// SDL audio device under the dummy driver (callback, silence, detaching).
#include <gtest/gtest.h>

#include <SDL.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "hal/audio.h"
#include "hal/mixer.h"

namespace
{
// A stereo stream of whole frames plus optional trailing bytes, with typed access to its samples.
struct Stream
{
    std::vector<uint8_t> bytes;

    explicit Stream(size_t length, uint8_t fill = 0) : bytes(length, fill) {}
    int16_t Get(int frame, int channel) const
    {
        return int16_t(uint16_t(bytes[frame * 4 + channel * 2] | (bytes[frame * 4 + channel * 2 + 1] << 8)));
    }
    void Set(int frame, int channel, int16_t value)
    {
        bytes[frame * 4 + channel * 2] = uint8_t(uint16_t(value) & 0xFF);
        bytes[frame * 4 + channel * 2 + 1] = uint8_t(uint16_t(value) >> 8);
    }
    int Mix(MIXER& mixer) { return mixer.Mix(bytes.data(), int(bytes.size())); }
};

void Play(VOICE& voice, const SAMPLE* sample, float position = 0.0f, float step = 1.0f, float volume = 1.0f)
{
    voice.sample = sample;
    voice.position = position;
    voice.step = step;
    voice.volume = volume;
    voice.flags = kVoicePlaying;
}

// The cubic through p1..p2 in its expanded form, in double: an independent statement of the curve.
double CatmullRom(double p0, double p1, double p2, double p3, double t)
{
    return p1 + 0.5 * (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) / 2 * t * t +
           (3 * p1 - 3 * p2 + p3 - p0) / 2 * t * t * t;
}

// Distinct, irregular frame values so that a wrong neighbour shows.
std::vector<int16_t> Ramp(int frames)
{
    std::vector<int16_t> data(frames);
    for (int i = 0; i < frames; ++i)
    {
        data[i] = int16_t((i * 7919) % 2003 * 10 - 10000);
    }
    return data;
}
} // namespace

TEST(MixerTest, NoPlayingVoiceLeavesTheBufferAlone)
{
    MIXER mixer;
    const std::vector<int16_t> data = Ramp(64);
    const SAMPLE sample(data.data(), 64);
    mixer.voices[3].sample = &sample; // set up but not playing
    Stream stream(4264, 0x5A);
    const Stream before = stream;
    EXPECT_EQ(stream.Mix(mixer), 0);
    EXPECT_EQ(stream.bytes, before.bytes);
    EXPECT_EQ(mixer.voices[3].position, 0.0f);
}

TEST(MixerTest, VoiceWithoutLoopPlaysEveryFrameOnceAndStopsWherePositionReachesTheEnd)
{
    constexpr int kFrames = 9;
    const std::vector<int16_t> data = Ramp(kFrames);
    const SAMPLE sample(data.data(), kFrames);
    MIXER mixer;
    Play(mixer.voices[5], &sample);
    Stream stream(16 * 4);
    for (int n = 0; n < 16; ++n)
    {
        stream.Set(n, 0, 100);
        stream.Set(n, 1, -100);
    }
    stream.Mix(mixer);

    // Output frame n is sound frame n + 1; the last one repeats, since its neighbours past the end do.
    for (int n = 0; n < 16; ++n)
    {
        const int expected = n < kFrames - 1 ? data[n + 1] : (n == kFrames - 1 ? data[kFrames - 1] : 0);
        EXPECT_EQ(stream.Get(n, 0), 100 + expected) << "frame " << n;
        EXPECT_EQ(stream.Get(n, 1), -100 + expected) << "frame " << n;
    }
    EXPECT_EQ(mixer.voices[5].flags & kVoicePlaying, 0u);
    EXPECT_EQ(mixer.voices[5].position, float(kFrames));
}

TEST(MixerTest, VoiceEndingWithTheBufferStopsInTheNextOneWithoutAddingAnything)
{
    constexpr int kFrames = 6;
    const std::vector<int16_t> data = Ramp(kFrames);
    const SAMPLE sample(data.data(), kFrames);
    MIXER mixer;
    Play(mixer.voices[0], &sample);
    Stream first(kFrames * 4);
    first.Mix(mixer);
    EXPECT_EQ(first.Get(kFrames - 1, 0), data[kFrames - 1]);
    EXPECT_EQ(mixer.voices[0].flags & kVoicePlaying, kVoicePlaying);

    Stream second(kFrames * 4);
    second.Mix(mixer);
    EXPECT_EQ(second.bytes, std::vector<uint8_t>(kFrames * 4, 0));
    EXPECT_EQ(mixer.voices[0].flags & kVoicePlaying, 0u);
}

TEST(MixerTest, FractionalPositionsFollowTheCubicAndStepScalesTheRate)
{
    const std::vector<int16_t> data = Ramp(40);
    const SAMPLE sample(data.data(), 40);
    MIXER mixer;
    Play(mixer.voices[0], &sample, 2.25f, 0.75f, 0.5f);
    Stream stream(8 * 4);
    stream.Mix(mixer);
    for (int n = 0; n < 8; ++n)
    {
        const double position = 2.25 + 0.75 * n;
        const int k = int(position);
        const double value = 0.5 * CatmullRom(data[k], data[k + 1], data[k + 2], data[k + 3], position - k);
        EXPECT_NEAR(stream.Get(n, 0), value, 1.0) << "frame " << n;
        EXPECT_EQ(stream.Get(n, 0), stream.Get(n, 1));
    }
    EXPECT_FLOAT_EQ(mixer.voices[0].position, 2.25f + 8 * 0.75f);
}

TEST(MixerTest, LoopRestartsAtExactlyLoopStartAndItsNeighboursWrap)
{
    const std::vector<int16_t> data = Ramp(256);
    const SAMPLE sample(data.data(), 256, 100, 200);
    MIXER mixer;
    VOICE& voice = mixer.voices[0];
    Play(voice, &sample, 100.0f, 1.5f);

    // 100 + 66 * 1.5 = 199 is the last position inside the loop; the next step overshoots to 200.5.
    Stream stream(67 * 4);
    stream.Mix(mixer);
    EXPECT_EQ(voice.position, 100.0f);
    EXPECT_EQ(voice.flags & kVoicePlaying, kVoicePlaying);
    EXPECT_EQ(stream.Get(66, 0), data[100]); // at 199 the next frame is the loop start

    // Reaching the end exactly also wraps; position 198.5 reads 198, 199, then 100, 101.
    Play(voice, &sample, 198.5f, 1.5f);
    Stream wrap(4);
    wrap.Mix(mixer);
    EXPECT_NEAR(wrap.Get(0, 0), CatmullRom(data[198], data[199], data[100], data[101], 0.5), 1.0);
    EXPECT_EQ(voice.position, 100.0f);
    Stream next(4);
    next.Mix(mixer);
    EXPECT_EQ(next.Get(0, 0), data[101]);
}

TEST(MixerTest, SumsSaturatePerChannelAndTruncateTowardZero)
{
    struct Case
    {
        int16_t left, right; // already in the stream
        int16_t frame;       // the sound's constant value
        float volume;
        int16_t expectedLeft, expectedRight;
    };
    const Case cases[] = {
        {32000, 0, 1000, 1.0f, 32767, 1000},
        {-32768, 10, -5, 1.0f, -32768, 5},
        {0, 3, 7, -0.1f, 0, 2}, // out = -0.7
        {-1, 1, 32767, -1.0f, -32768, -32766},
    };
    for (const Case& c : cases)
    {
        const std::vector<int16_t> data(8, c.frame);
        const SAMPLE sample(data.data(), 8);
        MIXER mixer;
        Play(mixer.voices[0], &sample, 0.0f, 1.0f, c.volume);
        Stream stream(4);
        stream.Set(0, 0, c.left);
        stream.Set(0, 1, c.right);
        stream.Mix(mixer);
        EXPECT_EQ(stream.Get(0, 0), c.expectedLeft) << c.left << " + " << c.frame << " * " << c.volume;
        EXPECT_EQ(stream.Get(0, 1), c.expectedRight) << c.right << " + " << c.frame << " * " << c.volume;
    }
}

TEST(MixerTest, EachVoiceSaturatesBeforeTheNextIsAdded)
{
    const std::vector<int16_t> high(8, 32767);
    const std::vector<int16_t> low(8, -32768);
    const SAMPLE loud(high.data(), 8);
    const SAMPLE negative(low.data(), 8);
    MIXER mixer;
    Play(mixer.voices[0], &loud, 0.0f, 1.0f, 2.0f);
    Play(mixer.voices[1], &negative);
    Stream stream(4);
    stream.Mix(mixer);
    // Clamping once at the end would give 65534 - 32768 = 32766.
    EXPECT_EQ(stream.Get(0, 0), -1);
    EXPECT_EQ(stream.Get(0, 1), -1);
}

TEST(MixerTest, TrailingPartialFrameIsLeftAlone)
{
    const std::vector<int16_t> data(2000, 1234);
    const SAMPLE sample(data.data(), 2000);
    MIXER mixer;
    Play(mixer.voices[0], &sample);
    Stream stream(4266, 0xAB);
    stream.Mix(mixer);
    EXPECT_EQ(stream.Get(1065, 0), int16_t(0xABAB) + 1234);
    EXPECT_EQ(stream.Get(1065, 1), int16_t(0xABAB) + 1234);
    EXPECT_EQ(stream.bytes[4264], 0xAB);
    EXPECT_EQ(stream.bytes[4265], 0xAB);
    EXPECT_EQ(mixer.voices[0].position, 1066.0f);
}

TEST(MixerTest, VoiceWithoutDataStaysPlayingAndAddsNothing)
{
    const SAMPLE empty(nullptr, 100);
    const std::vector<int16_t> data(100, 50);
    const SAMPLE sound(data.data(), 100);
    MIXER mixer;
    Play(mixer.voices[0], &empty, 3.0f);
    Play(mixer.voices[1], &sound);
    Stream stream(10 * 4);
    stream.Mix(mixer);
    EXPECT_EQ(mixer.voices[0].flags & kVoicePlaying, kVoicePlaying);
    EXPECT_EQ(mixer.voices[0].position, 3.0f);
    for (int n = 0; n < 10; ++n)
    {
        EXPECT_EQ(stream.Get(n, 0), 50); // only the second voice
    }
}

TEST(MixerTest, StartVoiceTakesTheFirstIdleVoiceUntilAllAreBusy)
{
    const std::vector<int16_t> data(10, 1);
    const SAMPLE sample(data.data(), 10);
    MIXER mixer;
    Play(mixer.voices[0], &sample, 4.0f);
    EXPECT_EQ(mixer.StartVoice(&sample, 2.0f, 0.5f), 1);
    EXPECT_EQ(mixer.voices[1].position, 0.0f);
    EXPECT_EQ(mixer.voices[1].step, 2.0f);
    EXPECT_EQ(mixer.voices[1].volume, 0.5f);
    for (int i = 2; i < kMixerVoices; ++i)
    {
        EXPECT_EQ(mixer.StartVoice(&sample, 1.0f, 1.0f), i);
    }
    EXPECT_EQ(mixer.StartVoice(&sample, 1.0f, 1.0f), -1);
    EXPECT_EQ(mixer.voices[0].position, 4.0f);
}

TEST(MixerTest, StartVoiceRefusesSoundsWhoseLoopLeavesTheirData)
{
    const std::vector<int16_t> data(100, 1000);
    struct CASE
    {
        const char* label;
        uint32_t loopStart;
        uint32_t loopEnd;
        bool starts;
    };
    const CASE cases[] = {
        {"loop ends past the data", 10, 101, false},      {"loop far past the data", 0, 1u << 30, false},
        {"loop starts after its end", 60, 40, false},     {"loop starts past the data", 200, 150, false},
        {"loop ends at the last frame", 10, 100, true},   {"no loop", 0, 0, true},
        {"no loop, equal bounds unused", 500, 500, true},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.label);
        const SAMPLE sample(data.data(), 100, c.loopStart, c.loopEnd);
        MIXER mixer;
        EXPECT_EQ(mixer.StartVoice(&sample, 1.0f, 1.0f), c.starts ? 0 : -1);
        EXPECT_EQ(mixer.voices[0].flags & kVoicePlaying, c.starts ? kVoicePlaying : 0u);
        if (!c.starts)
        {
            // Nothing plays, so nothing is read: the stream stays as it was.
            Stream stream(256 * 4);
            stream.Mix(mixer);
            EXPECT_EQ(stream.bytes, std::vector<uint8_t>(256 * 4, 0));
        }
    }
    MIXER mixer;
    EXPECT_EQ(mixer.StartVoice(nullptr, 1.0f, 1.0f), -1);
    EXPECT_EQ(mixer.voices[0].flags & kVoicePlaying, 0u);
}

namespace
{
// Stands in for the application: mixes through its own MIXER and records what the device hands it.
class RecordingCallback : public HAL::AUDIOOUTPUTCALLBACK
{
public:
    MIXER mixer;
    std::atomic<int> calls{0};
    std::atomic<bool> running{false};
    std::atomic<bool> silentOnEntry{true};
    std::atomic<int> length{0};
    std::atomic<int> firstLeft{0};

    int FillOutput(uint8_t* buffer, int bytes) override
    {
        running = true;
        for (int i = 0; i < bytes; ++i)
        {
            if (buffer[i] != 0)
            {
                silentOnEntry = false;
            }
        }
        length = bytes;
        mixer.Mix(buffer, bytes);
        firstLeft = int16_t(uint16_t(buffer[0] | (buffer[1] << 8)));
        // Stay a moment so that a detach racing with the callback would be caught running.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ++calls;
        running = false;
        return 0;
    }
};

bool WaitFor(const std::atomic<int>& counter, int atLeast)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (counter < atLeast && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return counter >= atLeast;
}
} // namespace

TEST(AudioDeviceTest, AttachedCallbackFillsSilentBuffersUntilDetached)
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    HAL::AUDIO_IPHONE device;
    ASSERT_NE(SDL_GetAudioStatus(), SDL_AUDIO_STOPPED) << SDL_GetError();
    EXPECT_EQ(device.format.rate, 32000);
    EXPECT_EQ(device.format.bufferFrames, 1066);
    EXPECT_EQ(device.format.channels, 2);
    EXPECT_EQ(device.formatCopy.rate, 32000);
    EXPECT_EQ(device.formatCopy.bufferFrames, 1066);

    RecordingCallback callback;
    const std::vector<int16_t> data(64, 1000);
    const SAMPLE loop(data.data(), 64, 0, 64);
    EXPECT_EQ(StartVoiceLocked(callback.mixer, &loop, 1.0f, 1.0f), 0);
    EXPECT_EQ(device.SetOutputCallback(&callback), 0);
    ASSERT_TRUE(WaitFor(callback.calls, 3));
    device.ClearOutputCallback();
    EXPECT_FALSE(callback.running);
    const int callsAtDetach = callback.calls;

    // Every buffer arrived silent although the previous one was left full of sound.
    EXPECT_TRUE(callback.silentOnEntry);
    EXPECT_EQ(callback.length, 1066 * 4);
    EXPECT_EQ(callback.firstLeft, 1000);

    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // about nine buffers
    EXPECT_EQ(callback.calls, callsAtDetach);
}
