// Animation curves of the extended import: one sampler's key times, output values and interpolation, evaluated
// at any time. LINEAR and STEP keys, BEZIER keys with their tangents (two-dimensional control points as COLLADA
// 1.4.1 writes them, or one-dimensional values placed at a third of the segment as older exporters write them);
// other interpolations are evaluated as LINEAR. Before the first key the first value holds, after the last the
// last one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

// Most times one BEZIER search works on at once.
constexpr int kBezierLanes = 8;

// The BEZIER searches of a bake, each done once and its result reused. The curve parameter a search finds depends
// only on the segment's key and control times and the time sampled, and exporters give every value of a key and
// the channels of one skeleton the same ones, so most values need no search of their own. A segment's searches are
// done kBezierLanes sample times at a time, side by side, which costs little more than one.
class BEZIER_SEARCHES
{
public:
    // times: the times the bake samples, ascending.
    explicit BEZIER_SEARCHES(std::vector<double> times);
    // BezierParameters of t on the segment; searched together with the next sample times of the same segment when
    // no earlier call found it, searched alone when t is not a sample time.
    double Parameter(double t, double t0, double c0t, double c1t, double t1);

private:
    struct SEGMENT
    {
        double t0, c0t, c1t, t1;
        bool operator==(const SEGMENT& other) const; // the same numbers bit for bit
    };
    struct SEGMENT_HASH
    {
        std::size_t operator()(const SEGMENT& segment) const;
    };
    // The parameters of sample times first to first + count - 1 on one segment.
    struct BATCH
    {
        int first = 0;
        int count = 0;
        double parameters[kBezierLanes];
    };
    int SampleIndex(double t); // the index of t in times, or -1

    std::vector<double> times;
    int lastSample = 0; // the index SampleIndex found last: the bake asks for one time after the other
    std::unordered_map<SEGMENT, BATCH, SEGMENT_HASH> batches;
};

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
    // Writes stride values at time t (seconds) into out; BEZIER searches go through searches when given.
    void Evaluate(double t, float* out, BEZIER_SEARCHES* searches = nullptr) const;
    // Evaluate, given the segment and fraction that Segment(t) returns (for a caller that needed them first).
    void EvaluateSegment(double t, int k, double fraction, float* out, BEZIER_SEARCHES* searches) const;
    // The segment that holds t (the key at or before it, at most KeyCount() - 2) and the fraction of the way
    // through it; -1 when t lies before the first key or there is one key or none.
    int Segment(double t, double* fraction) const;
};

// A BEZIER segment from (t0, v0) to (t1, v1) with control points (c0t, c0v) and (c1t, c1v) is evaluated at time t
// in two steps: the curve parameter whose time is t is found by bisection (the control times are clamped into the
// segment, so time grows along the curve), then the value at that parameter is worked out. BezierParameters finds
// the parameters of count times (1 to kBezierLanes) on one segment, each as its own bisection would.
void BezierParameters(const double* times, int count, double t0, double c0t, double c1t, double t1, double* parameters);
double BezierValue(double parameter, double v0, double c0v, double c1v, double v1);
