// Animation curves of the extended import: one sampler's key times, output values and interpolation, evaluated
// at any time. LINEAR and STEP keys, BEZIER keys with their tangents (two-dimensional control points as COLLADA
// 1.4.1 writes them, or one-dimensional values placed at a third of the segment as older exporters write them);
// other interpolations are evaluated as LINEAR. Before the first key the first value holds, after the last the
// last one.
#pragma once

#include <cstdint>
#include <vector>

enum class CURVE_INTERPOLATION : uint8_t
{
    Linear,
    Step,
    Bezier,
};

struct ANIMATION_CURVE
{
    std::vector<float> times;  // seconds, one per key, ascending
    std::vector<float> values; // keys x stride
    int stride = 1;            // values per key
    std::vector<CURVE_INTERPOLATION> interpolation; // per key, for the segment that starts there; empty: LINEAR
    // BEZIER control points per key and value: (time, value) pairs, keys x stride x 2; empty without BEZIER keys.
    std::vector<float> inTangents;
    std::vector<float> outTangents;

    int KeyCount() const { return int(times.size()); }
    float LastTime() const { return times.empty() ? 0.0f : times.back(); }
    // Writes stride values at time t (seconds) into out.
    void Evaluate(double t, float* out) const;
    // The segment that holds t (the key at or before it, at most KeyCount() - 2) and the fraction of the way
    // through it; -1 when t lies before the first key or there is one key or none.
    int Segment(double t, double* fraction) const;
};

// A BEZIER segment from (t0, v0) to (t1, v1) with control points (c0t, c0v) and (c1t, c1v), evaluated at time t:
// the curve parameter whose time is t is found by bisection (the control times are clamped into the segment, so
// time grows along the curve), then its value is returned.
double EvaluateBezier(double t, double t0, double v0, double c0t, double c0v, double c1t, double c1v, double t1,
                      double v1);
