// The per-vertex loops of CPU skinning (see skinning_kernels.h). The portable and SSE2 loops are one template over
// a four-float type; the AVX2 loop is compiled for that instruction set alone and called only after the processor
// said it has it, so the rest of the engine runs on any x86-64 processor.
#include "animation/skinning_kernels.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TARN_SKINNING_X86 1
#endif

#include "animation/armature.h"
#include "render/vertex.h"

namespace
{
// Truncation toward zero names joint -1 (the bind shape alone) up to jointCount - 1; anything else, a weight that
// is not positive and an entry without a joint name nothing and the influence is skipped. A vertex left with none
// keeps its bind-pose place: entry 0 with weight 1. blend(matrix, weight) is called once per influence taken.
template <class BLEND>
inline void ForEachInfluence(const VERTEX& s, const SKIN_MATRIX* table, int jointCount, BLEND blend)
{
    bool influenced = false;
    for (int k = 0; k < 4; ++k)
    {
        const float w = s.jointWeights[k];
        const float stored = s.jointIndices[k];
        if (!(w > 0.0f) || !(stored > -2.0f && stored < 2147483520.0f))
        {
            continue;
        }
        const int slot = int(stored) + 1;
        if (slot > jointCount || !table[slot].usable)
        {
            continue;
        }
        influenced = true;
        blend(table[slot], w);
    }
    if (!influenced)
    {
        blend(table[0], 1.0f);
    }
}

// Four floats as plain arrays: each lane one float multiply or add, as in the SSE2 type below.
struct PORTABLE_F4
{
    float v[4];

    static PORTABLE_F4 Zero() { return {{0.0f, 0.0f, 0.0f, 0.0f}}; }
    static PORTABLE_F4 Splat(float x) { return {{x, x, x, x}}; }
    static PORTABLE_F4 Load(const float* p) { return {{p[0], p[1], p[2], p[3]}}; }
    void Store(float* p) const
    {
        for (int i = 0; i < 4; ++i)
        {
            p[i] = v[i];
        }
    }
    PORTABLE_F4 operator+(PORTABLE_F4 b) const
    {
        return {{v[0] + b.v[0], v[1] + b.v[1], v[2] + b.v[2], v[3] + b.v[3]}};
    }
    PORTABLE_F4 operator*(PORTABLE_F4 b) const
    {
        return {{v[0] * b.v[0], v[1] * b.v[1], v[2] * b.v[2], v[3] * b.v[3]}};
    }
};

#if defined(__SSE2__)
struct SSE2_F4
{
    __m128 v;

    static SSE2_F4 Zero() { return {_mm_setzero_ps()}; }
    static SSE2_F4 Splat(float x) { return {_mm_set1_ps(x)}; }
    static SSE2_F4 Load(const float* p) { return {_mm_loadu_ps(p)}; }
    void Store(float* p) const { _mm_storeu_ps(p, v); }
    SSE2_F4 operator+(SSE2_F4 b) const { return {_mm_add_ps(v, b.v)}; }
    SSE2_F4 operator*(SSE2_F4 b) const { return {_mm_mul_ps(v, b.v)}; }
};
#endif

// The blended columns of a vertex's matrices, then the vertex through them. The normal is renormalised; when the
// influences cancel it, the bind-pose normal is kept rather than divided by zero.
template <class F4>
void SkinFourWide(const SKIN_MATRIX* table, int jointCount, const VERTEX* source, VERTEX* destination, int count)
{
    for (int v = 0; v < count; ++v)
    {
        const VERTEX& s = source[v];
        F4 p0 = F4::Zero(), p1 = F4::Zero(), p2 = F4::Zero(), p3 = F4::Zero();
        F4 n0 = F4::Zero(), n1 = F4::Zero(), n2 = F4::Zero();
        ForEachInfluence(s, table, jointCount,
                         [&](const SKIN_MATRIX& m, float weight)
                         {
                             const F4 w = F4::Splat(weight);
                             p0 = p0 + w * F4::Load(m.position);
                             p1 = p1 + w * F4::Load(m.position + 4);
                             p2 = p2 + w * F4::Load(m.position + 8);
                             p3 = p3 + w * F4::Load(m.position + 12);
                             n0 = n0 + w * F4::Load(m.normal);
                             n1 = n1 + w * F4::Load(m.normal + 4);
                             n2 = n2 + w * F4::Load(m.normal + 8);
                         });
        VERTEX& d = destination[v];
        const F4 position = p0 * F4::Splat(s.position[0]) + p1 * F4::Splat(s.position[1]) +
                            p2 * F4::Splat(s.position[2]) + p3 * F4::Splat(s.position[3]);
        position.Store(d.position);
        float b[4];
        (n0 * F4::Splat(s.normal[0]) + n1 * F4::Splat(s.normal[1]) + n2 * F4::Splat(s.normal[2])).Store(b);
        const float length = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
        for (int c = 0; c < 3; ++c)
        {
            d.normal[c] = length > 0.0f ? b[c] / length : s.normal[c];
        }
    }
}

#if defined(TARN_SKINNING_X86)
// The four influences of a vertex as ForEachInfluence takes them, without a branch: an influence skipped there
// reads a zero matrix here with weight 0, so every vertex blends four matrices.
struct FOUR_INFLUENCES
{
    const SKIN_MATRIX* matrix[4];
    __m128 weights; // lane k: the weight of matrix[k]
};

// The slots of a vertex's four influences (0 where an influence is not taken) and the lanes taken. slot =
// truncate(stored) + 1 names entry 0 (joint -1) up to jointCount; compared as unsigned with the table's size it
// also turns away numbers of -2 or less, NaN and numbers past the int range, which all truncate to less than -1.
// slotBound: jointCount + 1, sign bit flipped, in every lane.
__attribute__((target("avx2,fma"))) inline __m128i TakenSlots(const VERTEX& s, const SKIN_MATRIX* table,
                                                              __m128i slotBound, bool everyEntryUsable, __m128i* taken)
{
    const __m128i sign = _mm_set1_epi32(INT32_MIN);
    const __m128i slots = _mm_add_epi32(_mm_cvttps_epi32(_mm_loadu_ps(s.jointIndices)), _mm_set1_epi32(1));
    *taken = _mm_and_si128(_mm_castps_si128(_mm_cmpgt_ps(_mm_loadu_ps(s.jointWeights), _mm_setzero_ps())),
                           _mm_cmpgt_epi32(slotBound, _mm_xor_si128(slots, sign)));
    if (!everyEntryUsable)
    {
        alignas(16) int32_t slot[4];
        alignas(16) int32_t usable[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(slot), _mm_and_si128(*taken, slots));
        for (int k = 0; k < 4; ++k)
        {
            usable[k] = table[slot[k]].usable ? -1 : 0;
        }
        *taken = _mm_and_si128(*taken, _mm_load_si128(reinterpret_cast<const __m128i*>(usable)));
    }
    return _mm_and_si128(*taken, slots);
}

// everyEntryUsable: no entry of the table lacks its joint, which spares the look-ups of the usable flags (the
// common case).
__attribute__((target("avx2,fma"))) inline void FourInfluences(const VERTEX& s, const SKIN_MATRIX* table,
                                                               __m128i slotBound, bool everyEntryUsable,
                                                               const SKIN_MATRIX* zero, FOUR_INFLUENCES* out)
{
    static_assert(sizeof(SKIN_MATRIX) == 128, "a slot's byte offset is the slot shifted by 7");
    __m128i taken;
    const __m128i slots = TakenSlots(s, table, slotBound, everyEntryUsable, &taken);
    const __m256i pointers = _mm256_blendv_epi8(_mm256_set1_epi64x(reinterpret_cast<int64_t>(zero)),
                                                _mm256_add_epi64(_mm256_set1_epi64x(reinterpret_cast<int64_t>(table)),
                                                                 _mm256_slli_epi64(_mm256_cvtepu32_epi64(slots), 7)),
                                                _mm256_cvtepi32_epi64(taken));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out->matrix), pointers);
    out->weights = _mm_and_ps(_mm_loadu_ps(s.jointWeights), _mm_castsi128_ps(taken));
    if (_mm_movemask_ps(_mm_castsi128_ps(taken)) == 0)
    {
        out->matrix[0] = table;
        out->weights = _mm_setr_ps(1.0f, 0.0f, 0.0f, 0.0f);
    }
}

// A joint's matrix, or a blend of several, two columns per register.
struct COLUMNS
{
    __m256 p01, p23; // position columns 0 and 1, 2 and 3
    __m256 n01;      // normal columns 0 and 1
    __m128 n2;       // normal column 2
};

// Lane k of weights (the four weights in both halves) in every lane: a shuffle within each half.
template <int k> __attribute__((target("avx2,fma"))) inline __m256 Lane(__m256 weights)
{
    return _mm256_permute_ps(weights, k * 0x55);
}

__attribute__((target("avx2,fma"))) inline COLUMNS Weighted(const SKIN_MATRIX& m, __m256 w)
{
    return {_mm256_mul_ps(w, _mm256_loadu_ps(m.position)), _mm256_mul_ps(w, _mm256_loadu_ps(m.position + 8)),
            _mm256_mul_ps(w, _mm256_loadu_ps(m.normal)),
            _mm_mul_ps(_mm256_castps256_ps128(w), _mm_load_ps(m.normal + 8))};
}

__attribute__((target("avx2,fma"))) inline void AddWeighted(const SKIN_MATRIX& m, __m256 w, COLUMNS* sum)
{
    sum->p01 = _mm256_fmadd_ps(w, _mm256_loadu_ps(m.position), sum->p01);
    sum->p23 = _mm256_fmadd_ps(w, _mm256_loadu_ps(m.position + 8), sum->p23);
    sum->n01 = _mm256_fmadd_ps(w, _mm256_loadu_ps(m.normal), sum->n01);
    sum->n2 = _mm_fmadd_ps(_mm256_castps256_ps128(w), _mm_load_ps(m.normal + 8), sum->n2);
}

// normal := b (x, y, z in lanes 0 to 2) scaled to unit length, or bindPose when b has none. The reciprocal square
// root estimate refined by one Newton step is good to a few ulps, and far cheaper than a square root and a
// division; a squared length outside the normal float range (zero, tiny, or overflowed) takes the exact way.
__attribute__((target("avx2,fma"))) inline void StoreUnitNormal(__m128 b, const float* bindPose, float* normal)
{
    // Lane 3 of b is 0 (the columns' padding), so the sum of all four squares is the squared length.
    const __m128 squares = _mm_mul_ps(b, b);
    const __m128 pairs = _mm_add_ps(squares, _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m128 squared = _mm_add_ps(pairs, _mm_shuffle_ps(pairs, pairs, _MM_SHUFFLE(1, 0, 3, 2)));
    const __m128 inRange =
        _mm_and_ps(_mm_cmpge_ps(squared, _mm_set1_ps(FLT_MIN)), _mm_cmple_ps(squared, _mm_set1_ps(FLT_MAX)));
    if (_mm_movemask_ps(inRange) != 0xF)
    {
        alignas(16) float blended[4];
        _mm_store_ps(blended, b);
        const float length = std::sqrt(blended[0] * blended[0] + blended[1] * blended[1] + blended[2] * blended[2]);
        for (int c = 0; c < 3; ++c)
        {
            normal[c] = length > 0.0f ? blended[c] / length : bindPose[c];
        }
        return;
    }
    const __m128 estimate = _mm_rsqrt_ps(squared);
    const __m128 halfSquared = _mm_mul_ps(_mm_set1_ps(0.5f), squared);
    const __m128 refined =
        _mm_mul_ps(estimate, _mm_fnmadd_ps(_mm_mul_ps(halfSquared, estimate), estimate, _mm_set1_ps(1.5f)));
    const __m128 unit = _mm_mul_ps(b, refined);
    _mm_storel_pi(reinterpret_cast<__m64*>(normal), unit);
    _mm_store_ss(normal + 2, _mm_movehl_ps(unit, unit));
}

// Two vertices' blended normals (b, 4 floats each) scaled to unit length as StoreUnitNormal does.
__attribute__((target("avx2,fma"))) inline void StoreUnitNormalPair(const float* b, const VERTEX& s0, const VERTEX& s1,
                                                                    VERTEX* d0, VERTEX* d1)
{
    const __m256 both = _mm256_load_ps(b);
    const __m256 squares = _mm256_mul_ps(both, both);
    const __m256 pairs = _mm256_add_ps(squares, _mm256_permute_ps(squares, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m256 squared = _mm256_add_ps(pairs, _mm256_permute_ps(pairs, _MM_SHUFFLE(1, 0, 3, 2)));
    const __m256 inRange = _mm256_and_ps(_mm256_cmp_ps(squared, _mm256_set1_ps(FLT_MIN), _CMP_GE_OQ),
                                         _mm256_cmp_ps(squared, _mm256_set1_ps(FLT_MAX), _CMP_LE_OQ));
    if (_mm256_movemask_ps(inRange) != 0xFF)
    {
        StoreUnitNormal(_mm256_castps256_ps128(both), s0.normal, d0->normal);
        StoreUnitNormal(_mm256_extractf128_ps(both, 1), s1.normal, d1->normal);
        return;
    }
    const __m256 estimate = _mm256_rsqrt_ps(squared);
    const __m256 halfSquared = _mm256_mul_ps(_mm256_set1_ps(0.5f), squared);
    const __m256 refined =
        _mm256_mul_ps(estimate, _mm256_fnmadd_ps(_mm256_mul_ps(halfSquared, estimate), estimate, _mm256_set1_ps(1.5f)));
    const __m256 unit = _mm256_mul_ps(both, refined);
    const __m128 first = _mm256_castps256_ps128(unit);
    const __m128 second = _mm256_extractf128_ps(unit, 1);
    _mm_storel_pi(reinterpret_cast<__m64*>(d0->normal), first);
    _mm_store_ss(d0->normal + 2, _mm_movehl_ps(first, first));
    _mm_storel_pi(reinterpret_cast<__m64*>(d1->normal), second);
    _mm_store_ss(d1->normal + 2, _mm_movehl_ps(second, second));
}

// Blends the vertex's four influences, stores its position and returns its blended normal, not yet of unit
// length (x, y, z and 0).
__attribute__((target("avx2,fma"))) inline __m128 BlendVertex(const FOUR_INFLUENCES& influences, const VERTEX& s,
                                                              VERTEX* d)
{
    // Influences 0 and 1, and 2 and 3, are summed apart and then together: two short chains of multiply-adds
    // instead of one long one.
    // The weights, the position and the normal are read into both halves, where shuffles within a half spread
    // their lanes.
    const __m256 weights = _mm256_broadcast_ps(&influences.weights);
    COLUMNS first = Weighted(*influences.matrix[0], Lane<0>(weights));
    AddWeighted(*influences.matrix[1], Lane<1>(weights), &first);
    COLUMNS second = Weighted(*influences.matrix[2], Lane<2>(weights));
    AddWeighted(*influences.matrix[3], Lane<3>(weights), &second);
    const __m256 p01 = _mm256_add_ps(first.p01, second.p01);
    const __m256 p23 = _mm256_add_ps(first.p23, second.p23);
    const __m256 n01 = _mm256_add_ps(first.n01, second.n01);
    const __m128 n2 = _mm_add_ps(first.n2, second.n2);
    const __m256i xThenY = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
    const __m256i zThenW = _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3);
    const __m256 position = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(s.position));
    const __m256 halves = _mm256_fmadd_ps(p23, _mm256_permutevar_ps(position, zThenW),
                                          _mm256_mul_ps(p01, _mm256_permutevar_ps(position, xThenY)));
    _mm_storeu_ps(d->position, _mm_add_ps(_mm256_castps256_ps128(halves), _mm256_extractf128_ps(halves, 1)));
    // Four floats from the normal on: the fourth (texCoord0[0]) meets the zero padding of the columns.
    const __m256 normal = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(s.normal));
    const __m256 xy = _mm256_mul_ps(n01, _mm256_permutevar_ps(normal, xThenY));
    return _mm_fmadd_ps(n2, _mm_permute_ps(_mm256_castps256_ps128(normal), _MM_SHUFFLE(2, 2, 2, 2)),
                        _mm_add_ps(_mm256_castps256_ps128(xy), _mm256_extractf128_ps(xy, 1)));
}

// Eight floats hold two columns of a joint's matrix, so a vertex's blend takes four multiply-adds per influence
// instead of seven multiplies and seven adds; the vertex is then taken through the columns two at a time.
__attribute__((target("avx2,fma"))) void SkinAvx2(const SKIN_MATRIX* table, int jointCount, const VERTEX* source,
                                                  VERTEX* destination, int count)
{
    // The bound of a slot as TakenSlots compares it.
    const __m128i slotBound = _mm_set1_epi32((jointCount + 1) ^ INT32_MIN);
    static const SKIN_MATRIX kZero = {};
    bool everyEntryUsable = true;
    for (int entry = 0; entry <= jointCount; ++entry)
    {
        everyEntryUsable = everyEntryUsable && table[entry].usable;
    }
    // A block of vertices goes through three passes: the influences of each (slots, matrices and weights), the
    // blends, then the normals scaled to unit length two per register. Each pass's operations for one vertex
    // depend on each other in a long chain, which several vertices in flight at once hide: the matrices a blend
    // reads are known a pass ahead.
    constexpr int kBlock = 16;
    alignas(32) float blended[kBlock][4];
    for (int first = 0; first < count; first += kBlock)
    {
        const int n = count - first < kBlock ? count - first : kBlock;
        FOUR_INFLUENCES influences[kBlock];
        for (int i = 0; i < n; ++i)
        {
            FourInfluences(source[first + i], table, slotBound, everyEntryUsable, &kZero, &influences[i]);
        }
        for (int i = 0; i < n; ++i)
        {
            _mm_store_ps(blended[i], BlendVertex(influences[i], source[first + i], &destination[first + i]));
        }
        int i = 0;
        for (; i + 2 <= n; i += 2)
        {
            StoreUnitNormalPair(blended[i], source[first + i], source[first + i + 1], &destination[first + i],
                                &destination[first + i + 1]);
        }
        if (i < n)
        {
            StoreUnitNormal(_mm_load_ps(blended[i]), source[first + i].normal, destination[first + i].normal);
        }
    }
}
#endif

SKINNING_PATH WidestPath()
{
    for (SKINNING_PATH path : {kSkinningAvx2, kSkinningSse2})
    {
        if (SkinningPathAvailable(path))
        {
            return path;
        }
    }
    return kSkinningPortable;
}

// Chosen on first use rather than at static initialisation, which may run before the processor is queried.
SKINNING_PATH& SkinningPath()
{
    static SKINNING_PATH path = WidestPath();
    return path;
}

} // namespace

bool SkinningPathAvailable(SKINNING_PATH path)
{
    switch (path)
    {
    case kSkinningPortable:
        return true;
    case kSkinningSse2:
#if defined(__SSE2__)
        return true;
#else
        return false;
#endif
    case kSkinningAvx2:
#if defined(TARN_SKINNING_X86)
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
        return false;
#endif
    }
    return false;
}

bool SelectSkinningPath(SKINNING_PATH path)
{
    if (!SkinningPathAvailable(path))
    {
        return false;
    }
    SkinningPath() = path;
    return true;
}

SKINNING_PATH SelectedSkinningPath()
{
    return SkinningPath();
}

SKINNING_KERNEL SelectedSkinningKernel()
{
    switch (SkinningPath())
    {
#if defined(TARN_SKINNING_X86)
    case kSkinningAvx2:
        return SkinAvx2;
#endif
#if defined(__SSE2__)
    case kSkinningSse2:
        return SkinFourWide<SSE2_F4>;
#endif
    default:
        return SkinFourWide<PORTABLE_F4>;
    }
}

const char* SkinningPathName(SKINNING_PATH path)
{
    return path == kSkinningAvx2 ? "AVX2+FMA" : path == kSkinningSse2 ? "SSE2" : "portable";
}
