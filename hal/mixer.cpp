// Mixing of the 24 voices. Single precision throughout; every voice saturates the stream on its own, so the
// order of the voices matters once the sum leaves the 16-bit range.
#include "hal/mixer.h"

#include <cstddef>

SAMPLE::SAMPLE(const int16_t* data, uint32_t length, uint32_t loopStart, uint32_t loopEnd)
    : length(length), loopStart(loopStart), loopEnd(loopEnd), data(data)
{
}

namespace
{
// Truncates toward zero and limits to the 16-bit range. Comparing before converting keeps out-of-range sums
// away from the undefined float-to-int conversion; the result equals clamp(truncate(sum)).
int16_t Saturate(float sum)
{
    if (sum >= 32767.0f)
    {
        return 32767;
    }
    if (sum <= -32768.0f)
    {
        return -32768;
    }
    return int16_t(sum);
}

// The stream is a byte buffer of little-endian samples, whatever the host's byte order.
float LoadSample(const uint8_t* at)
{
    return float(int16_t(uint16_t(at[0] | (at[1] << 8))));
}

void StoreSample(uint8_t* at, int16_t value)
{
    at[0] = uint8_t(uint16_t(value) & 0xFF);
    at[1] = uint8_t(uint16_t(value) >> 8);
}
} // namespace

void MixVoice(VOICE& voice, uint8_t* out, int frames)
{
    const SAMPLE& s = *voice.sample;
    if (s.data == nullptr)
    {
        return;
    }
    const bool loops = s.loopStart != s.loopEnd;
    // Without a loop the neighbours past the end repeat the last frame.
    const uint32_t wrapTo = loops ? s.loopStart : s.length - 1;
    const uint32_t wrapAt = loops ? s.loopEnd : s.length - 1;
    auto next = [wrapTo, wrapAt](uint32_t j) { return j + 1 >= wrapAt ? wrapTo : j + 1; };

    for (int n = 0; n < frames; ++n)
    {
        const uint32_t k = uint32_t(voice.position);
        if (k >= s.length)
        {
            voice.flags &= ~kVoicePlaying;
            return;
        }
        const float t = voice.position - float(k);
        const uint32_t i1 = next(k);
        const uint32_t i2 = next(i1);
        const uint32_t i3 = next(i2);
        const float p0 = s.data[k];
        const float p1 = s.data[i1];
        const float p2 = s.data[i2];
        const float p3 = s.data[i3];
        const float m = 0.5f * (p2 - p0);
        const float d = p1 - p2;
        const float a = d + m;
        const float b = d + a + 0.5f * (p3 - p1);
        const float c = a + b;
        const float value = p1 + t * (m + t * (t * b - c));
        const float contribution = value * voice.volume;

        uint8_t* frame = out + size_t(n) * 4;
        StoreSample(frame, Saturate(LoadSample(frame) + contribution));
        StoreSample(frame + 2, Saturate(LoadSample(frame + 2) + contribution));

        voice.position = voice.position + voice.step;
        if (loops && voice.position >= float(s.loopEnd))
        {
            voice.position = float(s.loopStart);
        }
    }
}

int MIXER::Mix(uint8_t* buffer, int length)
{
    const int frames = length / 4;
    for (VOICE& voice : voices)
    {
        if (voice.flags & kVoicePlaying)
        {
            MixVoice(voice, buffer, frames);
        }
    }
    return 0;
}

int MIXER::StartVoice(const SAMPLE* sample, float step, float volume)
{
    // The mix trusts the loop bounds on the audio thread: a loop that ends past the data, or starts after its
    // own end, would read beyond the frames, so such a sound never starts.
    if (sample == nullptr || (sample->loopStart != sample->loopEnd &&
                              (sample->loopStart > sample->loopEnd || sample->loopEnd > sample->length)))
    {
        return -1;
    }
    for (int i = 0; i < kMixerVoices; ++i)
    {
        VOICE& voice = voices[i];
        if (!(voice.flags & kVoicePlaying))
        {
            voice.sample = sample;
            voice.position = 0.0f;
            voice.step = step;
            voice.volume = volume;
            voice.flags = kVoicePlaying;
            return i;
        }
    }
    return -1;
}
