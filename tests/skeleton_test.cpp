// Skeletal animation at run time: the tick-driven clock and frame selection, posing of joint trees (once per
// selected frame, in tree order, cut at the stack's depth) and CPU skinning of the bind-pose vertices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "animation/animation.h"
#include "animation/armature.h"
#include "animation/skinning_kernels.h"
#include "math/matrix_stack.h"
#include "platform/gl.h"
#include "scene/model.h"
#include "scene/scene_globals.h"
#include "tests/gl_test_support.h"

namespace
{
MATRIX4 Translation(float x, float y, float z)
{
    MATRIX4 m;
    SetIdentity(&m);
    Translate(&m, x, y, z);
    return m;
}

int FrameIndex(const ANIMATION& animation)
{
    const ANIMATION_FRAME* frame = SelectFrame(&animation);
    return frame ? int(frame - animation.frames) : -1;
}

ANIMATION* AnimationWithFrames(int frameCount, int matricesPerFrame)
{
    ANIMATION* animation = new ANIMATION;
    EXPECT_TRUE(AllocateFrames(animation, frameCount, matricesPerFrame));
    return animation;
}

class SkeletonTest : public ::testing::Test
{
protected:
    void SetUp() override { g_ModelMatrixStack = new MATRIXSTACK(64); }
    void TearDown() override
    {
        delete g_ModelMatrixStack;
        g_ModelMatrixStack = nullptr;
    }
};

// The skinning tests run once per path (portable, SSE2, AVX2+FMA): every path this processor runs must give the
// same vertices within float rounding. A path the processor lacks is skipped.
class SkinningTest : public ::testing::TestWithParam<SKINNING_PATH>
{
protected:
    void SetUp() override
    {
        if (!SelectSkinningPath(GetParam()))
        {
            GTEST_SKIP() << SkinningPathName(GetParam()) << " is not available on this processor";
        }
    }
    void TearDown() override { SelectSkinningPath(widest); }

private:
    const SKINNING_PATH widest = SelectedSkinningPath();
};

INSTANTIATE_TEST_SUITE_P(Paths, SkinningTest, ::testing::Values(kSkinningPortable, kSkinningSse2, kSkinningAvx2),
                         [](const ::testing::TestParamInfo<SKINNING_PATH>& info)
                         {
                             return info.param == kSkinningAvx2   ? std::string("Avx2Fma")
                                    : info.param == kSkinningSse2 ? std::string("Sse2")
                                                                  : std::string("Portable");
                         });

// A model whose skinned mesh has the given bind-pose vertices (CPU arrays only; the GL buffers exist only when
// the test has a window).
MODEL3D* SkinnedModel(int jointCount, const VERTEX* vertices, int count, bool withGl)
{
    MODEL3D* model = new MODEL3D(nullptr);
    model->armature = new ARMATURE(jointCount);
    model->mesh = new MESH;
    model->mesh->skinned = true;
    for (VERTEXBUFFER* buffer : {&model->mesh->vertices, &model->mesh->bindPoseVertices})
    {
        if (withGl)
        {
            EXPECT_TRUE(buffer->Resize(count, 1));
        }
        else
        {
            buffer->data = calloc(size_t(count), sizeof(VERTEX));
            buffer->capacityBytes = count * int32_t(sizeof(VERTEX));
            buffer->count = count;
        }
        std::memcpy(buffer->data, vertices, sizeof(VERTEX) * size_t(count));
    }
    return model;
}

ARMATURE_JOINT* AddRootJointAt(ARMATURE* armature, int index, const MATRIX4& bind)
{
    ARMATURE_ROOT* root = new ARMATURE_ROOT;
    AppendToList(&armature->roots, root);
    ARMATURE_JOINT* joint = new ARMATURE_JOINT;
    joint->index = index;
    joint->bindMatrix = bind;
    AddRootJoint(root, joint);
    if (index >= 0)
    {
        armature->array_total_joints[index] = joint;
    }
    return joint;
}

VERTEX Vertex(float x, float y, float z, float nx, float ny, float nz)
{
    VERTEX v;
    std::memset(&v, 0, sizeof(v));
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = z;
    v.position[3] = 1.0f;
    v.normal[0] = nx;
    v.normal[1] = ny;
    v.normal[2] = nz;
    return v;
}

void Influence(VERTEX* v, int slot, float joint, float weight)
{
    v->jointIndices[slot] = joint;
    v->jointWeights[slot] = weight;
}
} // namespace

TEST(AnimationClockTest, PhaseAndWrap)
{
    ANIMATION animation;
    EXPECT_EQ(animation.speed, 0.004166667f);
    AdvanceClock(&animation);
    EXPECT_EQ(animation.phase, 1.0f / 240.0f);
    for (int tick = 2; tick <= 240; ++tick)
    {
        AdvanceClock(&animation);
    }
    EXPECT_LT(animation.phase, 1.0f);
    EXPECT_NEAR(animation.phase, 0.9999992f, 1e-7f);
    AdvanceClock(&animation); // tick 241 wraps, keeping the overshoot
    EXPECT_NEAR(animation.phase, 0.0041659f, 1e-7f);
    EXPECT_GT(animation.phase, 0.0f);
}

TEST(AnimationClockTest, SpeedZeroFreezesAndNegativeDirectionWrapsFromZero)
{
    ANIMATION frozen;
    frozen.phase = 0.3f;
    frozen.speed = 0.0f;
    AdvanceClock(&frozen);
    EXPECT_EQ(frozen.phase, 0.3f);

    ANIMATION backwards;
    backwards.direction = -1.0f;
    AdvanceClock(&backwards);
    EXPECT_EQ(backwards.phase, 1.0f - 1.0f / 240.0f);
    AdvanceClock(&backwards);
    EXPECT_LT(backwards.phase, 1.0f - 1.0f / 240.0f);
}

TEST(AnimationClockTest, FrameSelection)
{
    ANIMATION animation;
    EXPECT_EQ(SelectFrame(&animation), nullptr);
    ASSERT_TRUE(AllocateFrames(&animation, 241, 2));
    EXPECT_FALSE(AllocateFrames(&animation, 5, 2));
    EXPECT_EQ(animation.frameCount, 241);
    EXPECT_EQ(animation.frames[7].matrixCount, 2);
    EXPECT_EQ(animation.frames[7].matrices[1].m[15], 1.0f);
    EXPECT_EQ(FrameIndex(animation), 0);
    for (int tick = 1; tick <= 240; ++tick)
    {
        AdvanceClock(&animation);
        // Before tick 42 the index follows the tick; from then on it lags one behind.
        EXPECT_EQ(FrameIndex(animation), tick < 42 ? tick : tick - 1) << "tick " << tick;
    }
    AdvanceClock(&animation);
    EXPECT_EQ(FrameIndex(animation), 0);

    ANIMATION two;
    ASSERT_TRUE(AllocateFrames(&two, 2, 1));
    for (int tick = 0; tick < 500; ++tick)
    {
        AdvanceClock(&two);
        EXPECT_EQ(FrameIndex(two), 0);
    }

    ANIMATION one;
    ASSERT_TRUE(AllocateFrames(&one, 1, 1));
    one.phase = 0.99f;
    EXPECT_EQ(FrameIndex(one), 0);

    // A phase driven outside [0, 1) by hand still selects a frame of the array.
    ANIMATION wild;
    ASSERT_TRUE(AllocateFrames(&wild, 10, 1));
    wild.phase = -3.5f;
    EXPECT_EQ(FrameIndex(wild), 0);
    wild.phase = 4.0f;
    EXPECT_EQ(FrameIndex(wild), 9);
    wild.phase = std::nanf("");
    EXPECT_EQ(FrameIndex(wild), 0);
}

TEST_F(SkeletonTest, ArmatureWithoutAnimationIsPosedOnceInTheBindPose)
{
    MODEL3D model(nullptr);
    model.armature = new ARMATURE(2);
    ARMATURE_JOINT* root = AddRootJointAt(model.armature, 0, Translation(1, 0, 0));
    ARMATURE_JOINT* child = new ARMATURE_JOINT;
    child->index = 1;
    child->bindMatrix = Translation(0, 2, 0);
    AddChildJoint(root, child);
    model.armature->array_total_joints[1] = child;
    g_ModelMatrixStack->LoadTop(Translation(50, 50, 50)); // where the model is drawn does not matter

    model.Update();
    EXPECT_EQ(model.posedFrame, nullptr);
    EXPECT_EQ(child->worldMatrix.m[12], 1.0f);
    EXPECT_EQ(child->worldMatrix.m[13], 2.0f);
    EXPECT_EQ(child->parent, root);
    EXPECT_EQ(g_ModelMatrixStack->depth, 0);

    child->bindMatrix = Translation(0, 9, 0);
    model.Update();
    EXPECT_EQ(child->worldMatrix.m[13], 2.0f); // not posed again
}

TEST_F(SkeletonTest, ClockAdvancesBeforePosingAndAnimatedJointsUseTheirFrameMatrix)
{
    MODEL3D model(nullptr);
    model.armature = new ARMATURE(2);
    ARMATURE_JOINT* root = AddRootJointAt(model.armature, 0, Translation(1, 0, 0));
    ARMATURE_JOINT* child = new ARMATURE_JOINT;
    child->index = 1;
    child->bindMatrix = Translation(0, 2, 0);
    child->animated = true;
    AddChildJoint(root, child);
    model.armature->array_total_joints[1] = child;
    model.animation = AnimationWithFrames(241, 2);
    for (int f = 0; f < 241; ++f)
    {
        model.animation->frames[f].matrices[1] = Translation(0, 0, float(f));
    }

    model.Update(); // phase 1/240 selects frame 1 already at the first tick
    EXPECT_EQ(model.posedFrame, &model.animation->frames[1]);
    EXPECT_EQ(child->worldMatrix.m[12], 1.0f);
    EXPECT_EQ(child->worldMatrix.m[13], 0.0f);
    EXPECT_EQ(child->worldMatrix.m[14], 1.0f);
    EXPECT_EQ(root->worldMatrix.m[12], 1.0f); // not animated: its bind matrix
    model.Update();
    EXPECT_EQ(child->worldMatrix.m[14], 2.0f);
}

TEST_F(SkeletonTest, JointsArePosedDepthFirstInChildOrder)
{
    // J has children C1 (with child G) and C2; S follows J in the root chain. Each pose writes its level's
    // slot, so after posing the slots above the base hold the last joint posed at each level: S, C2, G.
    ARMATURE armature(5);
    ARMATURE_JOINT* j = AddRootJointAt(&armature, 0, Translation(1, 0, 0));
    ARMATURE_JOINT* s = new ARMATURE_JOINT;
    s->bindMatrix = Translation(1000, 0, 0);
    AddRootJoint(armature.roots.first, s);
    ARMATURE_JOINT* c1 = new ARMATURE_JOINT;
    c1->bindMatrix = Translation(10, 0, 0);
    ARMATURE_JOINT* c2 = new ARMATURE_JOINT;
    c2->bindMatrix = Translation(100, 0, 0);
    ARMATURE_JOINT* g = new ARMATURE_JOINT;
    g->bindMatrix = Translation(0, 5, 0);
    AddChildJoint(j, c1);
    AddChildJoint(j, c2);
    AddChildJoint(c1, g);
    EXPECT_EQ(j->childCount, 2);
    EXPECT_EQ(armature.roots.first->chainLength, 2);

    MODEL3D model(nullptr);
    model.armature = &armature;
    model.cpuSkinning = false;
    PoseArmature(&model);
    model.armature = nullptr;

    EXPECT_EQ(g->worldMatrix.m[12], 11.0f);
    EXPECT_EQ(g->worldMatrix.m[13], 5.0f);
    EXPECT_EQ(c2->worldMatrix.m[12], 101.0f);
    EXPECT_EQ(s->worldMatrix.m[12], 1000.0f);
    const MATRIX4* slots = g_ModelMatrixStack->items;
    EXPECT_EQ(slots[2].m[12], 1000.0f); // S, after J
    EXPECT_EQ(slots[3].m[12], 101.0f);  // C2, after C1
    EXPECT_EQ(slots[4].m[13], 5.0f);    // G
    EXPECT_EQ(g_ModelMatrixStack->depth, 0);
}

TEST_F(SkeletonTest, SkeletonDeeperThanTheStackIsCutAtItsLastSlot)
{
    constexpr int kJoints = 100;
    MODEL3D model(nullptr);
    model.armature = new ARMATURE(kJoints);
    ARMATURE_JOINT* joint = AddRootJointAt(model.armature, 0, Translation(1, 0, 0));
    for (int i = 1; i < kJoints; ++i)
    {
        ARMATURE_JOINT* child = new ARMATURE_JOINT;
        child->index = i;
        child->bindMatrix = Translation(1, 0, 0);
        AddChildJoint(joint, child);
        model.armature->array_total_joints[i] = child;
        joint = child;
    }
    model.Update();
    // Slot 0 is the caller's, slot 1 the model-space base: 62 joints get a slot; the rest keep identity.
    for (int i = 0; i < kJoints; ++i)
    {
        const float expected = i < 62 ? float(i + 1) : 0.0f;
        EXPECT_EQ(model.armature->GetJoint(i)->worldMatrix.m[12], expected) << "joint " << i;
    }
    EXPECT_EQ(g_ModelMatrixStack->depth, 0);
    EXPECT_EQ(g_ModelMatrixStack->overflowDepth, 0);
}

TEST_P(SkinningTest, JointlessAndUnweightedVertices)
{
    const ARMATURE_JOINT unlisted;
    EXPECT_EQ(unlisted.index, -1);
    for (int i = 0; i < 16; ++i)
    {
        const float one = i % 5 == 0 ? 1.0f : 0.0f;
        EXPECT_EQ(unlisted.bindMatrix.m[i], one);
        EXPECT_EQ(unlisted.inverseBindMatrix.m[i], one);
        EXPECT_EQ(unlisted.worldMatrix.m[i], one);
    }

    VERTEX source[2] = {Vertex(1, 2, 3, 0, 0, 1), Vertex(4, 5, 6, 1, 0, 0)};
    Influence(&source[0], 0, -1.0f, 1.0f);
    // source[1]: all four weights 0.
    MODEL3D* model = SkinnedModel(1, source, 2, false);
    AddRootJointAt(model->armature, 0, Translation(7, 7, 7));
    model->armature->bindShapeMatrix = Translation(0, 10, 0);
    Rotate(&model->armature->bindShapeMatrix, 90.0f, 0.0f, 0.0f, 1.0f);
    SkinVertices(model);
    const VERTEX* out = model->mesh->vertices.Vertices();
    // Bind shape only: rotate (1, 2, 3) clockwise about Z to (2, -1, 3), then up by 10.
    EXPECT_NEAR(out[0].position[0], 2.0f, 1e-6f);
    EXPECT_NEAR(out[0].position[1], 9.0f, 1e-6f);
    EXPECT_NEAR(out[0].position[2], 3.0f, 1e-6f);
    EXPECT_EQ(out[0].position[3], 1.0f);
    EXPECT_NEAR(out[0].normal[2], 1.0f, 1e-6f);
    // No influence at all: the bind-pose place, as under joint -1: (4, 5, 6) turned to (5, -4, 6), up by 10,
    // and the normal (1, 0, 0) turned to (0, -1, 0).
    EXPECT_NEAR(out[1].position[0], 5.0f, 1e-6f);
    EXPECT_NEAR(out[1].position[1], 6.0f, 1e-6f);
    EXPECT_NEAR(out[1].position[2], 6.0f, 1e-6f);
    EXPECT_EQ(out[1].position[3], 1.0f);
    EXPECT_NEAR(out[1].normal[0], 0.0f, 1e-6f);
    EXPECT_NEAR(out[1].normal[1], -1.0f, 1e-6f);
    delete model;
}

TEST_P(SkinningTest, JointAtItsBindPoseLeavesTheVertexUnchanged)
{
    VERTEX source[1] = {Vertex(0.5f, -1.5f, 2.0f, 0.0f, 0.6f, 0.8f)};
    Influence(&source[0], 0, 0.0f, 1.0f);
    source[0].texCoord0[0] = 0.25f;
    MODEL3D* model = SkinnedModel(1, source, 1, false);
    ARMATURE_JOINT* joint = AddRootJointAt(model->armature, 0, Translation(0, 0, 0));
    ComposeTransform(1.0f, 2.0f, -3.0f, 10.0f, 20.0f, 30.0f, 1.0f, 1.0f, 1.0f, &joint->inverseBindMatrix);
    UpdateInverseBindNormal(joint);
    ASSERT_TRUE(Invert(&joint->inverseBindMatrix, &joint->worldMatrix));
    SkinVertices(model);
    const VERTEX& out = model->mesh->vertices.Vertices()[0];
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_NEAR(out.position[c], source[0].position[c], 1e-5f) << c;
        EXPECT_NEAR(out.normal[c], source[0].normal[c], 1e-5f) << c;
    }
    EXPECT_NEAR(out.position[3], 1.0f, 1e-6f);
    EXPECT_EQ(out.texCoord0[0], 0.25f);
    EXPECT_EQ(out.jointWeights[0], 1.0f);
    delete model;
}

TEST_P(SkinningTest, InfluencesWithoutAJointAreSkippedAndNormalsNeverNaN)
{
    VERTEX source[3] = {Vertex(2, 0, 0, 0, 1, 0), Vertex(0, 3, 0, 0, 0, 1), Vertex(1, 1, 1, 0, 1, 0)};
    // Vertex 0: half on joint 0 (moved by +4 in x), half on joint 1 whose entry is null, a quarter on joint 9
    // outside the table of three.
    Influence(&source[0], 0, 0.0f, 0.5f);
    Influence(&source[0], 1, 1.0f, 0.5f);
    Influence(&source[0], 2, 9.0f, 0.25f);
    // Vertex 1: only a null joint and a garbage joint number.
    Influence(&source[1], 0, 1.0f, 1.0f);
    Influence(&source[1], 1, 1e30f, 1.0f);
    // Vertex 2: two joints whose normals cancel.
    Influence(&source[2], 0, 0.0f, 0.5f);
    Influence(&source[2], 1, 2.0f, 0.5f);
    MODEL3D* model = SkinnedModel(3, source, 3, false);
    ARMATURE_JOINT* moved = AddRootJointAt(model->armature, 0, Translation(0, 0, 0));
    moved->worldMatrix = Translation(4, 0, 0);
    ARMATURE_JOINT* flipped = AddRootJointAt(model->armature, 2, Translation(0, 0, 0));
    SetIdentity(&flipped->worldMatrix);
    Scale(&flipped->worldMatrix, -1.0f, -1.0f, -1.0f);
    SkinVertices(model);

    const VERTEX* out = model->mesh->vertices.Vertices();
    EXPECT_EQ(out[0].position[0], 3.0f); // 0.5 * (2 + 4)
    EXPECT_EQ(out[0].position[3], 0.5f);
    EXPECT_EQ(out[0].normal[1], 1.0f);
    for (int v = 1; v < 3; ++v)
    {
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_FALSE(std::isnan(out[v].normal[c])) << v << " " << c;
        }
    }
    // Vertex 1 has no usable influence: it keeps its bind-pose place instead of collapsing to the origin.
    EXPECT_EQ(out[1].position[1], 3.0f);
    EXPECT_EQ(out[1].position[3], 1.0f);
    EXPECT_EQ(out[2].normal[1], 1.0f); // cancelled: the bind-pose normal
    delete model;
}

// The skin import gives a vertex without weights the fallback "joint 0 with weight 1". When no skeleton node
// carries joint 0, that influence has no joint to read: the vertex keeps its bind-pose position and normal (under
// the bind-shape matrix) instead of landing at the origin, while its neighbours on a real joint still move.
TEST_P(SkinningTest, FallbackInfluenceOnAMissingJointKeepsTheBindPose)
{
    VERTEX source[2] = {Vertex(1, 2, 3, 0, 0, 1), Vertex(1, 2, 3, 0, 0, 1)};
    Influence(&source[0], 0, 0.0f, 1.0f);
    Influence(&source[1], 0, 1.0f, 1.0f);
    MODEL3D* model = SkinnedModel(2, source, 2, false);
    model->armature->bindShapeMatrix = Translation(0, 0, 10);
    ARMATURE_JOINT* joint = AddRootJointAt(model->armature, 1, Translation(0, 0, 0));
    joint->worldMatrix = Translation(5, 0, 0);
    ASSERT_EQ(model->armature->GetJoint(0), nullptr);
    SkinVertices(model);
    const VERTEX* out = model->mesh->vertices.Vertices();
    const float bindPose[4] = {1, 2, 13, 1};
    const float moved[4] = {6, 2, 13, 1};
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_EQ(out[0].position[c], bindPose[c]) << c;
        EXPECT_EQ(out[1].position[c], moved[c]) << c;
    }
    EXPECT_EQ(out[0].normal[2], 1.0f);
    delete model;
}

namespace
{
// Row-major 4 x 4 in double, written out here rather than taken from the engine's math.
struct DMAT
{
    double r[4][4];
};

DMAT Widen(const MATRIX4& m)
{
    DMAT d;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            d.r[r][c] = double(m.m[c * 4 + r]);
    return d;
}

void Apply(const DMAT& m, const double in[4], double out[4], int size, bool absolute)
{
    for (int r = 0; r < size; ++r)
    {
        out[r] = 0.0;
        for (int c = 0; c < size; ++c)
            out[r] += absolute ? std::fabs(m.r[r][c]) * std::fabs(in[c]) : m.r[r][c] * in[c];
    }
}

float Random(unsigned* state, float low, float high)
{
    *state = *state * 1664525u + 1013904223u;
    return low + (high - low) * float(*state >> 8) / float(1u << 24);
}

MATRIX4 RandomTransform(unsigned* state)
{
    MATRIX4 m;
    ComposeTransform(Random(state, -20, 20), Random(state, -20, 20), Random(state, -20, 20), Random(state, -180, 180),
                     Random(state, -180, 180), Random(state, -180, 180), Random(state, 0.2f, 3), Random(state, 0.2f, 3),
                     Random(state, 0.2f, 3), &m);
    return m;
}
} // namespace

// Random poses of a seven-joint skin (one table entry without a joint, one joint with a projective bottom row)
// against the two-step formula in double: P = bind shape * position; every usable influence adds
// w * world * (inverse bind * P), and w * world3 * (inverse bind normal * N) for the normal. Slots with no
// positive weight or no joint are skipped; a vertex with none left keeps bind shape * position.
// Tolerance: each float product and sum may round by half an ulp, and the engine forms each joint's
// world * inverse bind * bind shape once instead of applying the three in turn, so a component may differ by a
// few ulps of the size of the terms it sums; 64 * FLT_EPSILON times the sum of the absolute values of those terms
// (the same formula with every element and coordinate taken positive) bounds both ways of rounding.
TEST_P(SkinningTest, MatchesTheTwoStepFormulaInDoubleWithinFloatRounding)
{
    constexpr int kJoints = 7;
    constexpr int kVertices = 2000;
    unsigned state = 12345u;
    std::vector<VERTEX> source(kVertices);
    for (VERTEX& v : source)
    {
        v = Vertex(Random(&state, -5, 5), Random(&state, -5, 5), Random(&state, -5, 5), Random(&state, -1, 1),
                   Random(&state, -1, 1), Random(&state, -1, 1));
        for (int k = 0; k < 4; ++k)
        {
            // Joint numbers from -1.5 (truncated to joint -1) to 8.9 (past the table), weights partly zero or
            // negative.
            Influence(&v, k, Random(&state, -1.5f, 8.9f), Random(&state, -0.3f, 1.0f));
        }
    }
    source[0].jointWeights[0] = source[0].jointWeights[1] = source[0].jointWeights[2] = source[0].jointWeights[3] = 0;
    MODEL3D* model = SkinnedModel(kJoints, source.data(), kVertices, false);
    ARMATURE* armature = model->armature;
    armature->bindShapeMatrix = RandomTransform(&state);
    for (int j = 0; j < kJoints; ++j)
    {
        if (j == 3)
        {
            continue; // no skeleton node carries joint 3
        }
        ARMATURE_JOINT* joint = AddRootJointAt(armature, j, Translation(0, 0, 0));
        joint->worldMatrix = RandomTransform(&state);
        joint->inverseBindMatrix = RandomTransform(&state);
        UpdateInverseBindNormal(joint);
    }
    armature->GetJoint(5)->worldMatrix.m[3] = 0.01f; // a bottom row other than (0, 0, 0, 1)
    armature->GetJoint(5)->worldMatrix.m[7] = -0.02f;

    for (int pose = 0; pose < 3; ++pose)
    {
        if (pose > 0)
        {
            armature->GetJoint(pose)->worldMatrix = RandomTransform(&state);
        }
        if (pose == 2)
        {
            // The last pose with joint 3 present too: a table without a missing joint, which a path may treat
            // apart.
            ARMATURE_JOINT* joint = AddRootJointAt(armature, 3, Translation(0, 0, 0));
            joint->worldMatrix = RandomTransform(&state);
            joint->inverseBindMatrix = RandomTransform(&state);
            UpdateInverseBindNormal(joint);
        }
        SkinVertices(model);
        const VERTEX* out = model->mesh->vertices.Vertices();
        const DMAT bindShape = Widen(armature->bindShapeMatrix);
        int skipped = 0;
        for (int v = 0; v < kVertices; ++v)
        {
            const VERTEX& s = source[size_t(v)];
            const double position[4] = {s.position[0], s.position[1], s.position[2], s.position[3]};
            const double normal[4] = {s.normal[0], s.normal[1], s.normal[2], 0.0};
            double p[4], pAbs[4], n[4], nAbs[4];
            Apply(bindShape, position, p, 4, false);
            Apply(bindShape, position, pAbs, 4, true);
            Apply(bindShape, normal, n, 3, false);
            Apply(bindShape, normal, nAbs, 3, true);
            double a[4] = {0, 0, 0, 0}, aBound[4] = {0, 0, 0, 0}, b[3] = {0, 0, 0}, bBound[3] = {0, 0, 0};
            bool used = false;
            for (int k = 0; k < 4; ++k)
            {
                const double w = s.jointWeights[k];
                const int j = int(s.jointIndices[k]);
                const ARMATURE_JOINT* joint = armature->GetJoint(j);
                if (!(w > 0.0) || (j != -1 && !joint))
                {
                    continue;
                }
                used = true;
                double tp[4], tpAbs[4], tn[4], tnAbs[4];
                if (j == -1)
                {
                    std::copy(p, p + 4, tp);
                    std::copy(pAbs, pAbs + 4, tpAbs);
                    std::copy(n, n + 3, tn);
                    std::copy(nAbs, nAbs + 3, tnAbs);
                }
                else
                {
                    const DMAT world = Widen(joint->worldMatrix);
                    const DMAT inverseBind = Widen(joint->inverseBindMatrix);
                    double local[4], localAbs[4];
                    Apply(inverseBind, p, local, 4, false);
                    Apply(inverseBind, pAbs, localAbs, 4, true);
                    Apply(world, local, tp, 4, false);
                    Apply(world, localAbs, tpAbs, 4, true);
                    Apply(inverseBind, n, local, 3, false);
                    Apply(inverseBind, nAbs, localAbs, 3, true);
                    Apply(world, local, tn, 3, false);
                    Apply(world, localAbs, tnAbs, 3, true);
                }
                for (int c = 0; c < 4; ++c)
                {
                    a[c] += w * tp[c];
                    aBound[c] += w * tpAbs[c];
                }
                for (int c = 0; c < 3; ++c)
                {
                    b[c] += w * tn[c];
                    bBound[c] += w * tnAbs[c];
                }
            }
            if (!used)
            {
                ++skipped;
                std::copy(p, p + 4, a);
                std::copy(pAbs, pAbs + 4, aBound);
                std::copy(n, n + 3, b);
                std::copy(nAbs, nAbs + 3, bBound);
            }
            const double tolerance = 64.0 * FLT_EPSILON;
            for (int c = 0; c < 4; ++c)
            {
                ASSERT_NEAR(out[v].position[c], a[c], tolerance * aBound[c])
                    << "pose " << pose << " vertex " << v << " component " << c;
            }
            const double length = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
            const double boundLength = std::sqrt(bBound[0] * bBound[0] + bBound[1] * bBound[1] + bBound[2] * bBound[2]);
            if (length > 1e-3 * boundLength)
            {
                for (int c = 0; c < 3; ++c)
                {
                    ASSERT_NEAR(out[v].normal[c], b[c] / length, tolerance * 4.0 * boundLength / length)
                        << "pose " << pose << " vertex " << v << " component " << c;
                }
            }
        }
        EXPECT_GT(skipped, 0); // the table covers vertices without a usable influence
    }
    delete model;
}

TEST_F(SkeletonTest, CpuSkinnedMeshIsUploadedOnlyWhenThePoseChanges)
{
    EnsureGlWindow();
    VERTEX source[2] = {Vertex(1, 0, 0, 0, 1, 0), Vertex(0, 1, 0, 0, 1, 0)};
    Influence(&source[0], 0, 0.0f, 1.0f);
    Influence(&source[1], 0, 0.0f, 1.0f);
    MODEL3D* model = SkinnedModel(1, source, 2, true);
    ARMATURE_JOINT* joint = AddRootJointAt(model->armature, 0, Translation(0, 0, 0));
    joint->animated = true;
    model->animation = AnimationWithFrames(3, 1);
    model->animation->frames[1].matrices[0] = Translation(0, 0, 5);
    model->animation->speed = 0.25f; // frames 0, 0, 1, 1, 0 ...: index trunc(2 * phase)

    GlCallRecorder rec;
    model->Update(); // phase 0.25: frame 0, first pose
    EXPECT_EQ(rec.Count("glBufferSubData"), 1);
    model->Update(); // phase 0.5: frame 1
    EXPECT_EQ(rec.Count("glBufferSubData"), 2);
    model->Update(); // phase 0.75: frame 1 again
    EXPECT_EQ(rec.Count("glBufferSubData"), 2);

    VERTEX uploaded[2];
    model->mesh->vertices.Bind();
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(uploaded), uploaded);
    EXPECT_EQ(uploaded[0].position[2], 5.0f);
    EXPECT_EQ(uploaded[1].position[1], 1.0f);
    EXPECT_EQ(model->mesh->bindPoseVertices.Vertices()[0].position[2], 0.0f);

    model->cpuSkinning = false; // the shader path leaves the vertices alone
    model->Update();            // phase wraps to 0: frame 0
    EXPECT_EQ(rec.Count("glBufferSubData"), 2);
    EXPECT_EQ(joint->worldMatrix.m[14], 0.0f);
    delete model;
}
