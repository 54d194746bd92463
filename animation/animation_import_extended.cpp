// Animation channels of the extended import, sampled in time and baked into frames (see
// animation_import_extended.h).
#include "animation/animation_import_extended.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "animation/animation.h"
#include "animation/animation_curves.h"
#include "animation/armature.h"
#include "animation/node_graph.h"
#include "import/document.h"
#include "import/import_context.h"
#include "import/import_report.h"
#include "import/transforms.h"
#include "scene/model.h"

namespace
{
// A channel bound to the numbers it animates: values [first, first + curve.stride) of transform element
// `element` of graph node `node`.
struct BOUND_CHANNEL
{
    int node = -1;
    int element = -1;
    int first = 0;
    bool wholeMatrix = false; // the curve's keys are whole matrices (interpolated by their parts)
    ANIMATION_CURVE curve;
};

std::string_view WithoutHash(std::string_view text)
{
    return !text.empty() && text[0] == '#' ? text.substr(1) : text;
}

std::string Quoted(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

ELEMENT ById(std::string_view id)
{
    return id.empty() ? nullptr : FindElementById(g_ImportContext.root, id);
}

// The numbers of a BEZIER tangent source as (time, value) pairs per key and value: two-dimensional as written, or
// one value per entry placed a third of the way into the neighbouring segment (before the key for in-tangents).
std::vector<float> ReadTangents(ELEMENT source, const ANIMATION_CURVE& curve, bool in)
{
    const std::vector<float> raw = ReadFloatArray(source);
    const size_t entries = size_t(curve.KeyCount()) * size_t(curve.stride);
    if (raw.size() >= entries * 2)
    {
        return std::vector<float>(raw.begin(), raw.begin() + long(entries * 2));
    }
    if (raw.size() < entries)
    {
        return {};
    }
    std::vector<float> pairs(entries * 2);
    for (int k = 0; k < curve.KeyCount(); ++k)
    {
        const int neighbour = std::clamp(in ? k - 1 : k + 1, 0, curve.KeyCount() - 1);
        const float t = curve.times[size_t(k)];
        const float third = (curve.times[size_t(neighbour)] - t) / 3.0f;
        for (int c = 0; c < curve.stride; ++c)
        {
            const size_t at = size_t(k) * size_t(curve.stride) + size_t(c);
            pairs[at * 2] = t + third;
            pairs[at * 2 + 1] = raw[at];
        }
    }
    return pairs;
}

CURVE_INTERPOLATION InterpolationOf(std::string_view name)
{
    if (name == "STEP")
    {
        return CURVE_INTERPOLATION::Step;
    }
    return name == "BEZIER" ? CURVE_INTERPOLATION::Bezier : CURVE_INTERPOLATION::Linear;
}

// The interpolation of each key: the names of the sampler's Name_array, split at spaces, tabs and line breaks. The
// bytes are tested one by one: a search for the next separator asked the C library once per byte of every name.
void ReadInterpolations(std::string_view names, std::vector<CURVE_INTERPOLATION>* interpolation)
{
    const auto separates = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    for (size_t at = 0; at < names.size();)
    {
        if (separates(names[at]))
        {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < names.size() && !separates(names[end]))
        {
            ++end;
        }
        interpolation->push_back(InterpolationOf(names.substr(at, end - at)));
        at = end;
    }
}

// The sampler's curve; false with the reason when it has no usable input or output.
bool ReadCurve(ELEMENT sampler, ANIMATION_CURVE* curve, std::string* why)
{
    ELEMENT sources[5] = {};
    const char* const semantics[5] = {"INPUT", "OUTPUT", "INTERPOLATION", "IN_TANGENT", "OUT_TANGENT"};
    for (ELEMENT input = FirstChildElement(sampler); input; input = NextSiblingElement(input))
    {
        const std::string_view semantic = ElementIs(input, "input") ? ElementAttribute(input, "semantic") : "";
        const auto named = std::find(std::begin(semantics), std::end(semantics), semantic);
        if (named != std::end(semantics))
        {
            sources[named - std::begin(semantics)] = ById(WithoutHash(ElementAttribute(input, "source")));
        }
    }
    if (!sampler || !sources[0] || !sources[1])
    {
        *why = !sampler ? "its sampler is missing" : "its sampler lacks an INPUT or OUTPUT source";
        return false;
    }
    curve->times = ReadFloatArray(sources[0]);
    curve->values = ReadFloatArray(sources[1]);
    const int keys = curve->KeyCount();
    if (keys == 0 || curve->values.size() < size_t(keys))
    {
        *why = "its sampler has no keys";
        return false;
    }
    curve->stride = int(curve->values.size() / size_t(keys));
    ReadInterpolations(ElementText(ChildElement(sources[2], "Name_array")), &curve->interpolation);
    if (std::find(curve->interpolation.begin(), curve->interpolation.end(), CURVE_INTERPOLATION::Bezier) !=
        curve->interpolation.end())
    {
        curve->inTangents = ReadTangents(sources[3], *curve, true);
        curve->outTangents = ReadTangents(sources[4], *curve, false);
    }
    return true;
}

// The first value a member or index selector names in an element of the kind, and how many values the target
// covers; false when the selector means nothing for the kind.
bool SelectValues(TRANSFORM_KIND kind, std::string_view selector, int* first, int* count)
{
    const int size = TransformValueCount(kind);
    *first = 0;
    *count = size;
    if (selector.empty())
    {
        return true;
    }
    *count = 1;
    if (selector[0] == '.')
    {
        const std::string_view member = selector.substr(1);
        const char* const names[] = {"X", "Y", "Z", "ANGLE"};
        for (int i = 0; i < 4; ++i)
        {
            if (member == names[i])
            {
                *first = (i == 3 && kind != TRANSFORM_KIND::Rotate) ? -1 : i;
                return *first >= 0 && *first < size;
            }
        }
        return false;
    }
    // "(i)" or "(i)(j)": a matrix's row i, column j is value i * 4 + j.
    int indices[2] = {0, 0};
    int found = 0;
    size_t at = 0;
    while (found < 2 && at < selector.size() && selector[at] == '(')
    {
        const size_t close = selector.find(')', at);
        if (close == std::string_view::npos)
        {
            return false;
        }
        indices[found++] = ParseDecimalInt(selector.substr(at + 1, close - at - 1));
        at = close + 1;
    }
    if (found == 0 || at != selector.size())
    {
        return false;
    }
    *first = found == 2 ? indices[0] * 4 + indices[1] : indices[0];
    return *first >= 0 && *first < size;
}

// Binds one channel to its node and transform element; false with the reason when it cannot be.
bool BindChannel(ELEMENT channel, const NODE_GRAPH& graph, BOUND_CHANNEL* bound, std::string* why)
{
    const std::string_view target = ElementAttribute(channel, "target");
    const size_t slash = target.find('/');
    if (slash == std::string_view::npos)
    {
        *why = "the target names no transform element";
        return false;
    }
    const std::string_view id = target.substr(0, slash);
    std::string_view rest = target.substr(slash + 1);
    const size_t selectorAt = rest.find_first_of(".(");
    const std::string_view sid = rest.substr(0, selectorAt);
    const std::string_view selector = selectorAt == std::string_view::npos ? "" : rest.substr(selectorAt);
    bound->node = graph.FindAnywhere("id", id);
    if (bound->node < 0)
    {
        *why = "no node of the scene has the id " + Quoted(id);
        return false;
    }
    const TRANSFORM_LIST& transforms = graph.nodes[size_t(bound->node)].transforms;
    bound->element = FindTransformElement(transforms, sid);
    if (bound->element < 0)
    {
        *why = "the node has no transform element with the sid " + Quoted(sid);
        return false;
    }
    const TRANSFORM_KIND kind = transforms[size_t(bound->element)].kind;
    int count = 0;
    if (!SelectValues(kind, selector, &bound->first, &count))
    {
        *why = "the member " + Quoted(selector) + " means nothing for that element";
        return false;
    }
    if (!ReadCurve(ById(WithoutHash(ElementAttribute(channel, "source"))), &bound->curve, why))
    {
        return false;
    }
    if (bound->curve.stride != count)
    {
        *why = "its keys hold " + std::to_string(bound->curve.stride) + " numbers, the target " +
               std::to_string(count);
        return false;
    }
    bound->wholeMatrix = kind == TRANSFORM_KIND::Matrix && count == 16;
    return true;
}

// Every channel below element (animations nest), in document order.
void CollectChannels(ELEMENT element, std::vector<ELEMENT>* channels, int depth)
{
    for (ELEMENT child = FirstChildElement(element); child && depth < kMaxElementDepth; child = NextSiblingElement(child))
    {
        const std::string_view name = ElementName(child);
        if (name == "channel")
        {
            channels->push_back(child);
        }
        else if (name == "animation")
        {
            CollectChannels(child, channels, depth + 1);
        }
    }
}

// A matrix's parts: translation, rotation as a unit quaternion (w, x, y, z) and scale along its columns.
struct MATRIX_PARTS
{
    double translation[3];
    double rotation[4];
    double scale[3];
};

// Values as written (row by row) into parts. A mirroring matrix keeps its mirror in the first scale.
MATRIX_PARTS Decompose(const float* v)
{
    MATRIX_PARTS parts{};
    double r[3][3];
    for (int c = 0; c < 3; ++c)
    {
        parts.translation[c] = v[c * 4 + 3];
        const double length = std::sqrt(double(v[c]) * v[c] + double(v[4 + c]) * v[4 + c] + double(v[8 + c]) * v[8 + c]);
        parts.scale[c] = length;
        for (int row = 0; row < 3; ++row)
        {
            r[row][c] = length > 0.0 ? v[row * 4 + c] / length : (row == c ? 1.0 : 0.0);
        }
    }
    const double determinant = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                               r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                               r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    if (determinant < 0.0)
    {
        parts.scale[0] = -parts.scale[0];
        for (int row = 0; row < 3; ++row)
        {
            r[row][0] = -r[row][0];
        }
    }
    double* q = parts.rotation;
    const double trace = r[0][0] + r[1][1] + r[2][2];
    if (trace > 0.0)
    {
        const double s = 2.0 * std::sqrt(trace + 1.0);
        q[0] = 0.25 * s;
        q[1] = (r[2][1] - r[1][2]) / s;
        q[2] = (r[0][2] - r[2][0]) / s;
        q[3] = (r[1][0] - r[0][1]) / s;
    }
    else if (r[0][0] > r[1][1] && r[0][0] > r[2][2])
    {
        const double s = 2.0 * std::sqrt(1.0 + r[0][0] - r[1][1] - r[2][2]);
        q[0] = (r[2][1] - r[1][2]) / s;
        q[1] = 0.25 * s;
        q[2] = (r[0][1] + r[1][0]) / s;
        q[3] = (r[0][2] + r[2][0]) / s;
    }
    else if (r[1][1] > r[2][2])
    {
        const double s = 2.0 * std::sqrt(1.0 + r[1][1] - r[0][0] - r[2][2]);
        q[0] = (r[0][2] - r[2][0]) / s;
        q[1] = (r[0][1] + r[1][0]) / s;
        q[2] = 0.25 * s;
        q[3] = (r[1][2] + r[2][1]) / s;
    }
    else
    {
        const double s = 2.0 * std::sqrt(1.0 + r[2][2] - r[0][0] - r[1][1]);
        q[0] = (r[1][0] - r[0][1]) / s;
        q[1] = (r[0][2] + r[2][0]) / s;
        q[2] = (r[1][2] + r[2][1]) / s;
        q[3] = 0.25 * s;
    }
    return parts;
}

// Spherical interpolation of unit quaternions along the shorter arc.
void Slerp(const double* a, const double* b, double f, double* out)
{
    double cosine = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    const double sign = cosine < 0.0 ? -1.0 : 1.0;
    cosine *= sign;
    double wa = 1.0 - f;
    double wb = f * sign;
    if (cosine < 0.9995)
    {
        const double angle = std::acos(cosine);
        wa = std::sin((1.0 - f) * angle) / std::sin(angle);
        wb = sign * std::sin(f * angle) / std::sin(angle);
    }
    double length = 0.0;
    for (int k = 0; k < 4; ++k)
    {
        out[k] = wa * a[k] + wb * b[k];
        length += out[k] * out[k];
    }
    length = std::sqrt(length);
    for (int k = 0; k < 4; ++k)
    {
        out[k] /= length;
    }
}

// The parts of the two keys around the segment a whole-matrix channel interpolated last: the frames of one segment
// follow each other, and the next segment starts at the key the last one ended at.
struct SEGMENT_PARTS
{
    int segment = -1;
    MATRIX_PARTS start;
    MATRIX_PARTS end;
};

// The parts of segment k's keys (values as written, 16 per key), decomposed only when k is not the last segment.
const SEGMENT_PARTS& PartsOfSegment(const std::vector<float>& values, int k, SEGMENT_PARTS* parts)
{
    if (parts->segment != k)
    {
        parts->start = k > 0 && parts->segment == k - 1 ? parts->end : Decompose(&values[size_t(k) * 16]);
        parts->end = Decompose(&values[size_t(k + 1) * 16]);
        parts->segment = k;
    }
    return *parts;
}

// Two whole-matrix keys interpolated by their parts, written back as 16 values row by row.
void InterpolateMatrices(const MATRIX_PARTS& pa, const MATRIX_PARTS& pb, double f, float* out)
{
    double q[4];
    Slerp(pa.rotation, pb.rotation, f, q);
    const double w = q[0], x = q[1], y = q[2], z = q[3];
    const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                            {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                            {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
    for (int row = 0; row < 3; ++row)
    {
        for (int c = 0; c < 3; ++c)
        {
            const double scale = pa.scale[c] + f * (pb.scale[c] - pa.scale[c]);
            out[row * 4 + c] = float(r[row][c] * scale);
        }
        out[row * 4 + 3] = float(pa.translation[row] + f * (pb.translation[row] - pa.translation[row]));
    }
    out[12] = out[13] = out[14] = 0.0f;
    out[15] = 1.0f;
}

// The channel's numbers at time t into its element's values.
void ApplyChannel(const BOUND_CHANNEL& channel, double t, TRANSFORM_ELEMENT* element, BEZIER_SEARCHES* searches,
                  SEGMENT_PARTS* parts)
{
    const ANIMATION_CURVE& curve = channel.curve;
    double fraction = 0.0;
    const int k = curve.Segment(t, &fraction);
    const bool linear = k >= 0 && (size_t(k) >= curve.interpolation.size() ||
                                   curve.interpolation[size_t(k)] == CURVE_INTERPOLATION::Linear);
    if (channel.wholeMatrix && linear && fraction > 0.0 && fraction < 1.0)
    {
        const SEGMENT_PARTS& keys = PartsOfSegment(curve.values, k, parts);
        InterpolateMatrices(keys.start, keys.end, fraction, element->values);
        return;
    }
    curve.EvaluateSegment(t, k, fraction, element->values + channel.first, searches);
}

// Where the baked frames go: a skinned model's joints or an animated node's own model.
struct BAKE_TARGET
{
    MODEL3D* model;
    const SKINNED_MODEL* skin; // null: rigid, one matrix per frame
    int node;                  // rigid: the model's node
    bool topLevel;             // rigid: the node matrix carries the up-axis turn
};

bool Moves(const NODE_GRAPH& graph, const std::vector<bool>& animated, int node)
{
    for (; node >= 0; node = graph.nodes[size_t(node)].parent)
    {
        if (animated[size_t(node)])
        {
            return true;
        }
    }
    return false;
}

// The models whose frames the channels change, each given an animation of frameCount frames.
std::vector<BAKE_TARGET> PrepareTargets(const SKELETAL_LOAD& load, const std::vector<bool>& animated, int frameCount)
{
    std::vector<BAKE_TARGET> targets;
    for (const SKINNED_MODEL& skin : load.skins)
    {
        if (std::any_of(skin.jointNodes.begin(), skin.jointNodes.end(),
                        [&](int node) { return node >= 0 && Moves(load.graph, animated, node); }))
        {
            targets.push_back({skin.model, &skin, -1, false});
        }
    }
    for (const NODE_MODEL& record : load.models)
    {
        if (record.node >= 0 && animated[size_t(record.node)] && !record.model->armature)
        {
            targets.push_back({record.model, nullptr, record.node, record.topLevel});
        }
    }
    std::vector<BAKE_TARGET> allocated;
    // The frames of one load together stay within what one animation may hold: a short document can animate
    // thousands of nodes over a long timeline, and its text bounds neither count.
    long long matricesLeft = kMaxAnimationMatrices;
    for (const BAKE_TARGET& target : targets)
    {
        const int matrices = target.skin ? target.model->armature->jointCount : 1;
        const std::string model = "animation of model " + Quoted(target.model->name ? target.model->name : "");
        const long long needed = static_cast<long long>(frameCount) * matrices;
        if (needed <= kMaxAnimationMatrices && needed > matricesLeft)
        {
            ReportSkipped(model, "the load's animations already hold " +
                                     std::to_string(kMaxAnimationMatrices - matricesLeft) + " of its " +
                                     std::to_string(kMaxAnimationMatrices) + " matrices: the model keeps its rest pose");
            continue;
        }
        // Baking writes every matrix of a rigid model's frames and every resolved joint's; only the matrices of
        // joints without a node keep the identity they start with.
        const std::vector<int>* joints = target.skin ? &target.skin->jointNodes : nullptr;
        const bool unresolved = joints && (joints->size() < size_t(matrices) ||
                                           std::find(joints->begin(), joints->end(), -1) != joints->end());
        ANIMATION* animation = new ANIMATION;
        if (!AllocateFrames(animation, frameCount, matrices, unresolved))
        {
            delete animation;
            ReportSkipped(model, std::to_string(frameCount) + " frames x " + std::to_string(matrices) +
                                     " matrices is more than " + std::to_string(kMaxAnimationMatrices) +
                                     ": the model keeps its rest pose");
            continue;
        }
        matricesLeft -= needed;
        animation->framesPerSecond = kBakeFramesPerSecond;
        animation->seconds = -kAnimationTickSeconds; // the first tick shows time 0
        delete target.model->animation;
        target.model->animation = animation;
        if (target.skin)
        {
            for (int j = 0; j < target.model->armature->jointCount; ++j)
            {
                if (ARMATURE_JOINT* joint = target.model->armature->GetJoint(j))
                {
                    joint->animated = true;
                }
            }
        }
        allocated.push_back(target);
    }
    return allocated;
}

// What baking keeps from frame to frame. Only what some target reads is computed: the local matrix of each rigid
// target's node, and the worlds of the joints of skinned targets (with their moving ancestors). Each is computed
// again only when what it depends on changed since the previous frame; otherwise the previous frame's matrix is
// copied. Every matrix comes out of the same operations in the same order as composing the whole graph each frame.
// Rigid targets posed by the same numbers (twins) are baked once: the others copy the frames. The flags are bytes,
// not bits: each frame reads and writes them for every posed node and target.
struct BAKE_STATE
{
    std::vector<TRANSFORM_LIST> lists;         // per node: an animated node's elements with the channels' numbers
    std::vector<TRANSFORM_CHAIN> chains;       // per node: the list's composition
    std::vector<uint8_t> needsLocal;           // an animated node whose local some target reads
    std::vector<uint8_t> needsWorld;           // a moving joint node of a skinned target, or a moving ancestor of one
    std::vector<DMATRIX4> locals;              // per node, in the document's frame
    std::vector<DMATRIX4> worlds;              // per node
    std::vector<uint8_t> localChanged;         // this frame's local differs from the previous frame's
    std::vector<uint8_t> worldChanged;         // this frame's world differs from the previous frame's
    std::vector<DMATRIX4> left;                // per target: the up-axis turn (rigid) or the inverse controller world
    std::vector<uint8_t> leftIsIdentity;       // per target: left is the identity bit for bit
    std::vector<int> twinOf;                   // per target: the earlier rigid target whose frames it copies, or -1
    std::vector<const BOUND_CHANNEL*> applied; // the channels of nodes that need their local, in document order
    std::vector<SEGMENT_PARTS> appliedParts;   // per applied channel: its whole-matrix keys' parts
    std::vector<size_t> posed;                 // the nodes that need their local or world, parents first
    std::vector<size_t> firstAnimated;         // per node: the first element a channel writes (SIZE_MAX: none)
};

template <typename T> void AppendBytes(std::string* key, const T* data, size_t count)
{
    key->append(reinterpret_cast<const char*>(data), count * sizeof(T));
}

template <typename T> void AppendVector(std::string* key, const std::vector<T>& values)
{
    const size_t size = values.size();
    AppendBytes(key, &size, 1);
    AppendBytes(key, values.data(), size);
}

// Everything a rigid target's frames are made of, as bytes: the matrix left of its local, its node's elements at
// rest, and the channels that drive them in the order they are applied, with their curves. Two targets with the
// same key get the same frames bit for bit.
std::string PoseKey(const DMATRIX4& left, const TRANSFORM_LIST& rest, const std::vector<const BOUND_CHANNEL*>& driving)
{
    std::string key;
    AppendBytes(&key, left.m, 16);
    for (const TRANSFORM_ELEMENT& element : rest)
    {
        AppendBytes(&key, &element.kind, 1);
        AppendBytes(&key, &element.usable, 1);
        AppendBytes(&key, element.values, 16);
    }
    for (const BOUND_CHANNEL* channel : driving)
    {
        const ANIMATION_CURVE& curve = channel->curve;
        const int numbers[4] = {channel->element, channel->first, channel->wholeMatrix ? 1 : 0, curve.stride};
        AppendBytes(&key, numbers, 4);
        AppendVector(&key, curve.times);
        AppendVector(&key, curve.values);
        AppendVector(&key, curve.interpolation);
        AppendVector(&key, curve.inTangents);
        AppendVector(&key, curve.outTangents);
    }
    return key;
}

// twinOf of every target: the first earlier rigid target with the same pose key.
void FindTwins(const NODE_GRAPH& graph, const std::vector<BOUND_CHANNEL>& channels,
               const std::vector<BAKE_TARGET>& targets, BAKE_STATE* state)
{
    std::vector<std::vector<const BOUND_CHANNEL*>> driving(graph.nodes.size());
    for (const BOUND_CHANNEL& channel : channels)
    {
        driving[size_t(channel.node)].push_back(&channel);
    }
    std::unordered_map<std::string, int> first;
    state->twinOf.assign(targets.size(), -1);
    for (size_t t = 0; t < targets.size(); ++t)
    {
        const int node = targets[t].node;
        if (!targets[t].skin)
        {
            const std::string key =
                PoseKey(state->left[t], graph.nodes[size_t(node)].transforms, driving[size_t(node)]);
            const int found = first.emplace(key, int(t)).first->second;
            state->twinOf[t] = found == int(t) ? -1 : found;
        }
    }
}

void MarkNeeds(const NODE_GRAPH& graph, const std::vector<bool>& animated, const std::vector<BAKE_TARGET>& targets,
               BAKE_STATE* state)
{
    const size_t count = graph.nodes.size();
    std::vector<bool> moves(count, false); // the node or an ancestor is animated
    for (size_t i = 0; i < count; ++i)
    {
        const int parent = graph.nodes[i].parent;
        moves[i] = animated[i] || (parent >= 0 && moves[size_t(parent)]);
    }
    state->needsLocal.assign(count, false);
    state->needsWorld.assign(count, false);
    for (size_t t = 0; t < targets.size(); ++t)
    {
        const BAKE_TARGET& target = targets[t];
        if (!target.skin)
        {
            state->needsLocal[size_t(target.node)] = state->needsLocal[size_t(target.node)] || state->twinOf[t] < 0;
            continue;
        }
        for (int joint : target.skin->jointNodes)
        {
            for (int node = joint; node >= 0 && moves[size_t(node)] && !state->needsWorld[size_t(node)];
                 node = graph.nodes[size_t(node)].parent)
            {
                state->needsWorld[size_t(node)] = true;
                state->needsLocal[size_t(node)] = state->needsLocal[size_t(node)] || animated[size_t(node)];
            }
        }
    }
}

void PrepareBake(const NODE_GRAPH& graph, const std::vector<bool>& animated, const std::vector<BOUND_CHANNEL>& channels,
                 const std::vector<BAKE_TARGET>& targets, BAKE_STATE* state)
{
    const DMATRIX4 identity = DIdentity();
    for (const BAKE_TARGET& target : targets)
    {
        const int controller = target.skin ? target.skin->controllerNode : -1;
        const DMATRIX4 left = !target.skin      ? UpAxisTurn(target.topLevel)
                              : controller >= 0 ? DInverse(graph.nodes[size_t(controller)].world)
                                                : DInverse(identity);
        state->left.push_back(left);
        state->leftIsIdentity.push_back(std::memcmp(left.m, identity.m, sizeof left.m) == 0);
    }
    FindTwins(graph, channels, targets, state);
    MarkNeeds(graph, animated, targets, state);
    const size_t count = graph.nodes.size();
    state->lists.resize(count);
    state->chains.resize(count);
    state->locals.resize(count);
    state->worlds.resize(count);
    state->localChanged.assign(count, false);
    state->worldChanged.assign(count, false);
    for (size_t i = 0; i < count; ++i)
    {
        state->lists[i] = state->needsLocal[i] ? graph.nodes[i].transforms : TRANSFORM_LIST();
        state->locals[i] = graph.nodes[i].local;
        state->worlds[i] = graph.nodes[i].world;
        if (state->needsLocal[i] || state->needsWorld[i])
        {
            state->posed.push_back(i);
        }
    }
    state->firstAnimated.assign(count, SIZE_MAX);
    for (const BOUND_CHANNEL& channel : channels)
    {
        const size_t node = size_t(channel.node);
        if (state->needsLocal[node])
        {
            state->applied.push_back(&channel);
            state->appliedParts.emplace_back();
            state->firstAnimated[node] = std::min(state->firstAnimated[node], size_t(channel.element));
        }
    }
}

// The locals and worlds of frame f at time t (the first frame computes all of them).
void PoseGraph(const NODE_GRAPH& graph, double t, int f, BAKE_STATE* state, BEZIER_SEARCHES* searches)
{
    for (size_t c = 0; c < state->applied.size(); ++c)
    {
        const BOUND_CHANNEL& channel = *state->applied[c];
        ApplyChannel(channel, t, &state->lists[size_t(channel.node)][size_t(channel.element)], searches,
                     &state->appliedParts[c]);
    }
    for (const size_t i : state->posed)
    {
        if (state->needsLocal[i])
        {
            bool changed = false;
            // Only the channels write the list, so the elements before the first they write never change.
            state->locals[i] = state->chains[i].Compose(state->lists[i], &changed, state->firstAnimated[i]);
            state->localChanged[i] = changed;
        }
        if (state->needsWorld[i])
        {
            const int parent = graph.nodes[i].parent;
            const bool changed =
                f == 0 || state->localChanged[i] || (parent >= 0 && state->worldChanged[size_t(parent)]);
            state->worldChanged[i] = changed;
            if (changed)
            {
                state->worlds[i] =
                    parent < 0 ? state->locals[i] : DMultiply(state->worlds[size_t(parent)], state->locals[i]);
            }
        }
    }
}

// left * m, where left may be the identity bit for bit.
MATRIX4 LeftTimes(const BAKE_STATE& state, size_t target, const DMATRIX4& m)
{
    return ToFloat(state.leftIsIdentity[target] ? DIdentityTimes(m) : DMultiply(state.left[target], m));
}

// Frame f of every target: computed where its local or world changed, else the previous frame's matrix.
void BakeFrame(const std::vector<BAKE_TARGET>& targets, const BAKE_STATE& state, int f)
{
    for (size_t t = 0; t < targets.size(); ++t)
    {
        const BAKE_TARGET& target = targets[t];
        ANIMATION_FRAME* frames = target.model->animation->frames;
        ANIMATION_FRAME& frame = frames[f];
        if (state.twinOf[t] >= 0)
        {
            continue;
        }
        if (!target.skin)
        {
            const bool changed = f == 0 || state.localChanged[size_t(target.node)];
            frame.matrices[0] =
                changed ? LeftTimes(state, t, state.locals[size_t(target.node)]) : frames[f - 1].matrices[0];
            continue;
        }
        for (size_t j = 0; j < target.skin->jointNodes.size() && int(j) < frame.matrixCount; ++j)
        {
            const int node = target.skin->jointNodes[j];
            if (node >= 0)
            {
                const bool changed = f == 0 || state.worldChanged[size_t(node)];
                frame.matrices[j] =
                    changed ? LeftTimes(state, t, state.worlds[size_t(node)]) : frames[f - 1].matrices[j];
            }
        }
    }
}

// Each twin's frames: its first twin's, which were baked.
void CopyTwinFrames(const std::vector<BAKE_TARGET>& targets, const BAKE_STATE& state)
{
    for (size_t t = 0; t < targets.size(); ++t)
    {
        if (state.twinOf[t] >= 0)
        {
            const ANIMATION* from = targets[size_t(state.twinOf[t])].model->animation;
            ANIMATION* to = targets[t].model->animation;
            const size_t count = size_t(from->frameCount) * size_t(from->matricesPerFrame);
            std::copy(from->matrixBlock, from->matrixBlock + count, to->matrixBlock);
        }
    }
}
} // namespace

void ImportAnimationsExtended(MODEL3D* root)
{
    (void)root;
    std::vector<ELEMENT> channelElements;
    int clips = 0;
    for (ELEMENT library = FirstChildElement(g_ImportContext.root); library; library = NextSiblingElement(library))
    {
        if (ElementIs(library, "library_animations"))
        {
            CollectChannels(library, &channelElements, 1);
        }
        else if (ElementIs(library, "library_animation_clips"))
        {
            for (ELEMENT clip = FirstChildElement(library); clip; clip = NextSiblingElement(clip))
            {
                clips += ElementIs(clip, "animation_clip") ? 1 : 0;
            }
        }
    }
    if (channelElements.empty())
    {
        return;
    }
    SKELETAL_LOAD& load = CurrentSkeletalLoad();
    const NODE_GRAPH& graph = load.graph;
    std::vector<BOUND_CHANNEL> channels;
    std::vector<bool> animated(graph.nodes.size(), false);
    float duration = 0.0f;
    for (ELEMENT element : channelElements)
    {
        BOUND_CHANNEL channel;
        std::string why;
        if (!BindChannel(element, graph, &channel, &why))
        {
            ReportSkipped("channel " + Quoted(ElementAttribute(element, "target")), why);
            continue;
        }
        animated[size_t(channel.node)] = true;
        duration = std::max(duration, channel.curve.LastTime());
        channels.push_back(std::move(channel));
    }
    if (clips > 0)
    {
        ReportSkipped(std::to_string(clips) + " animation clip" + (clips == 1 ? "" : "s"),
                      "clips are not played apart: the whole timeline plays");
    }
    // Counted in double: a last key at 1e9 s or beyond float's range would wrap an int before any limit is checked.
    const double frames = std::ceil(double(duration) * kBakeFramesPerSecond - 1e-3) + 1.0;
    if (!(frames <= double(kMaxAnimationMatrices)))
    {
        char seconds[32];
        snprintf(seconds, sizeof seconds, "%g", double(duration));
        ReportSkipped("animations", std::string("the last key at ") + seconds + " s needs more than " +
                                        std::to_string(kMaxAnimationMatrices) +
                                        " frames: every model keeps its rest pose");
        return;
    }
    const int frameCount = int(frames);
    const std::vector<BAKE_TARGET> targets = PrepareTargets(load, animated, frameCount);
    if (targets.empty())
    {
        return;
    }
    BAKE_STATE state;
    PrepareBake(graph, animated, channels, targets, &state);
    std::vector<double> times(size_t(frameCount), 0.0);
    for (int f = 0; f < frameCount; ++f)
    {
        times[size_t(f)] = std::min(double(f) / kBakeFramesPerSecond, double(duration));
    }
    BEZIER_SEARCHES searches(times);
    for (int f = 0; f < frameCount; ++f)
    {
        PoseGraph(graph, times[size_t(f)], f, &state, &searches);
        BakeFrame(targets, state, f);
    }
    CopyTwinFrames(targets, state);
}
