// The mixer on synthetic sounds (interpolation, end of a sound, loop wrap, saturation, partial buffers) and the
// SDL audio device under the dummy driver (callback, silence, detaching).
#include <gtest/gtest.h>

#include <SDL.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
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
// The mixing formula written frame by frame, as plainly as it reads: the yardstick for the engine's mixer,
// whose wide path reorders the work across voices and frames.
struct REFERENCE_VOICE
{
    const SAMPLE* sample;
    float position;
    float step;
    float volume;
    bool playing;
};

int16_t ReferenceAdd(int16_t sample, float out)
{
    const float sum = std::trunc(float(sample) + out);
    return int16_t(sum > 32767.0f ? 32767.0f : sum < -32768.0f ? -32768.0f : sum);
}

void ReferenceMix(std::vector<REFERENCE_VOICE>& voices, Stream* stream)
{
    const int frames = int(stream->bytes.size()) / 4;
    for (REFERENCE_VOICE& voice : voices)
    {
        const SAMPLE& s = *voice.sample;
        if (!voice.playing || s.data == nullptr)
        {
            continue;
        }
        const bool loops = s.loopStart != s.loopEnd;
        const uint32_t low = loops ? s.loopStart : s.length - 1;
        const uint32_t high = loops ? s.loopEnd : s.length - 1;
        for (int n = 0; n < frames; ++n)
        {
            const uint32_t k = uint32_t(voice.position);
            if (k >= s.length)
            {
                voice.playing = false;
                break;
            }
            const float t = voice.position - float(k);
            uint32_t i[4] = {k, 0, 0, 0};
            for (int j = 1; j < 4; ++j)
            {
                i[j] = i[j - 1] + 1 >= high ? low : i[j - 1] + 1;
            }
            const float p0 = s.data[i[0]], p1 = s.data[i[1]], p2 = s.data[i[2]], p3 = s.data[i[3]];
            const float m = 0.5f * (p2 - p0);
            const float d = p1 - p2;
            const float a = d + m;
            const float b = d + a + 0.5f * (p3 - p1);
            const float c = a + b;
            const float out = (p1 + t * (m + t * (t * b - c))) * voice.volume;
            stream->Set(n, 0, ReferenceAdd(stream->Get(n, 0), out));
            stream->Set(n, 1, ReferenceAdd(stream->Get(n, 1), out));
            voice.position = voice.position + voice.step;
            if (loops && voice.position >= float(s.loopEnd))
            {
                voice.position = float(s.loopStart);
            }
        }
    }
}

uint32_t NextRandom(uint32_t* state)
{
    *state = *state * 1664525u + 1013904223u;
    return *state >> 8;
}

float RandomIn(uint32_t* state, float low, float high)
{
    return low + (high - low) * float(NextRandom(state)) / float(1u << 24);
}
} // namespace

// Many random mixes against the plain formula, compared byte for byte and in the voices' state after every
// buffer: sounds of 1 to 5000 frames with and without loops (some ending exactly at the sound's end), rates from
// a tenth to four frames per output frame, volumes that saturate, negative ones and large gains on quiet sounds,
// positions just before a loop end or the sound's end, streams that already hold loud samples, buffers of odd sizes and
// idle or data-less voices between the playing ones.
// The mixer tests below run once per path (portable, SSE2, AVX2, AVX-512): every path this processor runs must
// give the same bytes. A path the processor lacks is skipped.
class MixerPathTest : public ::testing::TestWithParam<MIXER_PATH>
{
protected:
    void SetUp() override
    {
        if (!SelectMixerPath(GetParam()))
        {
            GTEST_SKIP() << MixerPathName(GetParam()) << " is not available on this processor";
        }
    }
    void TearDown() override { SelectMixerPath(widest); }

private:
    const MIXER_PATH widest = SelectedMixerPath();
};

INSTANTIATE_TEST_SUITE_P(Paths, MixerPathTest, ::testing::Values(kMixerPortable, kMixerSse2, kMixerAvx2, kMixerAvx512),
                         [](const ::testing::TestParamInfo<MIXER_PATH>& info)
                         {
                             return info.param == kMixerAvx512 ? std::string("Avx512")
                                    : info.param == kMixerAvx2 ? std::string("Avx2")
                                    : info.param == kMixerSse2 ? std::string("Sse2")
                                                               : std::string("Portable");
                         });

TEST_P(MixerPathTest, MixesBitForBitLikeTheFrameByFrameFormula)
{
    uint32_t state = 2024u;
    std::vector<std::vector<int16_t>> sounds;
    std::vector<SAMPLE> samples;
    samples.reserve(40);
    for (int s = 0; s < 40; ++s)
    {
        const uint32_t length = s < 5 ? uint32_t(s + 1) : 1 + NextRandom(&state) % 5000;
        std::vector<int16_t> data(length);
        // Every fourth sound is quiet, to be played with a large gain: the output then shows differences in the
        // last bits of the interpolated value that the 16-bit stream would otherwise round away.
        const int range = s % 4 == 3 ? 101 : 65536;
        for (int16_t& value : data)
        {
            value = int16_t(int(NextRandom(&state) % uint32_t(range)) - range / 2);
        }
        sounds.push_back(std::move(data));
        uint32_t loopStart = 0, loopEnd = 0;
        if (s % 3 != 0 && length > 1)
        {
            loopStart = NextRandom(&state) % (length - 1);
            loopEnd = s % 3 == 1 ? length : loopStart + 1 + NextRandom(&state) % (length - loopStart);
        }
        samples.emplace_back(s % 17 == 16 ? nullptr : sounds.back().data(), length, loopStart, loopEnd);
    }

    for (int round = 0; round < 60; ++round)
    {
        MIXER mixer;
        std::vector<REFERENCE_VOICE> reference;
        for (int v = 0; v < kMixerVoices; ++v)
        {
            // Idle: one in five, and every round of three also the last 8 or 16 voices, so that the wide paths
            // mix one, two and three groups of eight.
            if (NextRandom(&state) % 5 == 0 || v >= kMixerVoices - 8 * (round % 3))
            {
                continue;
            }
            const SAMPLE* sample = &samples[NextRandom(&state) % samples.size()];
            const uint32_t edge = sample->loopStart != sample->loopEnd ? sample->loopEnd : sample->length;
            float position = RandomIn(&state, 0.0f, float(sample->length));
            if (NextRandom(&state) % 3 == 0)
            {
                position = float(edge) - RandomIn(&state, 0.0f, 4.0f); // just before the wrap or the end
                position = position < 0.0f ? 0.0f : position;
            }
            const float rates[] = {1.0f, 2.0f, 0.5f, RandomIn(&state, 0.1f, 4.0f)};
            const float step = rates[NextRandom(&state) % 4];
            const bool quiet = (sample - samples.data()) % 4 == 3;
            const float volume = quiet                         ? RandomIn(&state, 100.0f, 600.0f)
                                 : NextRandom(&state) % 4 == 0 ? RandomIn(&state, -3.0f, 3.0f)
                                                               : RandomIn(&state, 0, 0.5f);
            Play(mixer.voices[v], sample, position, step, volume);
            reference.push_back({sample, position, step, volume, true});
        }
        MIXER oneByOne = mixer; // the frame-by-frame path the wide one stands in for on other processors
        std::vector<VOICE*> engineVoices;
        for (VOICE& voice : mixer.voices)
        {
            if (voice.flags & kVoicePlaying)
            {
                engineVoices.push_back(&voice);
            }
        }
        for (int buffer = 0; buffer < 4; ++buffer)
        {
            const size_t bytes = NextRandom(&state) % 3 == 0 ? 4266 : NextRandom(&state) % 1200;
            Stream engine(bytes);
            for (uint8_t& byte : engine.bytes)
            {
                byte = NextRandom(&state) % 4 == 0 ? uint8_t(NextRandom(&state)) : 0;
            }
            Stream expected = engine;
            Stream single = engine;
            engine.Mix(mixer);
            ReferenceMix(reference, &expected);
            for (VOICE& voice : oneByOne.voices)
            {
                if (voice.flags & kVoicePlaying)
                {
                    MixVoice(voice, single.bytes.data(), int(bytes / 4));
                }
            }
            ASSERT_EQ(engine.bytes, expected.bytes) << "round " << round << " buffer " << buffer;
            ASSERT_EQ(single.bytes, expected.bytes) << "round " << round << " buffer " << buffer;
            for (size_t v = 0; v < reference.size(); ++v)
            {
                ASSERT_EQ((engineVoices[v]->flags & kVoicePlaying) != 0, reference[v].playing)
                    << "round " << round << " voice " << v;
                ASSERT_EQ(engineVoices[v]->position, reference[v].position) << "round " << round << " voice " << v;
            }
        }
    }
}

// A step that takes the position out of the sound in one go, or out of the range of 32-bit frame numbers: the
// voice plays its first frame and then stops where the position went, or jumps back to its loop's start each frame.
// On a constant sound every interpolated frame is that constant.
TEST_P(MixerPathTest, StepsBeyondTheSoundStopOrWrapTheVoice)
{
    struct CASE
    {
        bool loops;
        float step;
        int framesPlayed;
        float position; // after the buffer
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const CASE cases[] = {
        {false, 150.0f, 1, 150.0f}, {false, 3e9f, 1, 3e9f}, {false, -3e9f, 1, -3e9f}, {false, 1e30f, 1, 1e30f},
        {false, inf, 1, inf},       {false, -inf, 1, -inf}, {false, nan, 1, nan},     {true, 3e9f, 70, 10.0f},
        {true, inf, 70, 10.0f},     {true, nan, 1, nan},
    };
    const std::vector<int16_t> data(100, 1000);
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "loops " << c.loops << " step " << c.step);
        const SAMPLE sample(data.data(), 100, c.loops ? 10 : 0, c.loops ? 100 : 0);
        MIXER mixer;
        Play(mixer.voices[3], &sample, 0.0f, c.step, 1.0f);
        Stream stream(70 * 4);
        stream.Mix(mixer);
        for (int n = 0; n < 70; ++n)
        {
            ASSERT_EQ(stream.Get(n, 0), n < c.framesPlayed ? 1000 : 0) << "frame " << n;
            ASSERT_EQ(stream.Get(n, 1), n < c.framesPlayed ? 1000 : 0) << "frame " << n;
        }
        EXPECT_EQ((mixer.voices[3].flags & kVoicePlaying) != 0, c.framesPlayed == 70);
        if (std::isnan(c.position))
        {
            EXPECT_TRUE(std::isnan(mixer.voices[3].position));
        }
        else
        {
            EXPECT_EQ(mixer.voices[3].position, c.position);
        }
    }
}

// Steps on either side of four frames, where sixteen frames' neighbours stop fitting in one reading of the sound,
// and voices that reach the sound's end, where such a reading would leave the data, against the frame-by-frame
// formula. The sound is allocated to its exact length, so a memory checker sees any read past it.
TEST_P(MixerPathTest, FramesFarApartOrNearTheEndMixLikeTheFrameByFrameFormula)
{
    struct CASE
    {
        float step;
        float start;
    };
    std::vector<CASE> cases;
    for (float step = 3.75f; step <= 4.5f; step += 1.0f / 32.0f)
    {
        for (float start : {0.0f, 0.25f, 0.5f, 0.875f})
        {
            cases.push_back({step, start});
        }
    }
    for (float start = 860.0f; start < 940.0f; start += 3.25f)
    {
        cases.push_back({1.0f, start});
        cases.push_back({0.5f, start});
    }
    uint32_t state = 7u;
    std::vector<int16_t> data(1000);
    for (int16_t& value : data)
    {
        value = int16_t(int(NextRandom(&state) % 65536u) - 32768);
    }
    const SAMPLE sample(data.data(), uint32_t(data.size()));
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "step " << c.step << " start " << c.start);
        MIXER mixer;
        Play(mixer.voices[0], &sample, c.start, c.step, 0.3f);
        VOICE single = mixer.voices[0];
        Stream engine(250 * 4);
        Stream expected(250 * 4);
        engine.Mix(mixer);
        MixVoice(single, expected.bytes.data(), 250);
        ASSERT_EQ(engine.bytes, expected.bytes);
        EXPECT_EQ(mixer.voices[0].position, single.position);
        EXPECT_EQ(mixer.voices[0].flags, single.flags);
    }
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
