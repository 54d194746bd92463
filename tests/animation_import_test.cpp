// Animation import: channels baked into per-frame joint matrices (composition in document order, the kinds
// read, the frame count of the first channel), the model that receives the animation, unusable samplers, and
// counts or streams that do not match the numbers present.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "animation/animation.h"
#include "animation/animation_import.h"
#include "animation/armature.h"
#include "import/document.h"
#include "import/import_context.h"
#include "import/import_report.h"
#include "math/matrix_stack.h"
#include "scene/model.h"
#include "scene/scene.h"
#include "tests/gl_test_support.h"
#include "tests/import_test_support.h"

namespace
{
const double kPi = 3.14159265358979323846;

// A skin controller on the "tri" geometry naming the given joints.
std::string Controller(const std::string& id, const std::string& names, int count)
{
    return "<controller id=\"" + id + "\"><skin source=\"#tri\"><source id=\"" + id + "-joints\"><Name_array id=\"" +
           id + "-names\" count=\"" + std::to_string(count) + "\">" + names +
           "</Name_array><technique_common><accessor><param name=\"JOINT\" type=\"name\"/></accessor>"
           "</technique_common></source></skin></controller>";
}

std::string ControllerNode(const std::string& name, const std::string& controller, const std::string& skeleton,
                           const std::string& children = "")
{
    return "<node id=\"" + name + "\" name=\"" + name + "\"><instance_controller url=\"#" + controller +
           "\"><skeleton>#" + skeleton + "</skeleton></instance_controller>" + children + "</node>";
}

// One channel with its input, output and sampler: sources, samplers and channels are gathered separately so
// that the document lists all sources first, as exporters do.
struct ANIMATION_TEXT
{
    std::string sources, samplers, channels;

    void Channel(const std::string& name, const std::string& target, int keyCount, const std::string& outputs,
                 const std::string& keyCountText = "")
    {
        std::string times;
        for (int k = 0; k < keyCount; ++k)
        {
            times += std::to_string(k) + " ";
        }
        const std::string count = keyCountText.empty() ? std::to_string(keyCount) : keyCountText;
        sources += "<source id=\"" + name + "-input\"><float_array id=\"" + name + "-input-array\" count=\"" + count +
                   "\">" + times + "</float_array></source><source id=\"" + name + "-output\"><float_array id=\"" +
                   name + "-output-array\">" + outputs + "</float_array></source>";
        samplers += "<sampler id=\"" + name + "-sampler\"><input semantic=\"INPUT\" source=\"#" + name +
                    "-input\"/><input semantic=\"OUTPUT\" source=\"#" + name + "-output\"/></sampler>";
        channels += "<channel source=\"#" + name + "-sampler\" target=\"" + target + "\"/>";
    }

    std::string Library() const
    {
        return "<library_animations><animation id=\"a\">" + sources + samplers + channels +
               "</animation></library_animations>";
    }
};

// The joints Bone1 (number 0) and Bone2 (number 1) under one skinned node "Body".
const char* const kJointNodes =
    R"(<node id="Bone1" sid="Bone1" type="JOINT"><node id="Bone2" sid="Bone2" type="JOINT"/></node>)";

// Loads a document with one skinned node over Bone1/Bone2 and the given animation library; returns the root.
MODEL3D* LoadAnimated(SCENE& scene, const std::string& animations, const std::string& file = "anim.dae",
                      bool* result = nullptr)
{
    EnsureGlWindow();
    const std::string text = ColladaDocument(
        "Y_UP",
        "<library_controllers>" + Controller("skin", "Bone1 Bone2", 2) + "</library_controllers>" + animations +
            RequiredLibraries(StandardGeometries(), std::string("<visual_scene id=\"s\">") + kJointNodes +
                                                        ControllerNode("Body", "skin", "Bone1") + "</visual_scene>"));
    MODEL3D* root = scene.AddModel(&scene.models);
    const bool loaded = LoadModelFileFrom(root, WriteFixture(file, text));
    if (result)
    {
        *result = loaded;
    }
    EXPECT_TRUE(loaded);
    return root;
}

MODEL3D* Body(MODEL3D* root)
{
    MODEL3D* body = root->firstChild;
    EXPECT_NE(body, nullptr);
    EXPECT_NE(body ? body->armature : nullptr, nullptr);
    return body;
}

// Column-major matrices computed here from their definitions, independently of the engine's math.
struct REFERENCE
{
    double m[16];
};

REFERENCE Identity()
{
    REFERENCE r = {};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0;
    return r;
}

REFERENCE Product(const REFERENCE& a, const REFERENCE& b)
{
    REFERENCE r = {};
    for (int c = 0; c < 4; ++c)
    {
        for (int row = 0; row < 4; ++row)
        {
            for (int k = 0; k < 4; ++k)
            {
                r.m[c * 4 + row] += a.m[k * 4 + row] * b.m[c * 4 + k];
            }
        }
    }
    return r;
}

REFERENCE TranslationRef(double x, double y, double z)
{
    REFERENCE r = Identity();
    r.m[12] = x;
    r.m[13] = y;
    r.m[14] = z;
    return r;
}

// The engine's rotations turn clockwise seen from the tip of the axis: about z, +x goes towards -y.
REFERENCE ClockwiseRef(double degrees, int axis)
{
    const double c = std::cos(degrees * kPi / 180.0);
    const double s = std::sin(degrees * kPi / 180.0);
    const int a = (axis + 1) % 3; // the two axes turned into each other
    const int b = (axis + 2) % 3;
    REFERENCE r = Identity();
    r.m[a * 4 + a] = c;
    r.m[a * 4 + b] = -s;
    r.m[b * 4 + a] = s;
    r.m[b * 4 + b] = c;
    return r;
}

REFERENCE FromRows(const double rows[16])
{
    REFERENCE r;
    for (int k = 0; k < 16; ++k)
    {
        r.m[(k % 4) * 4 + k / 4] = rows[k];
    }
    return r;
}

// The result of ImportAnimations on a tree already loaded: the load goes on after a failed animation import and
// reports only its own success, so the import is run again over the document the load left open, on a scratch
// stack of its own that it must leave as it found it.
bool ImportAgain(MODEL3D* root)
{
    MATRIXSTACK stack(64);
    g_ImportContext.matrixStack = &stack;
    const bool result = ImportAnimations(root);
    g_ImportContext.matrixStack = nullptr;
    EXPECT_EQ(stack.depth, 0);
    return result;
}

void ExpectMatrixNear(const MATRIX4& actual, const REFERENCE& expected, const std::string& what)
{
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_NEAR(actual.m[i], expected.m[i], 2e-6) << what << " element " << i;
    }
}
} // namespace

TEST(AnimationImport, TranslationThenRotationGivesTTimesRzPerFrame)
{
    ANIMATION_TEXT animation;
    animation.Channel("t", "Bone1/translation", 3, "1 2 3  4 5 6  -7 8.5 0");
    animation.Channel("r", "Bone1/rotationZ.ANGLE", 3, "0 30 -135");
    SCENE scene;
    MODEL3D* body = Body(LoadAnimated(scene, animation.Library()));
    ASSERT_NE(body, nullptr);
    ANIMATION* baked = body->animation;
    ASSERT_NE(baked, nullptr);
    EXPECT_FLOAT_EQ(baked->speed, 1.0f / 240.0f);
    EXPECT_EQ(baked->direction, 1.0f);
    EXPECT_EQ(baked->phase, 0.0f);
    ASSERT_EQ(baked->frameCount, 3);
    EXPECT_EQ(baked->matricesPerFrame, 2);
    const double t[3][3] = {{1, 2, 3}, {4, 5, 6}, {-7, 8.5, 0}};
    const double angle[3] = {0, 30, -135};
    for (int f = 0; f < 3; ++f)
    {
        ASSERT_EQ(baked->frames[f].matrixCount, 2);
        ExpectMatrixNear(baked->frames[f].matrices[0],
                         Product(TranslationRef(t[f][0], t[f][1], t[f][2]), ClockwiseRef(angle[f], 2)),
                         "Bone1 frame " + std::to_string(f));
        ExpectMatrixNear(baked->frames[f].matrices[1], Identity(), "Bone2 frame " + std::to_string(f));
    }
    EXPECT_TRUE(body->armature->GetJoint(0)->animated);
    EXPECT_FALSE(body->armature->GetJoint(1)->animated);
}

TEST(AnimationImport, MatrixThenRotationXGivesTheMatrixTimesRx)
{
    const double rows[2][16] = {{1, 0, 0, 5, 0, 0, -1, 6, 0, 1, 0, 7, 0, 0, 0, 1},
                                {2, 0, 0, 0, 0, 1, 0, -1, 0, 0, 3, 0.5, 0, 0, 0, 1}};
    std::string outputs;
    for (const auto& matrix : rows)
    {
        for (double value : matrix)
        {
            outputs += std::to_string(value) + " ";
        }
    }
    ANIMATION_TEXT animation;
    animation.Channel("m", "Bone2/matrix", 2, outputs);
    animation.Channel("x", "Bone2/rotationX.ANGLE", 2, "90 12.5");
    SCENE scene;
    MODEL3D* body = Body(LoadAnimated(scene, animation.Library()));
    ASSERT_NE(body, nullptr);
    ASSERT_NE(body->animation, nullptr);
    ASSERT_EQ(body->animation->frameCount, 2);
    const double angle[2] = {90, 12.5};
    for (int f = 0; f < 2; ++f)
    {
        ExpectMatrixNear(body->animation->frames[f].matrices[1], Product(FromRows(rows[f]), ClockwiseRef(angle[f], 0)),
                         "frame " + std::to_string(f));
    }
    EXPECT_TRUE(body->armature->GetJoint(1)->animated);
}

// One channel per case, alone in its document: what each target kind writes into frame 0 of Bone1.
TEST(AnimationImport, TargetKinds)
{
    const struct
    {
        const char* target;
        const char* outputs;
        bool baked;
        REFERENCE expected;
    } cases[] = {
        {"Bone1/translation", "1 -2 3", true, TranslationRef(1, -2, 3)},
        {"Bone1/rotationY.ANGLE", "40", true, ClockwiseRef(40, 1)},
        {"Bone1/scale", "2 3 4", true,
         []
         {
             REFERENCE r = Identity();
             r.m[0] = 2;
             r.m[5] = 3;
             r.m[10] = 4;
             return r;
         }()},
        {"Bone1/transform", "1 0 0 9 0 1 0 0 0 0 1 0 0 0 0 1", false, Identity()},
        {"Bone1/rotationz.ANGLE", "40", false, Identity()},
        {"Bone1/rotateZ.ANGLE", "40", false, Identity()},
        {"Bone1", "1 2 3", false, Identity()},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        ANIMATION_TEXT animation;
        animation.Channel("c", c.target, 1, c.outputs);
        SCENE scene;
        MODEL3D* body = Body(LoadAnimated(scene, animation.Library(), "kind" + std::to_string(n++) + ".dae"));
        ASSERT_NE(body, nullptr);
        // The animation is created for a known joint before its kind is looked at.
        ASSERT_NE(body->animation, nullptr) << c.target;
        EXPECT_EQ(body->armature->GetJoint(0)->animated, c.baked) << c.target;
        if (c.baked)
        {
            ASSERT_EQ(body->animation->frameCount, 1) << c.target;
            ExpectMatrixNear(body->animation->frames[0].matrices[0], c.expected, c.target);
        }
        else
        {
            EXPECT_EQ(body->animation->frameCount, 0) << c.target;
        }
    }
}

// The first channel's key count is the frame count; a later channel with more keys uses only as many.
TEST(AnimationImport, FirstChannelDecidesTheFrameCount)
{
    std::string ten, twenty;
    for (int k = 0; k < 10; ++k)
    {
        ten += std::to_string(k) + " 0 0 ";
    }
    for (int k = 0; k < 20; ++k)
    {
        twenty += std::to_string(100 + k) + " ";
    }
    ANIMATION_TEXT animation;
    animation.Channel("t", "Bone1/translation", 10, ten);
    animation.Channel("r", "Bone2/rotationZ.ANGLE", 20, twenty);
    SCENE scene;
    MODEL3D* body = Body(LoadAnimated(scene, animation.Library()));
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->animation->frameCount, 10);
    for (int f = 0; f < 10; ++f)
    {
        ExpectMatrixNear(body->animation->frames[f].matrices[0], TranslationRef(f, 0, 0), "Bone1");
        ExpectMatrixNear(body->animation->frames[f].matrices[1], ClockwiseRef(100 + f, 2), "Bone2");
    }
}

// Counts that promise more than the document holds, and outputs that run out: the frames are as many as the
// key times present, and a value without a number of its own keeps the one it read last (z of frame 0 in frame
// 1, all three in frame 2).
TEST(AnimationImport, KeyCountAndOutputsAreBoundedByTheNumbersPresent)
{
    ANIMATION_TEXT animation;
    animation.Channel("t", "Bone1/translation", 3, "1 2 3  4 5", "2000000000");
    SCENE scene;
    MODEL3D* body = Body(LoadAnimated(scene, animation.Library()));
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->animation->frameCount, 3);
    ExpectMatrixNear(body->animation->frames[0].matrices[0], TranslationRef(1, 2, 3), "frame 0");
    ExpectMatrixNear(body->animation->frames[1].matrices[0], TranslationRef(4, 5, 3), "frame 1");
    ExpectMatrixNear(body->animation->frames[2].matrices[0], TranslationRef(4, 5, 3), "frame 2");
}

// Two skinned models, the second nested in a group: each channel lands on the model whose armature has the
// joint; the root and the group get nothing.
TEST(AnimationImport, ChannelAnimatesTheModelThatOwnsTheJoint)
{
    EnsureGlWindow();
    ANIMATION_TEXT animation;
    animation.Channel("t", "Arm1/translation", 2, "0 1 0  0 2 0");
    const std::string joints = std::string(kJointNodes) + R"(<node id="Arm1" sid="Arm1" type="JOINT"/>)";
    const std::string nodes = ControllerNode("Body", "skin", "Bone1") + "<node id=\"Group\" name=\"Group\">" +
                              ControllerNode("Arm", "arm", "Arm1") + "</node>";
    const std::string text =
        ColladaDocument("Y_UP", "<library_controllers>" + Controller("skin", "Bone1 Bone2", 2) +
                                    Controller("arm", "Arm1", 1) + "</library_controllers>" + animation.Library() +
                                    RequiredLibraries(StandardGeometries(),
                                                      "<visual_scene id=\"s\">" + joints + nodes + "</visual_scene>"));
    SCENE scene;
    MODEL3D* root = scene.AddModel(&scene.models);
    ASSERT_TRUE(LoadModelFileFrom(root, WriteFixture("two.dae", text)));
    EXPECT_EQ(ModelTreeShape(root), "Body,Group(Arm)");
    MODEL3D* body = ChildAt(root, 0);
    MODEL3D* group = ChildAt(root, 1);
    MODEL3D* arm = ChildAt(group, 0);
    ASSERT_TRUE(body && group && arm);
    EXPECT_EQ(root->animation, nullptr);
    EXPECT_EQ(body->animation, nullptr);
    EXPECT_EQ(group->animation, nullptr);
    ASSERT_NE(arm->animation, nullptr);
    ASSERT_EQ(arm->animation->frameCount, 2);
    EXPECT_EQ(arm->animation->matricesPerFrame, 1);
    ExpectMatrixNear(arm->animation->frames[1].matrices[0], TranslationRef(0, 2, 0), "Arm1 frame 1");
    const ANIMATED_JOINTS animated(root);
    EXPECT_EQ(animated.Find("Arm1").model, arm);
    EXPECT_EQ(animated.Find("Bone2").model, body);
    EXPECT_EQ(animated.Find("Bone2").index, 1);
    EXPECT_EQ(animated.Find("Nobody").model, nullptr);
}

// A sampler without an OUTPUT input ends the import with false: the channel before it stays baked, the one
// after it is not read.
TEST(AnimationImport, SamplerWithoutOutputStopsTheImport)
{
    ANIMATION_TEXT animation;
    animation.Channel("first", "Bone1/translation", 2, "1 0 0  2 0 0");
    animation.sources += R"(<source id="broken-input"><float_array count="2">0 1</float_array></source>)";
    animation.samplers += R"(<sampler id="broken-sampler"><input semantic="INPUT" source="#broken-input"/></sampler>)";
    animation.channels += R"(<channel source="#broken-sampler" target="Bone2/translation"/>)";
    animation.Channel("after", "Bone2/rotationZ.ANGLE", 2, "10 20");
    const std::string library = animation.Library();

    SCENE scene;
    MODEL3D* root = LoadAnimated(scene, library);
    MODEL3D* body = Body(root);
    ASSERT_NE(body, nullptr);
    ASSERT_NE(body->animation, nullptr);
    ASSERT_EQ(body->animation->frameCount, 2);
    ExpectMatrixNear(body->animation->frames[1].matrices[0], TranslationRef(2, 0, 0), "channel before");
    EXPECT_FALSE(body->armature->GetJoint(1)->animated);
    ExpectMatrixNear(body->animation->frames[1].matrices[1], Identity(), "channel after");
    EXPECT_FALSE(ImportAgain(root));
}

TEST(AnimationImport, LibraryWithoutAnimationImportsNothing)
{
    SCENE scene;
    MODEL3D* root = LoadAnimated(scene, "<library_animations/>");
    MODEL3D* body = Body(root);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->animation, nullptr);
    EXPECT_TRUE(ImportAgain(root));
}

// Joints by name across a model tree: null table entries (listed joints without a skeleton node) are passed
// over; a name listed twice counts where a search meets it first (the model before its children, the first
// table entry of a model), and a model whose first entry of a name carries no joint number leaves it to the
// models after it.
TEST(AnimationImport, AnimatedJointsFindWhatASearchOfTheTreeMeetsFirst)
{
    SCENE scene;
    MODEL3D* root = scene.AddModel(&scene.models);
    MODEL3D* first = new MODEL3D(&scene);
    MODEL3D* nested = new MODEL3D(&scene);
    MODEL3D* second = new MODEL3D(&scene);
    root->AddChild(first);
    first->AddChild(nested);
    root->AddChild(second);
    struct TABLE
    {
        MODEL3D* model;
        std::vector<const char*> names; // by joint number; null: no joint
        int unnumbered;                 // this joint number's joint carries index -1; -1: none
    };
    const TABLE tables[] = {
        {first, {nullptr, "Hip", nullptr, "Knee", "Hip"}, -1},
        {nested, {"Knee", "Toe", "Heel"}, 2},
        {second, {"Toe", "Ankle", "Heel"}, -1},
    };
    for (const TABLE& t : tables)
    {
        t.model->armature = new ARMATURE(int(t.names.size()));
        ARMATURE_ROOT* chain = new ARMATURE_ROOT;
        AppendToList(&t.model->armature->roots, chain);
        for (int j = 0; j < int(t.names.size()); ++j)
        {
            if (!t.names[j])
            {
                continue;
            }
            ARMATURE_JOINT* joint = new ARMATURE_JOINT;
            joint->name = t.names[j];
            joint->index = j == t.unnumbered ? -1 : j;
            t.model->armature->array_total_joints[j] = joint;
            AddRootJoint(chain, joint);
        }
    }
    const ANIMATED_JOINTS joints(root);
    const struct
    {
        const char* name;
        MODEL3D* model;
        int index;
    } cases[] = {
        {"Hip", first, 1},    // the first of the model's two entries
        {"Knee", first, 3},   // the model before its child
        {"Toe", nested, 1},   // depth first: the child before the next sibling
        {"Heel", second, 2},  // the nested entry has no joint number
        {"Ankle", second, 1}, //
        {"", nullptr, -1},    {"Neck", nullptr, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(joints.Find(c.name).model, c.model);
        EXPECT_EQ(joints.Find(c.name).index, c.index);
    }
    EXPECT_EQ(ANIMATED_JOINTS(nested).Find("Heel").model, nullptr);
}

// 200,000 keys for a skin of 2,000 joint names: each count is bounded by the text, but frames x joints would be
// 400 million matrices (25 GB). The animation is refused before any frame is allocated; the model keeps its
// bind pose and the report says why.
TEST(AnimationImport, AnAnimationAboveTheMatrixLimitIsRefusedWhole)
{
    EnsureGlWindow();
    std::string names = "Bone1 Bone2";
    for (int j = 2; j < 2000; ++j)
    {
        names += " J" + std::to_string(j);
    }
    ANIMATION_TEXT animation;
    animation.Channel("t", "Bone1/translation", 200000, "1 2 3");
    const std::string text = ColladaDocument(
        "Y_UP",
        "<library_controllers>" + Controller("skin", names, 2000) + "</library_controllers>" + animation.Library() +
            RequiredLibraries(StandardGeometries(), std::string("<visual_scene id=\"s\">") + kJointNodes +
                                                        ControllerNode("Body", "skin", "Bone1") + "</visual_scene>"));
    SCENE scene;
    MODEL3D* root = scene.AddModel(&scene.models);
    ASSERT_TRUE(LoadModelFileFrom(root, WriteFixture("huge-animation.dae", text)));
    MODEL3D* body = Body(root);
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->armature->jointCount, 2000);
    ASSERT_NE(body->animation, nullptr);
    EXPECT_EQ(body->animation->frames, nullptr);
    EXPECT_EQ(body->animation->frameCount, 0);
    EXPECT_EQ(SelectFrame(body->animation), nullptr);
    bool reported = false;
    for (const IMPORT_SKIP& skip : g_ImportReport.skipped)
    {
        reported = reported || skip.reason.find("bind pose") != std::string::npos;
    }
    EXPECT_TRUE(reported);
    // The limit itself: exactly at it frames are made, one matrix more and nothing is touched.
    ANIMATION atLimit;
    EXPECT_TRUE(AllocateFrames(&atLimit, 2, int(kMaxAnimationMatrices / 2)));
    ANIMATION above;
    EXPECT_FALSE(AllocateFrames(&above, int(kMaxAnimationMatrices / 2) + 1, 2));
    EXPECT_EQ(above.frames, nullptr);
    EXPECT_EQ(above.frameCount, 0);
}
