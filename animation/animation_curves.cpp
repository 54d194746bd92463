// Evaluation of animation curves (see animation_curves.h).
#include "animation/animation_curves.h"

#include <algorithm>
#include <cstring>

namespace
{
double BezierAt(double s, double p0, double c0, double c1, double p1)
{
    const double r = 1.0 - s;
    return r * r * r * p0 + 3.0 * r * r * s * c0 + 3.0 * r * s * s * c1 + s * s * s * p1;
}
} // namespace

double BezierParameter(double t, double t0, double c0t, double c1t, double t1)
{
    c0t = std::clamp(c0t, t0, t1);
    c1t = std::clamp(c1t, t0, t1);
    double low = 0.0;
    double high = 1.0;
    for (int step = 0; step < 48; ++step)
    {
        const double middle = 0.5 * (low + high);
        if (BezierAt(middle, t0, c0t, c1t, t1) < t)
        {
            low = middle;
        }
        else
        {
            high = middle;
        }
    }
    return 0.5 * (low + high);
}

double BezierValue(double parameter, double v0, double c0v, double c1v, double v1)
{
    return BezierAt(parameter, v0, c0v, c1v, v1);
}

bool BEZIER_SEARCHES::SEGMENT::operator==(const SEGMENT& other) const
{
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
        hash ^= hash >> 29;
    }
    return size_t(hash);
}

double BEZIER_SEARCHES::Parameter(double t, double t0, double c0t, double c1t, double t1)
{
    if (std::memcmp(&t, &time, sizeof t) != 0)
    {
        parameters.clear();
        time = t;
    }
    const auto [at, added] = parameters.try_emplace(SEGMENT{t0, c0t, c1t, t1}, 0.0);
    if (added)
    {
        at->second = BezierParameter(t, t0, c0t, c1t, t1);
    }
    return at->second;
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
    k = std::min(k, keys - 2);
    const double span = double(times[size_t(k + 1)]) - double(times[size_t(k)]);
    *fraction = span > 0.0 ? std::clamp((t - double(times[size_t(k)])) / span, 0.0, 1.0) : 1.0;
    return k;
}

void ANIMATION_CURVE::Evaluate(double t, float* out, BEZIER_SEARCHES* searches) const
{
    const int keys = KeyCount();
    if (keys == 0 || int(values.size()) < keys * stride)
    {
        return;
    }
    double fraction = 0.0;
    const int k = Segment(t, &fraction);
    if (k < 0)
    {
        std::copy(values.begin(), values.begin() + stride, out);
        return;
    }
    const float* a = &values[size_t(k) * size_t(stride)];
    const float* b = a + stride;
    const CURVE_INTERPOLATION mode = size_t(k) < interpolation.size() ? interpolation[size_t(k)]
                                                                      : CURVE_INTERPOLATION::Linear;
    if (mode == CURVE_INTERPOLATION::Step || fraction >= 1.0)
    {
        std::copy(fraction >= 1.0 ? b : a, (fraction >= 1.0 ? b : a) + stride, out);
        return;
    }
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
        const size_t out0 = (size_t(k) * size_t(stride) + size_t(c)) * 2;
        const size_t in1 = (size_t(k + 1) * size_t(stride) + size_t(c)) * 2;
        const double c0t = outTangents[out0];
        const double c1t = inTangents[in1];
        const double parameter =
            searches ? searches->Parameter(t, t0, c0t, c1t, t1) : BezierParameter(t, t0, c0t, c1t, t1);
        out[c] = float(BezierValue(parameter, a[c], outTangents[out0 + 1], inTangents[in1 + 1], b[c]));
    }
}
