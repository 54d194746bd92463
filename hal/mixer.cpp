// Mixing of the 24 voices. Single precision throughout; every voice saturates the stream on its own, so the
// order of the voices matters once the sum leaves the 16-bit range. The work per voice and frame is kept to the
// interpolation itself: what depends only on the voice is worked out once per buffer, and on x86-64 four frames
// or four voices share each operation.
#include "hal/mixer.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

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
// What one voice's mixing reads from its sound, worked out once per buffer instead of once per frame.
struct VOICE_SHAPE
{
    const int16_t* data;
    uint32_t length;   // frames
    bool loops;        // loopStart != loopEnd
    uint32_t wrapTo;   // a neighbour index reaching wrapAt becomes wrapTo (the last frame without a loop)
    uint32_t wrapAt;   // loopEnd, or length - 1 without a loop
    float loopStart;   // frames, as the position takes it on a jump back
    float loopEnd;     // frames; a position reaching it jumps back (looping sounds only)
    float step;        // frames per output frame
    float volume;      // linear gain
    int32_t fastLimit; // below it a frame's three neighbours follow it without a wrap and lie inside the sound
};

VOICE_SHAPE ShapeOf(const VOICE& voice)
{
    const SAMPLE& s = *voice.sample;
    VOICE_SHAPE shape;
    shape.data = s.data;
    shape.length = s.length;
    shape.loops = s.loopStart != s.loopEnd;
    // Without a loop the neighbours past the end repeat the last frame.
    shape.wrapTo = shape.loops ? s.loopStart : s.length - 1;
    shape.wrapAt = shape.loops ? s.loopEnd : s.length - 1;
    shape.loopStart = float(s.loopStart);
    shape.loopEnd = float(s.loopEnd);
    shape.step = voice.step;
    shape.volume = voice.volume;
    const int64_t plain = int64_t(shape.wrapAt < s.length ? shape.wrapAt : s.length) - 3;
    shape.fastLimit = int32_t(plain < 0 ? 0 : plain > INT32_MAX ? INT32_MAX : plain);
    return shape;
}

// The cubic between p1 and p2 at t (0..1) through the four neighbours p0 .. p3, for one frame (float) or a register
// of frames (__m128, __m256), which round every step alike. Inlined: the eight-wide registers are built with AVX2
// where the caller is.
template <typename LANES>
inline __attribute__((always_inline)) void Interpolate(const LANES& p0, const LANES& p1, const LANES& p2,
                                                       const LANES& p3, const LANES& t, LANES* value)
{
    const LANES m = 0.5f * (p2 - p0);
    const LANES d = p1 - p2;
    const LANES a = d + m;
    const LANES b = d + a + 0.5f * (p3 - p1);
    const LANES c = a + b;
    *value = p1 + t * (m + t * (t * b - c));
}

// The contribution of the frame at position, or false when the position lies past the sound's end (the voice
// stops there). The position is meant to be at least 0; from -1 on it reads frame 0, as truncation does.
inline bool Contribution(const VOICE_SHAPE& shape, float position, float* contribution)
{
    if (!(position > -1.0f) || double(position) >= double(shape.length))
    {
        return false;
    }
    const uint32_t k = uint32_t(position);
    const float t = position - float(k);
    const uint32_t wrapTo = shape.wrapTo;
    const uint32_t wrapAt = shape.wrapAt;
    auto next = [wrapTo, wrapAt](uint32_t j) { return j + 1 >= wrapAt ? wrapTo : j + 1; };
    const uint32_t i1 = next(k);
    const uint32_t i2 = next(i1);
    const uint32_t i3 = next(i2);
    const float p0 = shape.data[k];
    const float p1 = shape.data[i1];
    const float p2 = shape.data[i2];
    const float p3 = shape.data[i3];
    float value;
    Interpolate(p0, p1, p2, p3, t, &value);
    *contribution = value * shape.volume;
    return true;
}

// The position after position, with the jump back of a looping sound.
inline float Advance(const VOICE_SHAPE& shape, float position)
{
    const float next = position + shape.step;
    return shape.loops && next >= shape.loopEnd ? shape.loopStart : next;
}

inline void AddToFrame(uint8_t* frame, float contribution)
{
    StoreSample(frame, Saturate(LoadSample(frame) + contribution));
    StoreSample(frame + 2, Saturate(LoadSample(frame + 2) + contribution));
}

#if defined(__SSE2__)
// Wide mixing, for x86-64 (every such processor has SSE2). Each buffer is mixed in blocks of frames, in three
// steps: the positions of every voice over the block, four voices per register so that their chains of float
// additions overlap; then, voice by voice in index order, the contributions of four frames at a time; then
// those added into the stream four frames at a time with the same per-voice saturation. Every float operation
// is the one the frame-by-frame formula does, in the same order, so the stream is the same bit for bit.
constexpr int kBlockFrames = 128;

// Positions of four voices, one per lane, a step further on; lanes that reach their loop end jump back.
inline __m128 AdvanceLanes(__m128 position, __m128 step, __m128 loopEnd, __m128 loopStart)
{
    const __m128 next = _mm_add_ps(position, step);
    const __m128 jump = _mm_cmpge_ps(next, loopEnd);
    if (_mm_movemask_ps(jump) == 0)
    {
        return next;
    }
    return _mm_or_ps(_mm_and_ps(jump, loopStart), _mm_andnot_ps(jump, next));
}

// Four frames' positions of four voices from *position, which moves on four steps; the voices' rows of positions
// lie rowFloats apart from out.
inline void FourPositions(__m128* position, __m128 step, __m128 loopEnd, __m128 loopStart, float* out, int rowFloats)
{
    __m128 r0 = *position;
    __m128 r1 = AdvanceLanes(r0, step, loopEnd, loopStart);
    __m128 r2 = AdvanceLanes(r1, step, loopEnd, loopStart);
    __m128 r3 = AdvanceLanes(r2, step, loopEnd, loopStart);
    *position = AdvanceLanes(r3, step, loopEnd, loopStart);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    _mm_store_ps(out, r0);
    _mm_store_ps(out + rowFloats, r1);
    _mm_store_ps(out + 2 * rowFloats, r2);
    _mm_store_ps(out + 3 * rowFloats, r3);
}

// Writes the positions of frames 0 .. frames (one more than the block, the position the block ends on) of up to
// eight voices into positions[voice][frame] (eight rows, whatever the number of voices). The voices go four to a
// register in two registers, whose chains of additions are independent and so overlap.
constexpr int kPositionGroups = 2;
static_assert(kMixerVoices % (4 * kPositionGroups) == 0, "BlockPositions writes whole groups of rows");

void BlockPositions(const VOICE_SHAPE* shapes, const float* starts, int voices, int frames,
                    float (*positions)[kBlockFrames + 4])
{
    __m128 position[kPositionGroups], step[kPositionGroups], loopEnd[kPositionGroups], loopStart[kPositionGroups];
    for (int g = 0; g < kPositionGroups; ++g)
    {
        alignas(16) float lanes[4][4];
        for (int lane = 0; lane < 4; ++lane)
        {
            const int voice = g * 4 + lane;
            const bool used = voice < voices;
            lanes[0][lane] = used ? starts[voice] : 0.0f;
            lanes[1][lane] = used ? shapes[voice].step : 0.0f;
            // A sound without a loop compares against NaN, which no position reaches.
            lanes[2][lane] = used && shapes[voice].loops ? shapes[voice].loopEnd : std::nanf("");
            lanes[3][lane] = used ? shapes[voice].loopStart : 0.0f;
        }
        position[g] = _mm_load_ps(lanes[0]);
        step[g] = _mm_load_ps(lanes[1]);
        loopEnd[g] = _mm_load_ps(lanes[2]);
        loopStart[g] = _mm_load_ps(lanes[3]);
    }
    // Rows of voices past the last one are written too: they lie inside positions (whose rows are counted in
    // groups of eight) and are never read.
    for (int n = 0; n <= frames; n += 4)
    {
        FourPositions(&position[0], step[0], loopEnd[0], loopStart[0], &positions[0][n], kBlockFrames + 4);
        FourPositions(&position[1], step[1], loopEnd[1], loopStart[1], &positions[4][n], kBlockFrames + 4);
    }
}

// Contributions of the frames of one voice from its positions; returns the number of frames it plays in the
// block (fewer than frames when it ends inside it).
int BlockContributions(const VOICE_SHAPE& shape, const float* positions, int frames, float* contributions)
{
    const __m128 minusOne = _mm_set1_ps(-1.0f);
    const __m128i fastLimit = _mm_set1_epi32(shape.fastLimit);
    const __m128 volume = _mm_set1_ps(shape.volume);
    int n = 0;
    for (; n + 4 <= frames; n += 4)
    {
        const __m128 position = _mm_load_ps(positions + n);
        const __m128i k = _mm_cvttps_epi32(position);
        const __m128 plain =
            _mm_and_ps(_mm_cmpgt_ps(position, minusOne), _mm_castsi128_ps(_mm_cmplt_epi32(k, fastLimit)));
        if (_mm_movemask_ps(plain) != 0xF)
        {
            // Near a loop end or the sound's end: frame by frame.
            for (int f = n; f < n + 4; ++f)
            {
                if (!Contribution(shape, positions[f], &contributions[f]))
                {
                    return f;
                }
            }
            continue;
        }
        const __m128 t = _mm_sub_ps(position, _mm_cvtepi32_ps(k));
        alignas(16) int32_t index[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(index), k);
        // The four frames' neighbourhoods (p0 .. p3 each), turned into one register per neighbour.
        const __m128i q0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(shape.data + index[0]));
        const __m128i q1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(shape.data + index[1]));
        const __m128i q2 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(shape.data + index[2]));
        const __m128i q3 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(shape.data + index[3]));
        const __m128i a01 = _mm_unpacklo_epi16(q0, q1);
        const __m128i a23 = _mm_unpacklo_epi16(q2, q3);
        const __m128i taps01 = _mm_unpacklo_epi32(a01, a23);
        const __m128i taps23 = _mm_unpackhi_epi32(a01, a23);
        const __m128 p0 = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(taps01, taps01), 16));
        const __m128 p1 = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(taps01, taps01), 16));
        const __m128 p2 = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(taps23, taps23), 16));
        const __m128 p3 = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(taps23, taps23), 16));
        __m128 value;
        Interpolate(p0, p1, p2, p3, t, &value);
        _mm_store_ps(contributions + n, _mm_mul_ps(value, volume));
    }
    for (; n < frames; ++n)
    {
        if (!Contribution(shape, positions[n], &contributions[n]))
        {
            return n;
        }
    }
    return frames;
}

// left := clamp(truncate(left + contribution)), the same for right, over frames stereo frames.
void AddBlock(uint8_t* out, const float* contributions, int frames)
{
    const __m128 low = _mm_set1_ps(-32768.0f);
    const __m128 high = _mm_set1_ps(32767.0f);
    int n = 0;
    for (; n + 4 <= frames; n += 4)
    {
        __m128i* at = reinterpret_cast<__m128i*>(out + size_t(n) * 4);
        const __m128i samples = _mm_loadu_si128(at);
        const __m128 contribution = _mm_load_ps(contributions + n);
        const __m128 first = _mm_add_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(samples, samples), 16)),
                                        _mm_unpacklo_ps(contribution, contribution));
        const __m128 second = _mm_add_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(samples, samples), 16)),
                                         _mm_unpackhi_ps(contribution, contribution));
        // Limiting before truncating gives the same as truncating and then limiting.
        const __m128i firstOut = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(first, low), high));
        const __m128i secondOut = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(second, low), high));
        _mm_storeu_si128(at, _mm_packs_epi32(firstOut, secondOut));
    }
    for (; n < frames; ++n)
    {
        AddToFrame(out + size_t(n) * 4, contributions[n]);
    }
}

// The same two steps eight frames at a time, for processors with AVX2 (checked at run time). Compiled without
// FMA, so every multiply and add rounds on its own exactly as in the four-wide steps.
__attribute__((target("avx2"))) inline __m256 Widen16(__m256i pairs)
{
    return _mm256_cvtepi32_ps(_mm256_srai_epi32(pairs, 16));
}

__attribute__((target("avx2"))) int BlockContributions8(const VOICE_SHAPE& shape, const float* positions, int frames,
                                                        float* contributions)
{
    const __m256 minusOne = _mm256_set1_ps(-1.0f);
    const __m256i fastLimit = _mm256_set1_epi32(shape.fastLimit);
    const __m256 volume = _mm256_set1_ps(shape.volume);
    int n = 0;
    for (; n + 8 <= frames; n += 8)
    {
        const __m256 position = _mm256_loadu_ps(positions + n); // rows are 16-byte aligned only
        const __m256i k = _mm256_cvttps_epi32(position);
        const __m256 plain = _mm256_and_ps(_mm256_cmp_ps(position, minusOne, _CMP_GT_OQ),
                                           _mm256_castsi256_ps(_mm256_cmpgt_epi32(fastLimit, k)));
        if (_mm256_movemask_ps(plain) != 0xFF)
        {
            // Near a loop end or the sound's end: frame by frame.
            for (int f = n; f < n + 8; ++f)
            {
                if (!Contribution(shape, positions[f], &contributions[f]))
                {
                    return f;
                }
            }
            continue;
        }
        const __m256 t = _mm256_sub_ps(position, _mm256_cvtepi32_ps(k));
        alignas(32) int32_t index[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(index), k);
        // Frames 0 to 3 in the low half and 4 to 7 in the high half, each half unpacked as the four-wide step
        // does.
        __m256i q[4];
        for (int i = 0; i < 4; ++i)
        {
            const __m128i low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(shape.data + index[i]));
            const __m128i high = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(shape.data + index[i + 4]));
            q[i] = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
        }
        const __m256i a01 = _mm256_unpacklo_epi16(q[0], q[1]);
        const __m256i a23 = _mm256_unpacklo_epi16(q[2], q[3]);
        const __m256i taps01 = _mm256_unpacklo_epi32(a01, a23);
        const __m256i taps23 = _mm256_unpackhi_epi32(a01, a23);
        const __m256 p0 = Widen16(_mm256_unpacklo_epi16(taps01, taps01));
        const __m256 p1 = Widen16(_mm256_unpackhi_epi16(taps01, taps01));
        const __m256 p2 = Widen16(_mm256_unpacklo_epi16(taps23, taps23));
        const __m256 p3 = Widen16(_mm256_unpackhi_epi16(taps23, taps23));
        __m256 value;
        Interpolate(p0, p1, p2, p3, t, &value);
        _mm256_store_ps(contributions + n, _mm256_mul_ps(value, volume));
    }
    return n + BlockContributions(shape, positions + n, frames - n, contributions + n);
}

__attribute__((target("avx2"))) void AddBlock8(uint8_t* out, const float* contributions, int frames)
{
    const __m256 low = _mm256_set1_ps(-32768.0f);
    const __m256 high = _mm256_set1_ps(32767.0f);
    int n = 0;
    for (; n + 8 <= frames; n += 8)
    {
        // Frames 0 to 3 in the low half and 4 to 7 in the high half: every unpack and pack stays in its half.
        __m256i* at = reinterpret_cast<__m256i*>(out + size_t(n) * 4);
        const __m256i samples = _mm256_loadu_si256(at);
        const __m256 contribution = _mm256_load_ps(contributions + n);
        const __m256 first = _mm256_add_ps(Widen16(_mm256_unpacklo_epi16(samples, samples)),
                                           _mm256_unpacklo_ps(contribution, contribution));
        const __m256 second = _mm256_add_ps(Widen16(_mm256_unpackhi_epi16(samples, samples)),
                                            _mm256_unpackhi_ps(contribution, contribution));
        const __m256i firstOut = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(first, low), high));
        const __m256i secondOut = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(second, low), high));
        _mm256_storeu_si256(at, _mm256_packs_epi32(firstOut, secondOut));
    }
    AddBlock(out + size_t(n) * 4, contributions + n, frames - n);
}

// The steps of a block: eight frames at a time where the processor has AVX2, four otherwise.
struct BLOCK_STEPS
{
    int (*contributions)(const VOICE_SHAPE&, const float*, int, float*);
    void (*add)(uint8_t*, const float*, int);
};

BLOCK_STEPS ChooseBlockSteps()
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
    {
        return {BlockContributions8, AddBlock8};
    }
    return {BlockContributions, AddBlock};
}

void MixWide(VOICE* voices, uint8_t* buffer, int frames)
{
    static const BLOCK_STEPS steps = ChooseBlockSteps();
    VOICE* playing[kMixerVoices];
    VOICE_SHAPE shapes[kMixerVoices];
    int count = 0;
    for (int v = 0; v < kMixerVoices; ++v)
    {
        // A playing voice without data adds nothing and stays as it is.
        if ((voices[v].flags & kVoicePlaying) && voices[v].sample->data != nullptr)
        {
            playing[count] = &voices[v];
            shapes[count] = ShapeOf(voices[v]);
            ++count;
        }
    }
    alignas(32) float positions[kMixerVoices][kBlockFrames + 4];
    alignas(32) float contributions[kBlockFrames];
    for (int start = 0; start < frames && count > 0; start += kBlockFrames)
    {
        const int blockFrames = frames - start < kBlockFrames ? frames - start : kBlockFrames;
        for (int first = 0; first < count; first += 4 * kPositionGroups)
        {
            float starts[4 * kPositionGroups];
            const int group = count - first < 4 * kPositionGroups ? count - first : 4 * kPositionGroups;
            for (int lane = 0; lane < group; ++lane)
            {
                starts[lane] = playing[first + lane]->position;
            }
            BlockPositions(shapes + first, starts, group, blockFrames, positions + first);
        }
        int stillPlaying = 0;
        for (int i = 0; i < count; ++i)
        {
            const int played = steps.contributions(shapes[i], positions[i], blockFrames, contributions);
            steps.add(buffer + size_t(start) * 4, contributions, played);
            VOICE& voice = *playing[i];
            voice.position = positions[i][played];
            if (played < blockFrames)
            {
                voice.flags &= ~kVoicePlaying;
                continue;
            }
            playing[stillPlaying] = playing[i];
            shapes[stillPlaying] = shapes[i];
            ++stillPlaying;
        }
        count = stillPlaying;
    }
}
#endif
} // namespace

void MixVoice(VOICE& voice, uint8_t* out, int frames)
{
    if (voice.sample->data == nullptr)
    {
        return;
    }
    const VOICE_SHAPE shape = ShapeOf(voice);
    float position = voice.position;
    for (int n = 0; n < frames; ++n)
    {
        float contribution;
        if (!Contribution(shape, position, &contribution))
        {
            voice.flags &= ~kVoicePlaying;
            break;
        }
        AddToFrame(out + size_t(n) * 4, contribution);
        position = Advance(shape, position);
    }
    voice.position = position;
}

int MIXER::Mix(uint8_t* buffer, int length)
{
    const int frames = length / 4;
#if defined(__SSE2__)
    MixWide(voices, buffer, frames);
#else
    for (VOICE& voice : voices)
    {
        if (voice.flags & kVoicePlaying)
        {
            MixVoice(voice, buffer, frames);
        }
    }
#endif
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
