// Mixing of the 24 voices. Single precision throughout; every voice saturates the stream on its own, so the
// order of the voices matters once the sum leaves the 16-bit range. The work per voice and frame is kept to the
// interpolation itself: what depends only on the voice is worked out once per buffer, and on x86-64 four, eight or
// sixteen frames or eight voices share each operation, on the widest path the processor runs unless another one
// was selected.
#include "hal/mixer.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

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
    uint32_t length;     // frames
    bool loops;          // loopStart != loopEnd
    uint32_t wrapTo;     // a neighbour index reaching wrapAt becomes wrapTo (the last frame without a loop)
    uint32_t wrapAt;     // loopEnd, or length - 1 without a loop
    float loopStart;     // frames, as the position takes it on a jump back
    float loopEnd;       // frames; a position reaching it jumps back (looping sounds only)
    float step;          // frames per output frame
    float volume;        // linear gain
    int32_t fastLimit;   // below it a frame's three neighbours follow it without a wrap and lie inside the sound
    int32_t windowLimit; // up to it the 64 frames from a frame on lie inside the sound (negative: never)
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
    const int64_t window = int64_t(s.length) - 64;
    shape.windowLimit = int32_t(window > INT32_MAX ? INT32_MAX : window);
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
// Wide mixing, for x86-64 (every such processor has SSE2). Each buffer is mixed in blocks of frames, in two steps:
// the positions of every voice over the block, several voices per register so that their chains of float additions
// overlap; then, voice by voice in index order, the contributions of four, eight or sixteen frames at a time, each
// added at once into the block's stream with the per-voice saturation. The block's stream is held as floats, a row
// per channel, from the block's start to its end: its samples are integers of the 16-bit range, which floats hold
// exactly. Every float operation is the one the frame-by-frame formula does, in the same order, so the stream is
// the same bit for bit (the file is compiled without contraction into fused multiply-adds).
constexpr int kBlockFrames = 256; // the positions of all 24 voices over a block, 26 KB, stay in the first-level cache
// A row of positions or of stream samples: the block, the position it ends on, and room for a step to read or
// write past the block's last frame.
constexpr int kRowFloats = kBlockFrames + 16;
static_assert(kMixerVoices % 8 == 0, "positions are worked out for whole groups of eight rows");

// The contributions of count frames from their positions, frame by frame, where a wide step cannot take them (near
// a loop end, the sound's end or outside the sound). The frames from the one where the voice stops up to width get
// 0, which leaves the stream as it is. Returns the number of frames played.
int FramesOneByOne(const VOICE_SHAPE& shape, const float* positions, int count, int width, float* contributions)
{
    int played = 0;
    while (played < count && Contribution(shape, positions[played], &contributions[played]))
    {
        ++played;
    }
    for (int f = played; f < width; ++f)
    {
        contributions[f] = 0.0f;
    }
    return played;
}

// The lanes of a register of positions for the voices first .. first + width - 1: where they start, their step,
// their loop end (NaN, which no position reaches, for a sound without a loop and for lanes past the last voice) and
// loop start.
struct POSITION_LANES
{
    alignas(32) float start[8];
    alignas(32) float step[8];
    alignas(32) float loopEnd[8];
    alignas(32) float loopStart[8];
};

void FillPositionLanes(const VOICE_SHAPE* shapes, const float* starts, int voices, int first, POSITION_LANES* lanes)
{
    for (int lane = 0; lane < 8; ++lane)
    {
        const int voice = first + lane;
        const bool used = voice < voices;
        lanes->start[lane] = used ? starts[voice] : 0.0f;
        lanes->step[lane] = used ? shapes[voice].step : 0.0f;
        lanes->loopEnd[lane] = used && shapes[voice].loops ? shapes[voice].loopEnd : std::nanf("");
        lanes->loopStart[lane] = used ? shapes[voice].loopStart : 0.0f;
    }
}

// The block's stream as floats, a row per channel, and back. LoadBlock returns whether every frame's left and
// right samples are the same (a stream that starts silent, as a device's does): the voices add the same to both,
// so they stay the same and only the left row needs the additions.
bool LoadBlock(const uint8_t* stream, int frames, float* left, float* right)
{
    __m128i differ = _mm_setzero_si128();
    int n = 0;
    for (; n + 4 <= frames; n += 4)
    {
        const __m128i samples = _mm_loadu_si128(reinterpret_cast<const __m128i*>(stream + size_t(n) * 4));
        // Left and right of frames 0 and 1, then of frames 2 and 3.
        const __m128 first = _mm_castsi128_ps(_mm_srai_epi32(_mm_unpacklo_epi16(samples, samples), 16));
        const __m128 second = _mm_castsi128_ps(_mm_srai_epi32(_mm_unpackhi_epi16(samples, samples), 16));
        const __m128 lefts = _mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 rights = _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1));
        differ = _mm_or_si128(differ, _mm_xor_si128(_mm_castps_si128(lefts), _mm_castps_si128(rights)));
        _mm_store_ps(left + n, _mm_cvtepi32_ps(_mm_castps_si128(lefts)));
        _mm_store_ps(right + n, _mm_cvtepi32_ps(_mm_castps_si128(rights)));
    }
    bool same = _mm_movemask_epi8(_mm_cmpeq_epi32(differ, _mm_setzero_si128())) == 0xFFFF;
    for (; n < frames; ++n)
    {
        left[n] = LoadSample(stream + size_t(n) * 4);
        right[n] = LoadSample(stream + size_t(n) * 4 + 2);
        same = same && left[n] == right[n];
    }
    return same;
}

void StoreBlock(const float* left, const float* right, int frames, uint8_t* stream)
{
    int n = 0;
    for (; n + 4 <= frames; n += 4)
    {
        const __m128i lefts = _mm_cvttps_epi32(_mm_load_ps(left + n));
        const __m128i rights = _mm_cvttps_epi32(_mm_load_ps(right + n));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(stream + size_t(n) * 4),
                         _mm_packs_epi32(_mm_unpacklo_epi32(lefts, rights), _mm_unpackhi_epi32(lefts, rights)));
    }
    for (; n < frames; ++n)
    {
        StoreSample(stream + size_t(n) * 4, int16_t(left[n]));
        StoreSample(stream + size_t(n) * 4 + 2, int16_t(right[n]));
    }
}

// All-ones lanes where 0 <= k < limit (limit >= 0). Compared as unsigned: a position of -1 or less, NaN or from
// 2^31 on truncates to a negative k, which no wide step may take as a frame.
inline __m128i Below(__m128i k, int32_t limit)
{
    const __m128i sign = _mm_set1_epi32(INT32_MIN);
    return _mm_cmpgt_epi32(_mm_set1_epi32(limit ^ INT32_MIN), _mm_xor_si128(k, sign));
}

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
// lie kRowFloats apart from out.
inline void FourPositions(__m128* position, __m128 step, __m128 loopEnd, __m128 loopStart, float* out)
{
    __m128 r0 = *position;
    __m128 r1 = AdvanceLanes(r0, step, loopEnd, loopStart);
    __m128 r2 = AdvanceLanes(r1, step, loopEnd, loopStart);
    __m128 r3 = AdvanceLanes(r2, step, loopEnd, loopStart);
    *position = AdvanceLanes(r3, step, loopEnd, loopStart);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    _mm_store_ps(out, r0);
    _mm_store_ps(out + kRowFloats, r1);
    _mm_store_ps(out + 2 * kRowFloats, r2);
    _mm_store_ps(out + 3 * kRowFloats, r3);
}

// Writes the positions of frames 0 .. frames (one more than the block: the position the block ends on) of every
// voice into positions[voice][frame], four voices to a register. Eight voices go through two registers at once,
// whose chains of additions are independent and so overlap. Rows past the last voice (up to a whole group of
// eight) are written too and never read.
void VoicePositions4(const VOICE_SHAPE* shapes, const float* starts, int voices, int frames,
                     float (*positions)[kRowFloats])
{
    for (int first = 0; first < voices; first += 8)
    {
        POSITION_LANES lanes;
        FillPositionLanes(shapes, starts, voices, first, &lanes);
        __m128 position[2], step[2], loopEnd[2], loopStart[2];
        for (int g = 0; g < 2; ++g)
        {
            position[g] = _mm_load_ps(lanes.start + 4 * g);
            step[g] = _mm_load_ps(lanes.step + 4 * g);
            loopEnd[g] = _mm_load_ps(lanes.loopEnd + 4 * g);
            loopStart[g] = _mm_load_ps(lanes.loopStart + 4 * g);
        }
        for (int n = 0; n <= frames; n += 4)
        {
            FourPositions(&position[0], step[0], loopEnd[0], loopStart[0], &positions[first][n]);
            FourPositions(&position[1], step[1], loopEnd[1], loopStart[1], &positions[first + 4][n]);
        }
    }
}

// sample := truncate(clamp(sample + contribution)) over four frames of a row. Limiting before truncating gives
// what truncating and then limiting gives.
inline void AddToRow(__m128 contribution, float* row)
{
    const __m128 sum = _mm_add_ps(_mm_load_ps(row), contribution);
    const __m128 limited = _mm_min_ps(_mm_max_ps(sum, _mm_set1_ps(-32768.0f)), _mm_set1_ps(32767.0f));
    _mm_store_ps(row, _mm_cvtepi32_ps(_mm_cvttps_epi32(limited)));
}

// The contributions of four frames from their positions, or false when one of them needs the frame-by-frame way.
inline bool Contributions4(const VOICE_SHAPE& shape, const float* positions, __m128* contribution)
{
    const __m128 position = _mm_load_ps(positions);
    const __m128i k = _mm_cvttps_epi32(position);
    if (_mm_movemask_ps(_mm_castsi128_ps(Below(k, shape.fastLimit))) != 0xF)
    {
        return false;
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
    *contribution = _mm_mul_ps(value, _mm_set1_ps(shape.volume));
    return true;
}

// Adds one voice over frames frames of the block's rows, four at a time; returns the number of frames it plays
// (fewer than frames when it ends inside the block). The last frames, fewer than four, take a whole step too: the
// positions past the block are the voice's next ones and its rows have room past the block, whose lanes are never
// stored (every device buffer ends a block that way, and frame by frame those few frames cost a sixth of a wide
// path's time). right is null when the channels are the same (LoadBlock).
int VoiceBlock4(const VOICE_SHAPE& shape, const float* positions, int frames, float* left, float* right)
{
    for (int n = 0; n < frames; n += 4)
    {
        const int count = frames - n < 4 ? frames - n : 4;
        int played = count;
        __m128 contribution;
        if (!Contributions4(shape, positions + n, &contribution))
        {
            alignas(16) float oneByOne[4];
            played = FramesOneByOne(shape, positions + n, count, 4, oneByOne);
            contribution = _mm_load_ps(oneByOne);
        }
        AddToRow(contribution, left + n);
        if (right != nullptr)
        {
            AddToRow(contribution, right + n);
        }
        if (played < count)
        {
            return n + played;
        }
    }
    return frames;
}

// The same steps eight frames or eight voices at a time, for processors with AVX2 (checked at run time).
__attribute__((target("avx2"))) inline __m256 AdvanceLanes8(__m256 position, __m256 step, __m256 loopEnd,
                                                            __m256 loopStart)
{
    const __m256 next = _mm256_add_ps(position, step);
    const __m256 jump = _mm256_cmp_ps(next, loopEnd, _CMP_GE_OQ);
    if (_mm256_testz_ps(jump, jump))
    {
        return next;
    }
    return _mm256_blendv_ps(next, loopStart, jump);
}

// Eight frames' positions of eight voices from *position, which moves on eight steps, transposed into the voices'
// rows from out.
__attribute__((target("avx2"))) inline void EightPositions(__m256* position, __m256 step, __m256 loopEnd,
                                                           __m256 loopStart, float* out)
{
    __m256 r[8];
    r[0] = *position;
    // Every loop here unrolled, so that the registers stay registers rather than arrays in memory.
#pragma GCC unroll 8
    for (int f = 1; f < 8; ++f)
    {
        r[f] = AdvanceLanes8(r[f - 1], step, loopEnd, loopStart);
    }
    *position = AdvanceLanes8(r[7], step, loopEnd, loopStart);
    __m256 pairs[8], quads[8];
#pragma GCC unroll 4
    for (int i = 0; i < 8; i += 2)
    {
        pairs[i] = _mm256_unpacklo_ps(r[i], r[i + 1]);
        pairs[i + 1] = _mm256_unpackhi_ps(r[i], r[i + 1]);
    }
#pragma GCC unroll 2
    for (int i = 0; i < 8; i += 4)
    {
        quads[i] = _mm256_shuffle_ps(pairs[i], pairs[i + 2], _MM_SHUFFLE(1, 0, 1, 0));
        quads[i + 1] = _mm256_shuffle_ps(pairs[i], pairs[i + 2], _MM_SHUFFLE(3, 2, 3, 2));
        quads[i + 2] = _mm256_shuffle_ps(pairs[i + 1], pairs[i + 3], _MM_SHUFFLE(1, 0, 1, 0));
        quads[i + 3] = _mm256_shuffle_ps(pairs[i + 1], pairs[i + 3], _MM_SHUFFLE(3, 2, 3, 2));
    }
#pragma GCC unroll 4
    for (int v = 0; v < 4; ++v)
    {
        _mm256_store_ps(out + v * kRowFloats, _mm256_permute2f128_ps(quads[v], quads[v + 4], 0x20));
        _mm256_store_ps(out + (v + 4) * kRowFloats, _mm256_permute2f128_ps(quads[v], quads[v + 4], 0x31));
    }
}

// VoicePositions4 with eight voices to a register, the groups of eight voices that hold a voice all at once.
template <int kGroups>
__attribute__((target("avx2"))) void GroupPositions8(const VOICE_SHAPE* shapes, const float* starts, int voices,
                                                     int frames, float (*positions)[kRowFloats])
{
    __m256 position[kGroups], step[kGroups], loopEnd[kGroups], loopStart[kGroups];
    for (int g = 0; g < kGroups; ++g)
    {
        POSITION_LANES lanes;
        FillPositionLanes(shapes, starts, voices, 8 * g, &lanes);
        position[g] = _mm256_load_ps(lanes.start);
        step[g] = _mm256_load_ps(lanes.step);
        loopEnd[g] = _mm256_load_ps(lanes.loopEnd);
        loopStart[g] = _mm256_load_ps(lanes.loopStart);
    }
    for (int n = 0; n <= frames; n += 8)
    {
#pragma GCC unroll 3
        for (int g = 0; g < kGroups; ++g)
        {
            EightPositions(&position[g], step[g], loopEnd[g], loopStart[g], &positions[8 * g][n]);
        }
    }
}

// A game mostly plays a few voices: only the groups of eight that hold one are worked out.
__attribute__((target("avx2"))) void VoicePositions8(const VOICE_SHAPE* shapes, const float* starts, int voices,
                                                     int frames, float (*positions)[kRowFloats])
{
    static_assert(kMixerVoices == 24, "the groups of eight below cover every voice");
    if (voices <= 8)
    {
        GroupPositions8<1>(shapes, starts, voices, frames, positions);
    }
    else if (voices <= 16)
    {
        GroupPositions8<2>(shapes, starts, voices, frames, positions);
    }
    else
    {
        GroupPositions8<3>(shapes, starts, voices, frames, positions);
    }
}

__attribute__((target("avx2"))) inline void AddToRow8(__m256 contribution, float* row)
{
    const __m256 sum = _mm256_add_ps(_mm256_load_ps(row), contribution);
    const __m256 limited = _mm256_min_ps(_mm256_max_ps(sum, _mm256_set1_ps(-32768.0f)), _mm256_set1_ps(32767.0f));
    _mm256_store_ps(row, _mm256_round_ps(limited, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
}

// The low and the high 16-bit sample of each 32-bit lane, as floats.
__attribute__((target("avx2"))) inline __m256 LowSamples8(__m256i pairs)
{
    return _mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_slli_epi32(pairs, 16), 16));
}

__attribute__((target("avx2"))) inline __m256 HighSamples8(__m256i pairs)
{
    return _mm256_cvtepi32_ps(_mm256_srai_epi32(pairs, 16));
}

// Eight frames' neighbours as pairs of samples, k and k + 1 (first) and k + 2 and k + 3 (second), with the frames'
// fractions t; plain is false (and nothing read) when a wide step cannot take the frames.
struct NEIGHBOURS8
{
    bool plain;
    __m256 t;
    __m256i first;
    __m256i second;
};

__attribute__((target("avx2"))) inline NEIGHBOURS8 Neighbours8(const VOICE_SHAPE& shape, const float* positions)
{
    NEIGHBOURS8 neighbours;
    const __m256 position = _mm256_load_ps(positions);
    const __m256i k = _mm256_cvttps_epi32(position);
    const __m256i sign = _mm256_set1_epi32(INT32_MIN);
    const __m256i plain = _mm256_cmpgt_epi32(_mm256_set1_epi32(shape.fastLimit ^ INT32_MIN), _mm256_xor_si256(k, sign));
    neighbours.plain = _mm256_movemask_ps(_mm256_castsi256_ps(plain)) == 0xFF;
    if (!neighbours.plain)
    {
        return neighbours;
    }
    neighbours.t = _mm256_sub_ps(position, _mm256_cvtepi32_ps(k));
    // Each frame's four neighbours read at once, frames 0 to 3 in the low half and 4 to 7 in the high half,
    // then turned into pairs of samples.
    alignas(32) int32_t index[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(index), k);
    __m256i q[4];
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i)
    {
        const __m128i low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(shape.data + index[i]));
        const __m128i high = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(shape.data + index[i + 4]));
        q[i] = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    }
    const __m256i frames01 = _mm256_unpacklo_epi32(q[0], q[1]);
    const __m256i frames23 = _mm256_unpacklo_epi32(q[2], q[3]);
    neighbours.first = _mm256_unpacklo_epi64(frames01, frames23);
    neighbours.second = _mm256_unpackhi_epi64(frames01, frames23);
    return neighbours;
}

__attribute__((target("avx2"))) inline __m256 Contributions8(const VOICE_SHAPE& shape, const NEIGHBOURS8& neighbours)
{
    __m256 value;
    Interpolate(LowSamples8(neighbours.first), HighSamples8(neighbours.first), LowSamples8(neighbours.second),
                HighSamples8(neighbours.second), neighbours.t, &value);
    return _mm256_mul_ps(value, _mm256_set1_ps(shape.volume));
}

// The neighbours of the next eight frames are read before this eight's contributions are worked out: the reads
// wait on the frames' positions and then on memory, and the arithmetic of the frames before covers that wait. The
// last frames, fewer than eight, take a whole step as in VoiceBlock4.
__attribute__((target("avx2"))) int VoiceBlock8(const VOICE_SHAPE& shape, const float* positions, int frames,
                                                float* left, float* right)
{
    NEIGHBOURS8 next = frames > 0 ? Neighbours8(shape, positions) : NEIGHBOURS8{};
    for (int n = 0; n < frames; n += 8)
    {
        const NEIGHBOURS8 neighbours = next;
        if (n + 8 < frames)
        {
            next = Neighbours8(shape, positions + n + 8);
        }
        const int count = frames - n < 8 ? frames - n : 8;
        int played = count;
        __m256 contribution;
        if (neighbours.plain)
        {
            contribution = Contributions8(shape, neighbours);
        }
        else
        {
            alignas(32) float oneByOne[8];
            played = FramesOneByOne(shape, positions + n, count, 8, oneByOne);
            contribution = _mm256_load_ps(oneByOne);
        }
        AddToRow8(contribution, left + n);
        if (right != nullptr)
        {
            AddToRow8(contribution, right + n);
        }
        if (played < count)
        {
            return n + played;
        }
    }
    return frames;
}

// The contributions sixteen frames at a time, for processors with AVX-512 (F and BW, checked at run time). GCC 12's
// AVX-512 intrinsics start from a deliberately undefined register, which its uninitialised-use warning flags.
#define TARN_AVX512 __attribute__((target("avx512f,avx512bw")))
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

TARN_AVX512 inline void AddToRow16(__m512 contribution, float* row)
{
    const __m512 sum = _mm512_add_ps(_mm512_load_ps(row), contribution);
    const __m512 limited = _mm512_min_ps(_mm512_max_ps(sum, _mm512_set1_ps(-32768.0f)), _mm512_set1_ps(32767.0f));
    _mm512_store_ps(row, _mm512_roundscale_ps(limited, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
}

TARN_AVX512 inline __m512 LowSamples16(__m512i pairs)
{
    return _mm512_cvtepi32_ps(_mm512_srai_epi32(_mm512_slli_epi32(pairs, 16), 16));
}

TARN_AVX512 inline __m512 HighSamples16(__m512i pairs)
{
    return _mm512_cvtepi32_ps(_mm512_srai_epi32(pairs, 16));
}

// The neighbours k and k + 1 (first) and k + 2 and k + 3 (second) of sixteen frames, as pairs of samples. Frames
// close together (steps up to about four frames) find theirs in the 64 samples from the first frame's k, picked out
// by two permutes; the others are gathered.
TARN_AVX512 inline void NeighbourPairs16(const VOICE_SHAPE& shape, __m512i k, __m512i* first, __m512i* second)
{
    const int32_t base = _mm_cvtsi128_si32(_mm512_castsi512_si128(k));
    const __m512i offset = _mm512_sub_epi32(k, _mm512_set1_epi32(base));
    if (base <= shape.windowLimit && _mm512_cmple_epu32_mask(offset, _mm512_set1_epi32(60)) == 0xFFFF)
    {
        const __m512i low = _mm512_loadu_si512(shape.data + base);
        const __m512i high = _mm512_loadu_si512(shape.data + base + 32);
        // Each lane picks the sample at its offset into its low half and the next one into its high half.
        const __m512i pair =
            _mm512_or_si512(offset, _mm512_slli_epi32(_mm512_add_epi32(offset, _mm512_set1_epi32(1)), 16));
        *first = _mm512_permutex2var_epi16(low, pair, high);
        *second = _mm512_permutex2var_epi16(low, _mm512_add_epi32(pair, _mm512_set1_epi32(0x00020002)), high);
        return;
    }
    *first = _mm512_i32gather_epi32(k, shape.data, 2);
    *second = _mm512_i32gather_epi32(k, shape.data + 2, 2);
}

TARN_AVX512 inline bool Contributions16(const VOICE_SHAPE& shape, const float* positions, __m512* contribution)
{
    const __m512 position = _mm512_load_ps(positions);
    const __m512i k = _mm512_cvttps_epi32(position);
    if (_mm512_cmplt_epu32_mask(k, _mm512_set1_epi32(shape.fastLimit)) != 0xFFFF)
    {
        return false;
    }
    const __m512 t = _mm512_sub_ps(position, _mm512_cvtepi32_ps(k));
    __m512i first, second;
    NeighbourPairs16(shape, k, &first, &second);
    __m512 value;
    Interpolate(LowSamples16(first), HighSamples16(first), LowSamples16(second), HighSamples16(second), t, &value);
    *contribution = _mm512_mul_ps(value, _mm512_set1_ps(shape.volume));
    return true;
}

TARN_AVX512 int VoiceBlock16(const VOICE_SHAPE& shape, const float* positions, int frames, float* left, float* right)
{
    int n = 0;
    for (; n + 16 <= frames; n += 16)
    {
        int played = 16;
        __m512 contribution;
        if (!Contributions16(shape, positions + n, &contribution))
        {
            alignas(64) float oneByOne[16];
            played = FramesOneByOne(shape, positions + n, 16, 16, oneByOne);
            contribution = _mm512_load_ps(oneByOne);
        }
        AddToRow16(contribution, left + n);
        if (right != nullptr)
        {
            AddToRow16(contribution, right + n);
        }
        if (played < 16)
        {
            return n + played;
        }
    }
    return n + VoiceBlock8(shape, positions + n, frames - n, left + n, right != nullptr ? right + n : nullptr);
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#undef TARN_AVX512

// The blocks of one buffer, with the positions and the voice steps of one wide path. Each path compiles the loop
// for its own instruction set, so that its steps are called from code of that set: called from code compiled for
// SSE2 alone, the AVX2 steps took half as long again (every call crossed from the one set to the other, and none
// could be inlined).
template <void (*STEP_POSITIONS)(const VOICE_SHAPE*, const float*, int, int, float (*)[kRowFloats]),
          int (*STEP_VOICE)(const VOICE_SHAPE&, const float*, int, float*, float*)>
inline __attribute__((always_inline)) void MixBlocks(VOICE* voices, uint8_t* buffer, int frames)
{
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
    alignas(64) float positions[kMixerVoices][kRowFloats];
    // Zero at first, so that the lanes past a block's last frame hold integers of the range like the others.
    alignas(64) float left[kRowFloats] = {};
    alignas(64) float right[kRowFloats] = {};
    for (int start = 0; start < frames && count > 0; start += kBlockFrames)
    {
        const int blockFrames = frames - start < kBlockFrames ? frames - start : kBlockFrames;
        float starts[kMixerVoices];
        for (int i = 0; i < count; ++i)
        {
            starts[i] = playing[i]->position;
        }
        STEP_POSITIONS(shapes, starts, count, blockFrames, positions);
        uint8_t* stream = buffer + size_t(start) * 4;
        const bool sameChannels = LoadBlock(stream, blockFrames, left, right);
        float* added = sameChannels ? nullptr : right;
        int stillPlaying = 0;
        for (int i = 0; i < count; ++i)
        {
            const int played = STEP_VOICE(shapes[i], positions[i], blockFrames, left, added);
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
        StoreBlock(left, sameChannels ? left : right, blockFrames, stream);
        count = stillPlaying;
    }
}

void MixWide4(VOICE* voices, uint8_t* buffer, int frames)
{
    MixBlocks<VoicePositions4, VoiceBlock4>(voices, buffer, frames);
}

__attribute__((target("avx2"))) void MixWide8(VOICE* voices, uint8_t* buffer, int frames)
{
    MixBlocks<VoicePositions8, VoiceBlock8>(voices, buffer, frames);
}

__attribute__((target("avx2,avx512f,avx512bw"))) void MixWide16(VOICE* voices, uint8_t* buffer, int frames)
{
    MixBlocks<VoicePositions8, VoiceBlock16>(voices, buffer, frames);
}

void MixWide(VOICE* voices, uint8_t* buffer, int frames, MIXER_PATH path)
{
    switch (path)
    {
    case kMixerAvx512:
        MixWide16(voices, buffer, frames);
        break;
    case kMixerAvx2:
        MixWide8(voices, buffer, frames);
        break;
    default:
        MixWide4(voices, buffer, frames);
        break;
    }
}
#endif

MIXER_PATH WidestMixerPath()
{
    for (MIXER_PATH path : {kMixerAvx512, kMixerAvx2, kMixerSse2})
    {
        if (MixerPathAvailable(path))
        {
            return path;
        }
    }
    return kMixerPortable;
}

// Chosen on first use rather than at static initialisation, which may run before the processor is queried.
MIXER_PATH& MixerPath()
{
    static MIXER_PATH path = WidestMixerPath();
    return path;
}
} // namespace

bool MixerPathAvailable(MIXER_PATH path)
{
    switch (path)
    {
    case kMixerPortable:
        return true;
#if defined(__SSE2__)
    case kMixerSse2:
        return true;
    case kMixerAvx2:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2");
    case kMixerAvx512:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
#endif
    default:
        return false;
    }
}

bool SelectMixerPath(MIXER_PATH path)
{
    if (!MixerPathAvailable(path))
    {
        return false;
    }
    MixerPath() = path;
    return true;
}

MIXER_PATH SelectedMixerPath()
{
    return MixerPath();
}

const char* MixerPathName(MIXER_PATH path)
{
    switch (path)
    {
    case kMixerAvx512:
        return "AVX-512";
    case kMixerAvx2:
        return "AVX2";
    case kMixerSse2:
        return "SSE2";
    default:
        return "portable";
    }
}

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
    if (MixerPath() != kMixerPortable)
    {
        MixWide(voices, buffer, frames, MixerPath());
        return 0;
    }
#endif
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
