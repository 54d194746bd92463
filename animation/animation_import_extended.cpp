// Animation channels of the extended import, sampled in time and baked into frames (see
// animation_import_extended.h).
#include "animation/animation_import_extended.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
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

// The sampler's curve; false with the reason when it has no usable input or output.
bool ReadCurve(ELEMENT sampler, ANIMATION_CURVE* curve, std::string* why)
{
    ELEMENT sources[5] = {};
    const char* const semantics[5] = {"INPUT", "OUTPUT", "INTERPOLATION", "IN_TANGENT", "OUT_TANGENT"};
    for (ELEMENT input = FirstChildElement(sampler); input; input = NextSiblingElement(input))
    {
        for (int s = 0; s < 5; ++s)
        {
            if (ElementIs(input, "input") && ElementAttribute(input, "semantic") == semantics[s])
            {
                sources[s] = ById(WithoutHash(ElementAttribute(input, "source")));
            }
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
    std::string_view names = ElementText(ChildElement(sources[2], "Name_array"));
    size_t at = 0;
    while ((at = names.find_first_not_of(" \t\n\r", at)) != std::string_view::npos)
    {
        const size_t end = std::min(names.find_first_of(" \t\n\r", at), names.size());
        curve->interpolation.push_back(InterpolationOf(names.substr(at, end - at)));
        at = end;
    }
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
        if (ElementIs(child, "channel"))
        {
            channels->push_back(child);
        }
        else if (ElementIs(child, "animation"))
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

// Two whole-matrix keys (as written) interpolated by their parts, written back as 16 values row by row.
void InterpolateMatrices(const float* a, const float* b, double f, float* out)
{
    const MATRIX_PARTS pa = Decompose(a);
    const MATRIX_PARTS pb = Decompose(b);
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
void ApplyChannel(const BOUND_CHANNEL& channel, double t, TRANSFORM_ELEMENT* element)
{
    const ANIMATION_CURVE& curve = channel.curve;
    double fraction = 0.0;
    const int k = curve.Segment(t, &fraction);
    const bool linear = k >= 0 && (size_t(k) >= curve.interpolation.size() ||
                                   curve.interpolation[size_t(k)] == CURVE_INTERPOLATION::Linear);
    if (channel.wholeMatrix && linear && fraction > 0.0 && fraction < 1.0)
    {
        InterpolateMatrices(&curve.values[size_t(k) * 16], &curve.values[size_t(k + 1) * 16], fraction,
                            element->values);
        return;
    }
    curve.Evaluate(t, element->values + channel.first);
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
    for (const BAKE_TARGET& target : targets)
    {
        const int matrices = target.skin ? target.model->armature->jointCount : 1;
        ANIMATION* animation = new ANIMATION;
        if (!AllocateFrames(animation, frameCount, matrices))
        {
            delete animation;
            ReportSkipped("animation of model " + Quoted(target.model->name ? target.model->name : ""),
                          std::to_string(frameCount) + " frames x " + std::to_string(matrices) +
                              " matrices is more than " + std::to_string(kMaxAnimationMatrices) +
                              ": the model keeps its rest pose");
            continue;
        }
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

// Frame f of every target from the graph's node worlds at that frame's time.
void BakeFrame(const NODE_GRAPH& graph, const std::vector<BAKE_TARGET>& targets, const std::vector<DMATRIX4>& locals,
               const std::vector<DMATRIX4>& worlds, int f)
{
    for (const BAKE_TARGET& target : targets)
    {
        ANIMATION_FRAME& frame = target.model->animation->frames[f];
        if (!target.skin)
        {
            frame.matrices[0] = ToFloat(DMultiply(UpAxisTurn(target.topLevel), locals[size_t(target.node)]));
            continue;
        }
        const int controller = target.skin->controllerNode;
        const DMATRIX4 toController = DInverse(controller >= 0 ? graph.nodes[size_t(controller)].world : DIdentity());
        for (size_t j = 0; j < target.skin->jointNodes.size() && int(j) < frame.matrixCount; ++j)
        {
            const int node = target.skin->jointNodes[j];
            if (node >= 0)
            {
                frame.matrices[j] = ToFloat(DMultiply(toController, worlds[size_t(node)]));
            }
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
    std::vector<DMATRIX4> locals(graph.nodes.size());
    std::vector<DMATRIX4> worlds;
    std::vector<TRANSFORM_LIST> lists(graph.nodes.size());
    for (int f = 0; f < frameCount; ++f)
    {
        const double t = std::min(double(f) / kBakeFramesPerSecond, double(duration));
        for (size_t i = 0; i < graph.nodes.size(); ++i)
        {
            if (animated[i])
            {
                lists[i] = graph.nodes[i].transforms;
            }
        }
        for (const BOUND_CHANNEL& channel : channels)
        {
            ApplyChannel(channel, t, &lists[size_t(channel.node)][size_t(channel.element)]);
        }
        for (size_t i = 0; i < graph.nodes.size(); ++i)
        {
            locals[i] = animated[i] ? ComposeTransformElements(lists[i]) : graph.nodes[i].local;
        }
        graph.ComposeWorlds(locals, &worlds);
        BakeFrame(graph, targets, locals, worlds, f);
    }
}
