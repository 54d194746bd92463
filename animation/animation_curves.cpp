// Evaluation of animation curves (see animation_curves.h).
#include "animation/animation_curves.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{
// Cubic Bernstein form of one coordinate: s = 0 gives p0 and s = 1 gives p1. The search runs it on
// times, BezierValue on values, so both must keep the same parameter.
double BezierAt(double s, double p0, double c0, double c1, double p1)
{
    const double r = 1.0 - s;
    return r * r * r * p0 + 3.0 * r * r * s * c0 + 3.0 * r * s * s * c1 + s * s * s * p1;
}
} // namespace

void BezierParameters(const double* times, int count, double t0, double c0t, double c1t, double t1, double* parameters)
{
    // std::clamp needs t0 <= t1, which ascending key times give.
    c0t = std::clamp(c0t, t0, t1);
    c1t = std::clamp(c1t, t0, t1);
    // Every lane runs the whole bisection, unused ones on the last time: the same operations in every lane, which
    // the compiler keeps in registers and interleaves. Each lane's comparisons are those of a search of its own.
    double sought[kBezierLanes];
    double low[kBezierLanes];
    double high[kBezierLanes];
    for (int lane = 0; lane < kBezierLanes; ++lane)
    {
        sought[lane] = times[std::min(lane, count - 1)];
        low[lane] = 0.0;
        high[lane] = 1.0;
    }
    // Each step halves the interval, so 48 steps narrow 0..1 to 2^-48, about 3.6e-15. The count is
    // fixed, with no early exit, so that a lane's result does not depend on its neighbours.
    for (int step = 0; step < 48; ++step)
    {
#pragma GCC unroll 8
        for (int lane = 0; lane < kBezierLanes; ++lane)
        {
            const double middle = 0.5 * (low[lane] + high[lane]);
            const bool below = BezierAt(middle, t0, c0t, c1t, t1) < sought[lane];
            low[lane] = below ? middle : low[lane];
            high[lane] = below ? high[lane] : middle;
        }
    }
    for (int lane = 0; lane < count; ++lane)
    {
        parameters[lane] = 0.5 * (low[lane] + high[lane]);
    }
}

double BezierValue(double parameter, double v0, double c0v, double c1v, double v1)
{
    return BezierAt(parameter, v0, c0v, c1v, v1);
}

bool BEZIER_SEARCHES::SEGMENT::operator==(const SEGMENT& other) const
{
    // SEGMENT is four doubles without padding, so comparing bytes is well defined and agrees with
    // the hash, which reads the same 32 bytes. 0.0 and -0.0 count as different segments, which
    // costs only a repeated search.
    return std::memcmp(this, &other, sizeof *this) == 0;
}

size_t BEZIER_SEARCHES::SEGMENT_HASH::operator()(const SEGMENT& segment) const
{
    uint64_t words[4];
    std::memcpy(words, &segment, sizeof words);
    uint64_t hash = 0;
    for (const uint64_t word : words)
    {
        hash = (hash ^ word) * 0x100000001b3ull;
        // Round numbers as doubles end in many zero bits, and multiplying by an odd number keeps
        // them; the shift brings high bits down into the low ones.
        hash ^= hash >> 29;
    }
    return size_t(hash);
}

BEZIER_SEARCHES::BEZIER_SEARCHES(std::vector<double> sampled) : times(std::move(sampled)) {}

int BEZIER_SEARCHES::SampleIndex(double t)
{
    // The size test keeps an empty table from being read, as lastSample starts at 0.
    if (size_t(lastSample) < times.size() && times[size_t(lastSample)] == t)
    {
        return lastSample;
    }
    const auto at = std::lower_bound(times.begin(), times.end(), t);
    // Only an exact match counts, so a caller has to pass the very doubles the table was built
    // from.
    if (at == times.end() || *at != t)
    {
        return -1;
    }
    lastSample = int(at - times.begin());
    return lastSample;
}

double BEZIER_SEARCHES::Parameter(double t, double t0, double c0t, double c1t, double t1)
{
    const int sample = SampleIndex(t);
    if (sample < 0)
    {
        double parameter = 0.0;
        BezierParameters(&t, 1, t0, c0t, c1t, t1, &parameter);
        return parameter;
    }
    // A new segment gets a batch with count 0, so the test below fails for it and the search runs.
    // One batch is kept per segment: a sample outside it overwrites it.
    BATCH& batch = batches[SEGMENT{t0, c0t, c1t, t1}];
    if (sample < batch.first || sample >= batch.first + batch.count)
    {
        // This time and the next ones up to the segment's end (a later one belongs to another segment).
        int count = 1;
        // With sample 10 and samples up to 14 at or before t1, count becomes 5, and the calls for
        // 11 to 14 need no search.
        while (count < kBezierLanes && size_t(sample + count) < times.size() && times[size_t(sample + count)] <= t1)
        {
            ++count;
        }
        batch.first = sample;
        batch.count = count;
        BezierParameters(&times[size_t(sample)], count, t0, c0t, c1t, t1, batch.parameters);
    }
    return batch.parameters[sample - batch.first];
}

int ANIMATION_CURVE::Segment(double t, double* fraction) const
{
    const int keys = KeyCount();
    *fraction = 0.0;
    if (keys < 2 || t < double(times[0]))
    {
        return -1;
    }
    // The last key at or before t, kept below the last key so the segment has an end.
    const auto after = std::upper_bound(times.begin(), times.end(), float(t));
    int k = int(after - times.begin()) - 1;
    // For keys at 0, 1 and 2 s and t = 5, k goes from 2 to 1 and the fraction is clamped from 4 to
    // 1, which selects the last key.
    k = std::min(k, keys - 2);
    // The span is zero when the last two keys share a time; fraction 1 then picks the later one.
    // The clamp also catches a t that float(t) rounded up onto a key just after it, which would
    // give a negative fraction.
    const double span = double(times[size_t(k + 1)]) - double(times[size_t(k)]);
    *fraction = span > 0.0 ? std::clamp((t - double(times[size_t(k)])) / span, 0.0, 1.0) : 1.0;
    return k;
}

void ANIMATION_CURVE::Evaluate(double t, float* out, BEZIER_SEARCHES* searches) const
{
    double fraction = 0.0;
    const int k = Segment(t, &fraction);
    EvaluateSegment(t, k, fraction, out, searches);
}

void ANIMATION_CURVE::EvaluateSegment(double t, int k, double fraction, float* out, BEZIER_SEARCHES* searches) const
{
    const int keys = KeyCount();
    // With no keys or too few values, out is left as the caller had it.
    if (keys == 0 || int(values.size()) < keys * stride)
    {
        return;
    }
    if (k < 0)
    {
        std::copy(values.begin(), values.begin() + stride, out);
        return;
    }
    const float* a = &values[size_t(k) * size_t(stride)];
    const float* b = a + stride;
    const CURVE_INTERPOLATION mode = size_t(k) < interpolation.size() ? interpolation[size_t(k)]
                                                                      : CURVE_INTERPOLATION::Linear;
    // A fraction of 1 copies the end key exactly in every mode. Step needs this too, since the
    // last key is reached only as the end of segment keys - 2.
    if (mode == CURVE_INTERPOLATION::Step || fraction >= 1.0)
    {
        std::copy(fraction >= 1.0 ? b : a, (fraction >= 1.0 ? b : a) + stride, out);
        return;
    }
    // Tangent arrays that are too short make the segment linear instead of being read past their
    // end.
    const size_t tangentCount = size_t(keys) * size_t(stride) * 2;
    const bool bezier = mode == CURVE_INTERPOLATION::Bezier && inTangents.size() >= tangentCount &&
                        outTangents.size() >= tangentCount;
    const double t0 = times[size_t(k)];
    const double t1 = times[size_t(k + 1)];
    for (int c = 0; c < stride; ++c)
    {
        if (!bezier)
        {
            out[c] = float(double(a[c]) + fraction * (double(b[c]) - double(a[c])));
            continue;
        }
        // For stride 3, k = 2 and c = 1, out0 is 14 and in1 is 20: the control time is there and
        // its value one further on.
        const size_t out0 = (size_t(k) * size_t(stride) + size_t(c)) * 2;
        const size_t in1 = (size_t(k + 1) * size_t(stride) + size_t(c)) * 2;
        const double c0t = outTangents[out0];
        const double c1t = inTangents[in1];
        double parameter = 0.0;
        // Each component is searched with its own control times; those that share them find the
        // same batch. Both branches give the same parameter.
        if (searches)
        {
            parameter = searches->Parameter(t, t0, c0t, c1t, t1);
        }
        else
        {
            BezierParameters(&t, 1, t0, c0t, c1t, t1, &parameter);
        }
        out[c] = float(BezierValue(parameter, a[c], outTangents[out0 + 1], inTangents[in1 + 1], b[c]));
    }
}
