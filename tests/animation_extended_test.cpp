// The extended import's skins and animations on small documents written for one behaviour each: animation curves
// (LINEAR, STEP, BEZIER with two- and one-dimensional tangents), joints resolved by sid, name or IDREF below their
// skeleton roots and drawn at their own node transforms, unresolved joints reported instead of printed, the four
// strongest influences renormalised, a vertex without influences on the bind shape, two skins on two skeletons,
// and channels of every target form (member, matrix element, whole element, nested animations) moving nodes that
// are not joints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "animation/animation.h"
#include "animation/animation_curves.h"
#include "animation/armature.h"
#include "import/document.h"
#include "import/import_report.h"
#include "render/vertex.h"
#include "scene/model.h"
#include "scene/scene.h"
#include "tests/gl_test_support.h"
#include "tests/import_test_support.h"

namespace
{

struct CURVE_CASE
{
    const char* what;
    CURVE_INTERPOLATION mode;
    std::vector<float> inTangents;  // (time, value) per key, or one value per key
    std::vector<float> outTangents;
    double t;
    float expected;
};

// Keys (0 s, 0) and (1 s, 1); the BEZIER control points (1/3, 1) and (2/3, 1) make a curve whose time runs
// evenly, so its value at 0.5 s is 3/8 + 3/8 + 1/8 = 0.875.
TEST(AnimationCurve, EvaluatesEachInterpolation)
{
    const CURVE_CASE cases[] = {
        {"linear, a quarter in", CURVE_INTERPOLATION::Linear, {}, {}, 0.25, 0.25f},
        {"step holds the key", CURVE_INTERPOLATION::Step, {}, {}, 0.75, 0.0f},
        {"before the first key", CURVE_INTERPOLATION::Linear, {}, {}, -1.0, 0.0f},
        {"after the last key", CURVE_INTERPOLATION::Linear, {}, {}, 3.0, 1.0f},
        {"bezier, 2-D tangents", CURVE_INTERPOLATION::Bezier, {0, 0, 2.0f / 3, 1}, {1.0f / 3, 1, 1, 1}, 0.5, 0.875f},
        {"bezier, 1-D tangents", CURVE_INTERPOLATION::Bezier, {0, 1}, {1, 1}, 0.5, 0.875f},
        {"bezier on the line", CURVE_INTERPOLATION::Bezier, {0, 0, 2.0f / 3, 2.0f / 3}, {1.0f / 3, 1.0f / 3, 1, 1},
         0.3, 0.3f},
    };
    for (const CURVE_CASE& c : cases)
    {
        ANIMATION_CURVE curve;
        curve.times = {0.0f, 1.0f};
        curve.values = {0.0f, 1.0f};
        curve.interpolation = {c.mode, c.mode};
        // One-dimensional tangents are placed a third into the segment, as the import does when it reads them.
        const bool oneDimensional = c.inTangents.size() == 2;
        curve.inTangents = oneDimensional ? std::vector<float>{-1.0f / 3, c.inTangents[0], 2.0f / 3, c.inTangents[1]}
                                          : c.inTangents;
        curve.outTangents = oneDimensional ? std::vector<float>{1.0f / 3, c.outTangents[0], 4.0f / 3, c.outTangents[1]}
                                           : c.outTangents;
        float value = -99.0f;
        curve.Evaluate(c.t, &value);
        EXPECT_NEAR(value, c.expected, 1e-4f) << c.what;
    }
}

// The curve parameter of time t on a BEZIER segment as one plain bisection finds it, step by step.
double PlainBezierParameter(double t, double t0, double c0t, double c1t, double t1)
{
    c0t = std::clamp(c0t, t0, t1);
    c1t = std::clamp(c1t, t0, t1);
    auto at = [&](double s)
    {
        const double r = 1.0 - s;
        return r * r * r * t0 + 3.0 * r * r * s * c0t + 3.0 * r * s * s * c1t + s * s * s * t1;
    };
    double low = 0.0;
    double high = 1.0;
    for (int step = 0; step < 48; ++step)
    {
        const double middle = 0.5 * (low + high);
        (at(middle) < t ? low : high) = middle;
    }
    return 0.5 * (low + high);
}

// Searches side by side find, lane by lane and whatever the number of lanes, the parameter a bisection of its own
// finds, bit for bit: segments with control times inside, outside (clamped), crossed and bunched at one end, a
// segment of no length, far from 0 and below it; times before, at, inside and after each.
TEST(AnimationCurve, BezierSearchesSideBySideMatchPlainBisection)
{
    const double segments[][4] = {
        {0.0, 1.0 / 3, 2.0 / 3, 1.0}, {0.0, 0.166667, 0.333333, 0.5},
        {0.5, -2.0, 3.0, 1.25},       {0.2, 0.9, 0.3, 1.0},
        {1.0, 1.0, 1.0, 2.0},         {1.0, 2.0, 2.0, 2.0},
        {3.0, 3.0, 3.0, 3.0},         {4096.0, 4096.1, 4096.2, 4096.5},
        {-2.0, -1.9, -0.1, -0.05},
    };
    for (const auto& segment : segments)
    {
        const double t0 = segment[0];
        const double t1 = segment[3];
        std::vector<double> times = {t0 - 1.0, t0, std::nextafter(t0, t1 + 1.0), t1, t1 + 0.5};
        for (int i = 1; i < 12; ++i)
        {
            times.push_back(t0 + (t1 - t0) * i / 12.0);
        }
        for (size_t first = 0; first < times.size(); ++first)
        {
            const int count = std::min(int(times.size() - first), 1 + int(first % kBezierLanes));
            double found[kBezierLanes];
            BezierParameters(&times[first], count, t0, segment[1], segment[2], t1, found);
            for (int lane = 0; lane < count; ++lane)
            {
                const double t = times[first + size_t(lane)];
                const double plain = PlainBezierParameter(t, t0, segment[1], segment[2], t1);
                EXPECT_EQ(std::memcmp(&plain, &found[lane], sizeof plain), 0)
                    << "segment from " << t0 << " to " << t1 << ", t " << t << ", lane " << lane << " of " << count;
            }
        }
    }
}

// Evaluating through a bake's shared BEZIER searches gives each value exactly what its own search gives. Three
// values of two curves over two segments: values 0 and 1 share their control times with the other curve's value 0,
// value 2 differs from them only in its first control time, the other curve's value 1 only in its second; the
// times come back to earlier ones, land on keys and include one the bake does not sample.
TEST(AnimationCurve, SharedBezierSearchesGiveEachValueItsOwnResult)
{
    ANIMATION_CURVE a;
    a.times = {0.0f, 0.5f, 1.25f};
    a.stride = 3;
    a.values = {0, 1, 2, 10, -4, 7, -3, 0.5f, 9};
    a.interpolation.assign(3, CURVE_INTERPOLATION::Bezier);
    // (time, value) per key and value.
    a.outTangents = {0.1f, 1, 0.1f, 2, 0.3f, 3, 0.7f, 9, 0.7f, -1, 0.7f, 6, 1.25f, 0, 1.25f, 1, 1.25f, 8};
    a.inTangents = {0, 0, 0, 1, 0, 2, 0.2f, 8, 0.2f, -2, 0.2f, 5, 1.0f, -1, 1.0f, 2, 1.0f, 7};
    ANIMATION_CURVE b = a;
    b.stride = 2;
    b.values = {5, -5, 1, 3, 2, 2};
    b.outTangents = {0.1f, 4, 0.1f, 4, 0.7f, 2, 0.7f, 2, 1.25f, 2, 1.25f, 2};
    b.inTangents = {0, 5, 0, 5, 0.2f, 0, 0.45f, 0, 1.0f, 2, 1.0f, 2};
    std::vector<double> sampled;
    for (int f = 0; f <= 80; ++f)
    {
        sampled.push_back(std::min(f / 60.0, 1.25));
    }
    BEZIER_SEARCHES searches(sampled);
    std::vector<double> asked = sampled;
    asked.insert(asked.begin() + 40, {0.05, 0.7, 1.0 / 60});
    for (const double t : asked)
    {
        for (const ANIMATION_CURVE* curve : {&a, &b})
        {
            float own[3] = {};
            float shared[3] = {};
            curve->Evaluate(t, own);
            curve->Evaluate(t, shared, &searches);
            for (int c = 0; c < curve->stride; ++c)
            {
                EXPECT_EQ(std::memcmp(&own[c], &shared[c], sizeof(float)), 0)
                    << "t " << t << ", value " << c << ": " << own[c] << " vs " << shared[c];
            }
        }
    }
}

// Timed playback as the extended import sets it up: 61 frames sampled 60 times a second, the clock one tick before
// 0 s. Each tick shows the next frame, the first tick frame 0, and the cycle of 61 frames starts again.
TEST(AnimationClock, TimedPlaybackShowsOneFramePerTick)
{
    ANIMATION animation;
    ASSERT_TRUE(AllocateFrames(&animation, 61, 1));
    animation.framesPerSecond = 60.0f;
    animation.seconds = -kAnimationTickSeconds;
    const struct
    {
        int ticks;
        int frame;
    } cases[] = {{1, 0}, {2, 1}, {31, 30}, {61, 60}, {63, 1}, {200, (200 - 1) % 61}};
    int ticked = 0;
    for (const auto& c : cases)
    {
        for (; ticked < c.ticks; ++ticked)
        {
            AdvanceClock(&animation);
        }
        EXPECT_EQ(SelectFrame(&animation) - animation.frames, c.frame) << c.ticks << " ticks";
    }
}

// A document of two skins. Skin "a": a quad of four vertices bound to the joints Up (sid), Named (found by its
// name), Ghost (no node) and Side, with a bind-shape matrix moving it by +1 in z; vertex 0 wholly on Up, whose node
// stands 2 above where the inverse bind matrix expects it; vertex 1 on six influences; vertex 2 on none; vertex 3
// on Ghost alone. Skin "b" on a second skeleton: joints by IDREF, its joint moved by +3 in x.
std::string TwoSkinDocument()
{
    const std::string quad =
        R"(<mesh><source id="QID-p"><float_array id="QID-pa" count="12">0 0 0 1 0 0 1 1 0 0 1 0</float_array></source>
        <vertices id="QID-v"><input semantic="POSITION" source="#QID-p"/></vertices>
        <triangles count="2"><input semantic="VERTEX" source="#QID-v" offset="0"/><p>0 1 2 0 2 3</p></triangles></mesh>)";
    auto geometry = [&](const std::string& id)
    {
        std::string text = quad;
        for (size_t at; (at = text.find("QID")) != std::string::npos;)
        {
            text.replace(at, 3, id);
        }
        return "<geometry id=\"" + id + "\">" + text + "</geometry>";
    };
    const std::string identity = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 ";
    const std::string skinA =
        R"(<controller id="a"><skin source="#qa"><bind_shape_matrix>1 0 0 0 0 1 0 0 0 0 1 1 0 0 0 1</bind_shape_matrix>
        <source id="a-j"><Name_array id="a-ja" count="4">Up Named Ghost Side</Name_array></source>
        <source id="a-m"><float_array id="a-ma" count="64">)" +
        identity + identity + identity + identity + R"(</float_array></source>
        <source id="a-w"><float_array id="a-wa" count="7">1 0.3 0.25 0.2 0.1 0.1 0.05</float_array></source>
        <joints><input semantic="JOINT" source="#a-j"/><input semantic="INV_BIND_MATRIX" source="#a-m"/></joints>
        <vertex_weights count="4"><input semantic="JOINT" source="#a-j" offset="0"/>
        <input semantic="WEIGHT" source="#a-w" offset="1"/><vcount>1 6 0 1</vcount>
        <v>0 0  3 6 0 1 1 2 3 3 1 4 0 5  2 0</v></vertex_weights></skin></controller>)";
    const std::string skinB =
        R"(<controller id="b"><skin source="#qb"><bind_shape_matrix>)" + identity + R"(</bind_shape_matrix>
        <source id="b-j"><IDREF_array id="b-ja" count="1">other-joint</IDREF_array></source>
        <source id="b-m"><float_array id="b-ma" count="16">)" +
        identity + R"(</float_array></source><source id="b-w"><float_array id="b-wa" count="1">1</float_array></source>
        <joints><input semantic="JOINT" source="#b-j"/><input semantic="INV_BIND_MATRIX" source="#b-m"/></joints>
        <vertex_weights count="4"><input semantic="JOINT" source="#b-j" offset="0"/>
        <input semantic="WEIGHT" source="#b-w" offset="1"/><vcount>1 1 1 1</vcount><v>0 0 0 0 0 0 0 0</v>
        </vertex_weights></skin></controller>)";
    const std::string scene = R"(<visual_scene id="s">
        <node id="rig-a" type="JOINT" sid="Root"><node id="up-joint" sid="Up" type="JOINT"><translate>0 2 0</translate></node>
          <node id="n2" name="Named" type="JOINT"/><node id="side" sid="Side" type="JOINT"/></node>
        <node id="rig-b"><node id="other-joint" sid="Up" type="JOINT"><translate>3 0 0</translate></node></node>
        <node id="A" name="A"><instance_controller url="#a"><skeleton>#rig-a</skeleton></instance_controller></node>
        <node id="B" name="B"><instance_controller url="#b"><skeleton>#rig-b</skeleton></instance_controller></node>
        </visual_scene>)";
    return ColladaDocument("Y_UP", "<library_controllers>" + skinA + skinB + "</library_controllers>" +
                                       RequiredLibraries(geometry("qa") + geometry("qb"), scene));
}

MODEL3D* Named(MODEL3D* root, const char* name)
{
    for (MODEL3D* child = root->firstChild; child; child = NextInList(child))
    {
        if (child->name && std::string(child->name) == name)
        {
            return child;
        }
    }
    return nullptr;
}

TEST(ExtendedSkin, JointsInfluencesAndReport)
{
    EnsureGlWindow();
    IMPORT_MODE mode(true);
    SCENE scene;
    MODEL3D* root = scene.AddModel(&scene.models);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(LoadModelFileFrom(root, WriteFixture("two_skins.dae", TwoSkinDocument())));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    MODEL3D* a = Named(root, "A");
    MODEL3D* b = Named(root, "B");
    ASSERT_TRUE(a && a->mesh && a->armature);
    ASSERT_TRUE(b && b->mesh && b->armature);

    // Resolution: Up by sid, Named by name, Ghost by nothing (reported), Side by sid.
    EXPECT_NE(a->armature->GetJoint(0), nullptr);
    EXPECT_NE(a->armature->GetJoint(1), nullptr);
    EXPECT_EQ(a->armature->GetJoint(2), nullptr);
    bool reported = false;
    for (const IMPORT_SKIP& skip : g_ImportReport.skipped)
    {
        reported = reported || skip.reason.find("\"Ghost\"") != std::string::npos;
    }
    EXPECT_TRUE(reported);

    struct VERTEX_CASE
    {
        const char* what;
        int vertex;
        float position[3];      // as drawn before any tick
        float weights[4];       // slots 0..3
        float firstJoint;       // slot 0's joint number
    };
    const float kept = 0.3f + 0.25f + 0.2f + 0.1f;
    const VERTEX_CASE cases[] = {
        {"on Up, its node 2 above its bind", 0, {0, 2, 1}, {1, 0, 0, 0}, 0},
        // Up 0.3 (its 2 up weighted), Named 0.25, Side 0.2, Named 0.1 kept; Up's 0.1 and Side's 0.05 dropped.
        {"six influences: four kept, renormalised", 1, {1, 2 * 0.3f / kept, 1},
         {0.3f / kept, 0.25f / kept, 0.2f / kept, 0.1f / kept}, 0},
        {"no influence: the bind shape", 2, {1, 1, 1}, {1, 0, 0, 0}, -1},
        {"only the unresolved joint: the bind shape", 3, {0, 1, 1}, {1, 0, 0, 0}, -1},
    };
    const VERTEX* vertices = a->mesh->vertices.Vertices();
    ASSERT_EQ(a->mesh->vertices.count, 4);
    for (const VERTEX_CASE& c : cases)
    {
        const VERTEX& v = vertices[c.vertex];
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(v.position[k], c.position[k], 1e-5f) << c.what << " axis " << k;
        }
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_NEAR(v.jointWeights[k], c.weights[k], 1e-5f) << c.what << " slot " << k;
        }
        EXPECT_EQ(v.jointIndices[0], c.firstJoint) << c.what;
    }
    // The second skin follows its own skeleton's joint, named by id.
    const VERTEX* other = b->mesh->vertices.Vertices();
    EXPECT_NEAR(other[2].position[0], 4.0f, 1e-5f);
    EXPECT_NEAR(other[2].position[1], 1.0f, 1e-5f);
}

// Vertices of two influences keep the stronger one first and, of two equally strong, the one listed first.
TEST(ExtendedSkin, TwoInfluencesStrongestFirst)
{
    EnsureGlWindow();
    IMPORT_MODE mode(true);
    std::string document = TwoSkinDocument();
    const std::string weights = "<vcount>1 6 0 1</vcount>\n        <v>0 0  3 6 0 1 1 2 3 3 1 4 0 5  2 0</v>";
    // Joints Up 0, Named 1, Side 3; weights 1 0.3 0.25 0.2 0.1 0.1 0.05.
    document.replace(document.find(weights), weights.size(),
                     "<vcount>2 2 2 1</vcount><v>1 4 0 1  3 2 0 3  3 4 1 5  0 0</v>");
    SCENE scene;
    MODEL3D* root = scene.AddModel(&scene.models);
    ASSERT_TRUE(LoadModelFileFrom(root, WriteFixture("two_influences.dae", document)));
    MODEL3D* a = Named(root, "A");
    ASSERT_TRUE(a && a->mesh);
    ASSERT_EQ(a->mesh->vertices.count, 4);
    const struct
    {
        const char* what;
        float joints[2];
        float weights[2];
    } cases[] = {
        {"the second stronger", {0, 1}, {0.75f, 0.25f}},
        {"the first stronger", {3, 0}, {0.25f / 0.45f, 0.2f / 0.45f}},
        {"equally strong", {3, 1}, {0.5f, 0.5f}},
        {"one influence", {0, 0}, {1, 0}},
    };
    const VERTEX* vertices = a->mesh->vertices.Vertices();
    for (int i = 0; i < 4; ++i)
    {
        for (int k = 0; k < 2; ++k)
        {
            EXPECT_EQ(vertices[i].jointIndices[k], cases[i].joints[k]) << cases[i].what << " slot " << k;
            EXPECT_NEAR(vertices[i].jointWeights[k], cases[i].weights[k], 1e-6f) << cases[i].what << " slot " << k;
        }
    }
}

// An animated skin with a joint that names no node: every frame holds the identity for it, and the joint that
// moves holds its pose.
TEST(ExtendedSkin, AnUnresolvedJointKeepsTheIdentityInEveryFrame)
{
    EnsureGlWindow();
    IMPORT_MODE mode(true);
    std::string document = TwoSkinDocument();
    const std::string rest = "<translate>0 2 0</translate>";
    document.replace(document.find(rest), rest.size(), "<translate sid=\"t\">0 2 0</translate>");
    const std::string animation =
        R"(<library_animations><animation><source id="u-i"><float_array id="u-ia" count="2">0 1</float_array>
        </source><source id="u-o"><float_array id="u-oa" count="2">2 4</float_array></source><sampler id="u-s">
        <input semantic="INPUT" source="#u-i"/><input semantic="OUTPUT" source="#u-o"/></sampler>
        <channel source="#u-s" target="up-joint/t.Y"/></animation></library_animations>)";
    document.insert(document.find("<library_controllers>"), animation);
    SCENE scene;
    MODEL3D* root = scene.AddModel(&scene.models);
    ASSERT_TRUE(LoadModelFileFrom(root, WriteFixture("ghost_animated.dae", document)));
    MODEL3D* a = Named(root, "A");
    ASSERT_TRUE(a && a->animation && a->armature);
    ASSERT_EQ(a->animation->frameCount, 61);
    ASSERT_EQ(a->animation->matricesPerFrame, 4);
    MATRIX4 identity;
    SetIdentity(&identity);
    for (int f = 0; f < a->animation->frameCount; ++f)
    {
        const MATRIX4* matrices = a->animation->frames[f].matrices;
        EXPECT_EQ(std::memcmp(&matrices[2], &identity, sizeof identity), 0) << "frame " << f;
        EXPECT_NEAR(matrices[0].m[13], 2.0f + 2.0f * float(f) / 60.0f, 1e-5f) << "frame " << f;
    }
}

// Nodes that are not joints, animated by channels of each target form; keys at 0 and 1 s, LINEAR unless said. Node
// "Two" has a channel on each of its two elements.
std::string RigidDocument()
{
    auto sampler = [](const std::string& id, const std::string& outputs, const std::string& interpolation)
    {
        return "<source id=\"" + id + "-i\"><float_array id=\"" + id + "-ia\" count=\"2\">0 1</float_array></source>" +
               "<source id=\"" + id + "-o\"><float_array id=\"" + id + "-oa\">" + outputs +
               "</float_array></source><source id=\"" + id + "-n\"><Name_array id=\"" + id + "-na\" count=\"2\">" +
               interpolation + " " + interpolation + "</Name_array></source><sampler id=\"" + id +
               "-s\"><input semantic=\"INPUT\" source=\"#" + id + "-i\"/><input semantic=\"OUTPUT\" source=\"#" + id +
               "-o\"/><input semantic=\"INTERPOLATION\" source=\"#" + id + "-n\"/></sampler>";
    };
    auto channel = [](const std::string& id, const std::string& target)
    { return "<channel source=\"#" + id + "-s\" target=\"" + target + "\"/>"; };
    const std::string animations =
        "<library_animations><animation id=\"outer\"><animation id=\"inner\">" + sampler("mx", "0 2", "LINEAR") +
        channel("mx", "Member/move.X") + "</animation></animation>" + "<animation>" +
        sampler("el", "0 4", "LINEAR") + channel("el", "Element/m(0)(3)") + sampler("wh", "0 0 0 2 4 6", "STEP") +
        channel("wh", "Whole/move") + sampler("tt", "0 90", "LINEAR") + channel("tt", "Two/turn.ANGLE") +
        sampler("tm", "0 2", "LINEAR") + channel("tm", "Two/move.X") + "</animation></library_animations>";
    auto node = [](const std::string& id, const std::string& transforms)
    {
        return "<node id=\"" + id + "\" name=\"" + id + "\">" + transforms +
               "<instance_geometry url=\"#tri\"/></node>";
    };
    const std::string scene = "<visual_scene id=\"s\">" + node("Member", "<translate sid=\"move\">0 5 0</translate>") +
                              node("Element", "<matrix sid=\"m\">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix>") +
                              node("Whole", "<translate sid=\"move\">0 0 0</translate>") +
                              node("Two", "<translate sid=\"move\">0 0 0</translate>"
                                          "<rotate sid=\"turn\">0 0 1 0</rotate>") +
                              "</visual_scene>";
    return ColladaDocument("Y_UP", animations + RequiredLibraries(StandardGeometries(), scene));
}

TEST(ExtendedAnimation, ChannelsMoveNodesThatAreNotJoints)
{
    EnsureGlWindow();
    IMPORT_MODE mode(true);
    SCENE scene;
    MODEL3D* root = scene.AddModel(&scene.models);
    ASSERT_TRUE(LoadModelFileFrom(root, WriteFixture("rigid.dae", RigidDocument())));
    EXPECT_TRUE(g_ImportReport.skipped.empty()) << g_ImportReport.skipped.front().reason;
    struct RIGID_CASE
    {
        const char* node;
        double seconds;
        float translation[3];
    };
    const RIGID_CASE cases[] = {
        {"Member", 0.0, {0, 5, 0}},  {"Member", 0.5, {1, 5, 0}},  {"Member", 1.0, {2, 5, 0}},
        {"Element", 0.25, {1, 0, 0}}, {"Whole", 0.5, {0, 0, 0}},  {"Whole", 1.0, {2, 4, 6}},
        // Channels on both of a node's elements, the later element's listed first: both move it.
        {"Two", 0.5, {1, 0, 0}},      {"Two", 1.0, {2, 0, 0}},
    };
    for (const RIGID_CASE& c : cases)
    {
        MODEL3D* model = Named(root, c.node);
        ASSERT_TRUE(model && model->animation) << c.node;
        EXPECT_EQ(model->animation->frameCount, 61) << c.node; // 0 to 1 s at 60 frames a second
        SetAnimationTime(model->animation, c.seconds);
        PoseNodeFrame(model);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(model->nodeMatrix.m[12 + k], c.translation[k], 1e-5f) << c.node << " at " << c.seconds;
        }
    }
}

// A whole-matrix channel moving a node along x through keys (0 s, -2), (0.5 s, 1), (0.51 s, 1.01), (1 s, 3), each
// key a matrix: the frames step from segment to segment in order, land on a key, and skip the segment shorter than
// a frame; each frame lies on the line between its own segment's keys.
TEST(ExtendedAnimation, WholeMatrixKeysFollowEachFramesOwnSegment)
{
    EnsureGlWindow();
    IMPORT_MODE mode(true);
    const float times[] = {0.0f, 0.5f, 0.51f, 1.0f};
    const float xs[] = {-2.0f, 1.0f, 1.01f, 3.0f};
    std::string keys;
    for (const float x : xs)
    {
        keys += "1 0 0 " + std::to_string(x) + " 0 1 0 0 0 0 1 0 0 0 0 1 ";
    }
    const std::string animations =
        R"(<library_animations><animation><source id="w-i"><float_array id="w-ia" count="4">0 0.5 0.51 1</float_array>
        </source><source id="w-o"><float_array id="w-oa" count="64">)" +
        keys + R"(</float_array></source>
        <sampler id="w-s"><input semantic="INPUT" source="#w-i"/><input semantic="OUTPUT" source="#w-o"/></sampler>
        <channel source="#w-s" target="Moved/m"/></animation></library_animations>)";
    const std::string nodes = R"(<visual_scene id="s"><node id="Moved" name="Moved">
        <matrix sid="m">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix><instance_geometry url="#tri"/></node></visual_scene>)";
    SCENE scene;
    MODEL3D* root = scene.AddModel(&scene.models);
    ASSERT_TRUE(LoadModelFileFrom(
        root, WriteFixture("whole_matrix.dae",
                           ColladaDocument("Y_UP", animations + RequiredLibraries(StandardGeometries(), nodes)))));
    MODEL3D* moved = Named(root, "Moved");
    ASSERT_TRUE(moved && moved->animation);
    ASSERT_EQ(moved->animation->frameCount, 61);
    for (int f = 0; f < moved->animation->frameCount; ++f)
    {
        const double t = f / 60.0;
        int k = 0;
        while (k < 2 && t >= times[k + 1])
        {
            ++k;
        }
        const double x = xs[k] + (t - times[k]) / (times[k + 1] - times[k]) * (xs[k + 1] - xs[k]);
        EXPECT_NEAR(moved->animation->frames[f].matrices[0].m[12], x, 1e-5) << "frame " << f;
    }
}

// Nodes posed by the same numbers share their baked frames; nodes that differ in one key, or only in the up-axis
// turn a top-level node carries, must keep their own. Z-up: a top-level node's (x, y, z) shows as (x, z, -y).
TEST(ExtendedAnimation, NodesPosedAlikeAndNodesThatDifferKeepTheirOwnFrames)
{
    EnsureGlWindow();
    IMPORT_MODE mode(true);
    auto animation = [](const std::string& node, const std::string& outputs)
    {
        const std::string id = node + "-x";
        return "<animation><source id=\"" + id + "-i\"><float_array id=\"" + id +
               "-ia\" count=\"2\">0 1</float_array></source><source id=\"" + id + "-o\"><float_array id=\"" + id +
               "-oa\" count=\"2\">" + outputs + "</float_array></source><sampler id=\"" + id +
               "-s\"><input semantic=\"INPUT\" source=\"#" + id + "-i\"/><input semantic=\"OUTPUT\" source=\"#" +
               id + "-o\"/></sampler><channel source=\"#" + id + "-s\" target=\"" + node + "/move.X\"/></animation>";
    };
    auto node = [](const std::string& id, const std::string& children)
    {
        return "<node id=\"" + id + "\" name=\"" + id + "\"><translate sid=\"move\">0 5 0</translate>" +
               "<instance_geometry url=\"#tri\"/>" + children + "</node>";
    };
    const std::string animations = "<library_animations>" + animation("TwinA", "0 2") + animation("TwinB", "0 2") +
                                   animation("Cousin", "0 3") + animation("Nested", "0 2") + "</library_animations>";
    const std::string nodes = "<visual_scene id=\"s\">" + node("TwinA", "") + node("TwinB", "") +
                              node("Cousin", "") + "<node id=\"Holder\" name=\"Holder\">" + node("Nested", "") +
                              "</node></visual_scene>";
    SCENE scene;
    MODEL3D* root = scene.AddModel(&scene.models);
    ASSERT_TRUE(LoadModelFileFrom(root, WriteFixture("twins.dae", ColladaDocument("Z_UP", animations +
                                                                 RequiredLibraries(StandardGeometries(), nodes)))));
    MODEL3D* holder = Named(root, "Holder");
    ASSERT_NE(holder, nullptr);
    const struct
    {
        MODEL3D* model;
        const char* what;
        double seconds;
        float translation[3];
    } cases[] = {
        {Named(root, "TwinA"), "TwinA", 0.5, {1, 0, -5}},  {Named(root, "TwinB"), "TwinB", 0.5, {1, 0, -5}},
        {Named(root, "TwinB"), "TwinB", 1.0, {2, 0, -5}},  {Named(root, "Cousin"), "Cousin", 0.5, {1.5f, 0, -5}},
        {Named(root, "Cousin"), "Cousin", 1.0, {3, 0, -5}}, {Named(holder, "Nested"), "Nested", 0.5, {1, 5, 0}},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(c.model && c.model->animation) << c.what;
        SetAnimationTime(c.model->animation, c.seconds);
        PoseNodeFrame(c.model);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(c.model->nodeMatrix.m[12 + k], c.translation[k], 1e-5f) << c.what << " at " << c.seconds;
        }
    }
}

// A last key far in the future (1e9 s) or beyond float's range (1e39 reads as infinity) would bake billions of
// frames; the frame count must not wrap to a negative int on the way to the limit. Every node keeps its rest pose
// and the report gives the key's time.
TEST(ExtendedAnimation, ATimelineTooLongToBakeIsRefusedWithItsLastKeyTime)
{
    EnsureGlWindow();
    IMPORT_MODE mode(true);
    const struct
    {
        const char* lastKey;
        const char* reported;
    } cases[] = {{"1000000000", "the last key at 1e+09 s"}, {"1e39", "the last key at inf s"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.lastKey);
        std::string text = RigidDocument();
        const std::string keys = "count=\"2\">0 1</float_array>";
        text.replace(text.find(keys), keys.size(), std::string("count=\"2\">0 ") + c.lastKey + "</float_array>");
        SCENE scene;
        MODEL3D* root = scene.AddModel(&scene.models);
        ASSERT_TRUE(LoadModelFileFrom(root, WriteFixture("long-timeline.dae", text)));
        MODEL3D* member = Named(root, "Member");
        ASSERT_NE(member, nullptr);
        EXPECT_EQ(member->animation, nullptr);
        EXPECT_FLOAT_EQ(member->nodeMatrix.m[13], 5.0f); // its rest translation (0, 5, 0)
        ASSERT_EQ(g_ImportReport.skipped.size(), 1u);
        EXPECT_NE(g_ImportReport.skipped.front().reason.find(c.reported), std::string::npos)
            << g_ImportReport.skipped.front().reason;
        EXPECT_NE(g_ImportReport.skipped.front().reason.find("rest pose"), std::string::npos);
    }
}

// Each animation alone fits, but together the frames of one load would not: a few lines of text can animate many
// nodes over a long timeline. The first node's frames are baked, the second keeps its rest pose and is reported.
TEST(ExtendedAnimation, TheFramesOfOneLoadStayWithinOneAnimationsLimit)
{
    EnsureGlWindow();
    IMPORT_MODE mode(true);
    auto animation = [](const std::string& node)
    {
        const std::string id = node + "-x";
        return "<animation><source id=\"" + id + "-i\"><float_array id=\"" + id +
               "-ia\" count=\"2\">0 40000</float_array></source><source id=\"" + id + "-o\"><float_array id=\"" +
               id + "-oa\" count=\"2\">0 1</float_array></source><sampler id=\"" + id +
               "-s\"><input semantic=\"INPUT\" source=\"#" + id + "-i\"/><input semantic=\"OUTPUT\" source=\"#" +
               id + "-o\"/></sampler><channel source=\"#" + id + "-s\" target=\"" + node + "/move.X\"/></animation>";
    };
    auto node = [](const std::string& id)
    {
        return "<node id=\"" + id + "\" name=\"" + id + "\"><translate sid=\"move\">0 5 0</translate>" +
               "<instance_geometry url=\"#tri\"/></node>";
    };
    const std::string animations = "<library_animations>" + animation("First") + animation("Second") +
                                   "</library_animations>";
    const std::string nodes = "<visual_scene id=\"s\">" + node("First") + node("Second") + "</visual_scene>";
    SCENE scene;
    MODEL3D* root = scene.AddModel(&scene.models);
    ASSERT_TRUE(LoadModelFileFrom(root, WriteFixture("long-and-many.dae", ColladaDocument("Y_UP", animations +
                                                                 RequiredLibraries(StandardGeometries(), nodes)))));
    MODEL3D* first = Named(root, "First");
    MODEL3D* second = Named(root, "Second");
    ASSERT_TRUE(first && second);
    ASSERT_NE(first->animation, nullptr);
    EXPECT_EQ(first->animation->frameCount, 2400001); // 0 to 40,000 s at 60 frames a second
    EXPECT_EQ(second->animation, nullptr);
    EXPECT_FLOAT_EQ(second->nodeMatrix.m[13], 5.0f); // its rest translation (0, 5, 0)
    ASSERT_EQ(g_ImportReport.skipped.size(), 1u);
    EXPECT_NE(g_ImportReport.skipped.front().reason.find("already hold 2400001 of its 4194304 matrices"),
              std::string::npos)
        << g_ImportReport.skipped.front().reason;
}

} // namespace
