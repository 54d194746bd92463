// Actors, camera, light, model and scene container: naming, the transform hierarchy and its depth limit,
// the camera's projection, view and 2D mode, light derived values, and the scene tick.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "animation/animation.h"
#include "math/matrix_stack.h"
#include "platform/platform.h"
#include "platform/render_state.h"
#include "platform/window.h"
#include "scene/actor.h"
#include "scene/camera.h"
#include "scene/light.h"
#include "scene/model.h"
#include "scene/scene.h"
#include "scene/scene_globals.h"
#include "tests/gl_test_support.h"

namespace
{
// Builds small sets of actors, drives them through WalkModels, UpdateView, Begin2D or Tick, and
// compares the resulting matrices, lists and globals with numbers worked out by hand. The tests
// share engine globals: the model matrix stack must exist before a walk, and the window before a
// camera is built, so the two fixtures set these up first. Tests that point g_ActiveCamera or
// g_LitScene at local objects clear them again before returning. Exact comparisons pin values that
// must come out bit for bit; trigonometric results get a tolerance.
VECTOR4 Apply(const MATRIX4& m, VECTOR4 v)
{
    VECTOR4 out;
    TransformVector4(&out, &m, &v);
    return out;
}

// A fresh 64-slot model stack, as InitEngine makes it.
class ModelStackTest : public ::testing::Test
{
protected:
    void SetUp() override { g_ModelMatrixStack = new MATRIXSTACK(64); }
    void TearDown() override
    {
        delete g_ModelMatrixStack;
        g_ModelMatrixStack = nullptr;
    }
};

// Records the world matrix each visited model had.
class RecordingVisitor : public MODEL_VISITOR
{
public:
    // entered and worlds run in parallel: worlds[i] is the matrix that was on top when entered[i]
    // was visited.
    std::vector<MODEL3D*> entered;
    std::vector<MATRIX4> worlds;
    int left = 0;

    bool Enter(MODEL3D* model) override
    {
        entered.push_back(model);
        // Copied by value, because the stack slot is reused for later models and is popped again
        // by the end of the walk.
        worlds.push_back(*g_ModelMatrixStack->top);
        return true;
    }
    void Leave(MODEL3D*) override { ++left; }
};

// Window-backed fixture for cameras (their viewport comes from the window) and the render-state cache.
class CameraTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The window comes first: SetDefault3DState and the cameras built in the tests depend on
        // it.
        EnsureGlWindow();
        // The cached state is overwritten before SetDefault3DState, so a test starts from the same
        // cache whatever ran before it.
        g_RenderState.depthFlags = 0;
        g_RenderState.cullState = 16;
        g_RenderState.blendState = 16;
        SetDefault3DState();
    }
};
} // namespace

TEST(ActorTest, ActorsOfEveryKindAreNumberedFromZero)
{
    // Each test runs in its own process, so this test sees the first actors of the process.
    EnsureGlWindow();
    // The declaration order fixes the expected names: one counter serves lights, models and
    // cameras alike.
    LIGHT light;
    MODEL3D model(nullptr);
    ACTOR* third = new CAMERA3D;
    EXPECT_STREQ(light.name, "Actor0");
    EXPECT_STREQ(model.name, "Actor1");
    EXPECT_STREQ(third->name, "Actor2");
    // Deleting a camera through an ACTOR pointer relies on ACTOR having a virtual destructor.
    delete third;

    const char text[] = "Teapot";
    light.SetName(text);
    EXPECT_STREQ(light.name, "Teapot");
    // This compares addresses, not characters: SetName must keep its own copy, so the caller's
    // buffer may go away afterwards.
    EXPECT_NE(light.name, text);
    light.SetName(nullptr);
    // A null name is stored as null; neither the old text nor an empty string remains.
    EXPECT_EQ(light.name, nullptr);

    EXPECT_EQ(model.scale.x, 1.0f);
    EXPECT_EQ(model.matrix.m[0], 1.0f);
    EXPECT_EQ(model.next, nullptr);
    EXPECT_FALSE(model.hidden);
}

TEST(ActorTest, FreshModelAndLightDefaults)
{
    MODEL3D model(nullptr);
    EXPECT_EQ(model.mesh, nullptr);
    EXPECT_EQ(model.armature, nullptr);
    EXPECT_EQ(model.animation, nullptr);
    EXPECT_TRUE(model.cpuSkinning);
    for (int i = 0; i < 16; ++i)
    {
        // In a flat array of 16, the indices divisible by 5 (0, 5, 10, 15) are the diagonal, so
        // this is an identity check.
        EXPECT_EQ(model.nodeMatrix.m[i], i % 5 == 0 ? 1.0f : 0.0f);
    }
    EXPECT_EQ(model.cullMode, 1);
    EXPECT_EQ(model.depthMode, 3);
    EXPECT_EQ(model.blendMode, 0);
    EXPECT_FALSE(model.hasAlpha);
    EXPECT_EQ(model.alpha, 1.0f);
    EXPECT_EQ(model.posedFrame, NotPosedMarker());
    // The marker must differ from null, because null is what posedFrame holds once an armature
    // without animation has been posed. A fresh model holding null would look already posed.
    EXPECT_NE(model.posedFrame, nullptr);

    MATERIAL material;
    EXPECT_EQ(material.depthOverride, kUseOwnMode);
    EXPECT_EQ(material.emission.a, 1.0f);

    LIGHT light;
    EXPECT_EQ(light.type, 0);
    EXPECT_EQ(light.color.r, 0.0f);
    EXPECT_EQ(light.color.a, 0.0f);
    EXPECT_EQ(light.multiplier, 1.0f);
    EXPECT_EQ(light.target.z, 1.0f);
}

TEST(ActorTest, LightDirectionPointsFromTargetAndNeverNaN)
{
    LIGHT light;
    light.type = kLightTypeSpot;
    light.color = {0.5f, 0.25f, 1.0f, 1.0f};
    light.multiplier = 2.0f;
    light.hotspot = 40.0f;
    light.falloff = 60.0f;
    // Elements 12 to 14 of matrix hold the translation, and the light's position is read from
    // there, so the test writes them directly.
    light.matrix.m[14] = 5.0f;
    light.target = {0.0f, 0.0f, 0.0f};
    LIGHT_SHADER_VALUES v = ComputeLightShaderValues(&light);
    // Direction is position minus target, normalized: (0, 0, 5) - (0, 0, 0) has length 5 and gives
    // (0, 0, 1).
    EXPECT_EQ(v.direction.x, 0.0f);
    EXPECT_EQ(v.direction.y, 0.0f);
    EXPECT_EQ(v.direction.z, 1.0f);
    EXPECT_EQ(v.position.z, 5.0f);
    // Diffuse is color times multiplier and is not clamped: blue becomes 1 * 2 = 2.
    EXPECT_EQ(v.diffuse.x, 1.0f);
    EXPECT_EQ(v.diffuse.y, 0.5f);
    EXPECT_EQ(v.diffuse.z, 2.0f);
    // Hotspot and falloff are full angles on the light and half angles in the shader values: 40
    // gives 20, 60 gives 30.
    EXPECT_EQ(v.hotspotHalf, 20.0f);
    EXPECT_EQ(v.falloffHalf, 30.0f);

    light.matrix.m[12] = 3.0f;
    light.matrix.m[14] = 0.0f;
    light.target = {0.0f, 0.0f, 4.0f};
    v = ComputeLightShaderValues(&light);
    // (3, 0, 0) - (0, 0, 4) = (3, 0, -4), which has length 5, hence (0.6, 0, -0.8).
    EXPECT_NEAR(v.direction.x, 0.6f, 1e-6f);
    EXPECT_NEAR(v.direction.z, -0.8f, 1e-6f);

    light.target = {3.0f, 0.0f, 0.0f}; // aimed at its own position
    v = ComputeLightShaderValues(&light);
    // Position minus target is now the zero vector, and normalizing it would divide 0 by 0. The
    // fixed direction (0, 0, 1) is returned instead.
    EXPECT_EQ(v.direction.x, 0.0f);
    EXPECT_EQ(v.direction.y, 0.0f);
    EXPECT_EQ(v.direction.z, 1.0f);
}

TEST_F(ModelStackTest, WorldMatrixOfAScaledModelAndItsChild)
{
    MODEL3D* parent = new MODEL3D(nullptr);
    parent->scale = {0.02f, 0.02f, 0.02f};
    parent->position = {1.0f, 0.0f, 0.0f};
    MODEL3D* child = new MODEL3D(nullptr);
    child->position = {100.0f, 0.0f, 0.0f};
    SetIdentity(&child->nodeMatrix);
    Translate(&child->nodeMatrix, 0.0f, 50.0f, 0.0f);
    parent->AddChild(child);

    RecordingVisitor visitor;
    WalkModels(parent, &visitor);
    ASSERT_EQ(visitor.entered.size(), 2u);
    const MATRIX4& w = visitor.worlds[0];
    for (int i = 0; i < 16; ++i)
    {
        // Scale sits on the diagonal and the x translation in element 12. The translation stays 1
        // rather than 0.02, because a model's own scale does not shrink its own position.
        const float expected = i == 15 ? 1.0f : (i % 5 == 0 ? 0.02f : (i == 12 ? 1.0f : 0.0f));
        EXPECT_EQ(w.m[i], expected) << i;
    }
    // The child's own transform, then its node matrix, then the parent's: (0, 0, 0) -> (100, 50, 0) -> * 0.02
    // -> + (1, 0, 0).
    const VECTOR4 origin = Apply(visitor.worlds[1], {0.0f, 0.0f, 0.0f, 1.0f});
    // x = 100 * 0.02 + 1 = 3 and y = 50 * 0.02 = 1.
    EXPECT_NEAR(origin.x, 3.0f, 1e-5f);
    EXPECT_NEAR(origin.y, 1.0f, 1e-5f);
    EXPECT_EQ(visitor.left, 2);
    EXPECT_EQ(g_ModelMatrixStack->depth, 0);

    // A direct write to matrix does not last: the next walk rebuilds it.
    parent->matrix.m[12] = 99.0f;
    RecordingVisitor again;
    WalkModels(parent, &again);
    EXPECT_EQ(again.worlds[0].m[12], 1.0f);
    // The walk stores its result back in the model, computed from position, rotation and scale, so
    // code that moves a model must change those fields.
    EXPECT_EQ(parent->matrix.m[12], 1.0f);
    delete parent;
}

TEST_F(ModelStackTest, HiddenModelSkipsItsSubtreeButIsUpdated)
{
    MODEL3D* first = new MODEL3D(nullptr);
    MODEL3D* hiddenChild = new MODEL3D(nullptr);
    MODEL3D* grandchild = new MODEL3D(nullptr);
    MODEL3D* visibleChild = new MODEL3D(nullptr);
    MODEL3D* hiddenSibling = new MODEL3D(nullptr);
    MODEL3D* nephew = new MODEL3D(nullptr);
    first->AddChild(hiddenChild);
    first->AddChild(visibleChild);
    hiddenChild->AddChild(grandchild);
    first->next = hiddenSibling;
    hiddenSibling->AddChild(nephew);
    hiddenChild->hidden = true;
    hiddenSibling->hidden = true;

    RecordingVisitor visitor;
    WalkModels(first, &visitor);
    // A hidden model cuts off only what is below it: visibleChild comes after hiddenChild in the
    // same child list and is still entered.
    EXPECT_EQ(visitor.entered, (std::vector<MODEL3D*>{first, visibleChild}));
    EXPECT_EQ(g_ModelMatrixStack->depth, 0);

    // Updating ignores hidden: the hidden model's animation clock advances.
    hiddenChild->animation = new ANIMATION;
    nephew->animation = new ANIMATION;
    first->Update();
    // Update goes down to children but not along next. Had first->Update() also reached
    // hiddenSibling, the nephew's clock would have advanced twice and the exact check below would
    // fail.
    hiddenSibling->Update();
    EXPECT_EQ(hiddenChild->animation->phase, 1.0f / 240.0f);
    EXPECT_EQ(nephew->animation->phase, 1.0f / 240.0f);
    // The link is cut before the deletes, so deleting first cannot reach hiddenSibling, which is
    // deleted separately.
    first->next = nullptr;
    delete first;
    delete hiddenSibling;
}

TEST_F(ModelStackTest, TreeDeeperThanTheStackIsCutAtItsLastSlot)
{
    constexpr int kDepth = 100;
    MODEL3D* root = new MODEL3D(nullptr);
    root->position = {1.0f, 0.0f, 0.0f};
    MODEL3D* parent = root;
    for (int i = 1; i < kDepth; ++i)
    {
        MODEL3D* child = new MODEL3D(nullptr);
        child->position = {1.0f, 0.0f, 0.0f};
        parent->AddChild(child);
        parent = child;
    }
    RecordingVisitor visitor;
    WalkModels(root, &visitor);
    // Slot 0 holds the root matrix, so 63 levels get a slot of their own.
    ASSERT_EQ(visitor.entered.size(), 63u);
    for (size_t level = 0; level < visitor.worlds.size(); ++level)
    {
        // Each level adds 1 in x, so level n must stand at n + 1. A level that reused its parent's
        // slot would break this sequence.
        EXPECT_EQ(visitor.worlds[level].m[12], float(level + 1));
    }
    // Levels beyond the cut get neither Enter nor Leave, so the two counts stay equal.
    EXPECT_EQ(visitor.left, 63);
    EXPECT_EQ(g_ModelMatrixStack->depth, 0);
    EXPECT_EQ(g_ModelMatrixStack->top, &g_ModelMatrixStack->items[0]);
    EXPECT_EQ(g_ModelMatrixStack->items[0].m[12], 0.0f);
    // Pushes and pops must balance even when the tree is too deep. A leftover overflow count would
    // upset later walks on the same stack.
    EXPECT_EQ(g_ModelMatrixStack->overflowDepth, 0);
    delete root;
}

TEST_F(CameraTest, DefaultProjectionOnTheWindow)
{
    // These are assertions because all numbers below derive from this size: 1200 / 768 = 1.5625,
    // which a float holds exactly.
    ASSERT_EQ(g_Window->width, 1200);
    ASSERT_EQ(g_Window->height, 768);
    CAMERA3D camera;
    EXPECT_EQ(camera.viewportWidth, 1200);
    EXPECT_EQ(camera.viewportHeight, 768);
    EXPECT_EQ(camera.aspect, 1.5625f);
    EXPECT_EQ(camera.fieldOfView, 60.0f);
    EXPECT_EQ(camera.nearPlane, 0.1f);
    EXPECT_EQ(camera.farPlane, 10000.0f);
    EXPECT_TRUE(camera.viewChanged);

    // Half the field of view in radians is 60 * pi / 360, that is 30 degrees. The near plane is
    // widened from 0.1f rather than written as 0.1, since the exact comparison below needs the
    // same rounded input as the camera.
    const double top = double(0.1f) * std::tan(60.0 * M_PI / 360.0);
    EXPECT_NEAR(top, 0.0577350, 1e-7);
    MATRIX4 expected;
    SetFrustum(&expected, -1.5625 * top, 1.5625 * top, -top, top, double(0.1f), 10000.0);
    const MATRIX4& p = *camera.projectionStack->top;
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(p.m[i], expected.m[i]) << i;
    }
    // 1 / (aspect * tan 30), 1 / tan 30, -(f + n) / (f - n), -2fn / (f - n).
    EXPECT_NEAR(p.m[0], 1.1085125f, 1e-6f);
    EXPECT_NEAR(p.m[5], 1.7320508f, 1e-6f);
    EXPECT_NEAR(p.m[10], -1.00002f, 1e-6f);
    EXPECT_EQ(p.m[11], -1.0f);
    EXPECT_NEAR(p.m[14], -0.200002f, 1e-6f);
    EXPECT_EQ(camera.viewStack->top->m[0], 1.0f);
}

TEST_F(CameraTest, ViewTranslationKeepsTheSignOfZ)
{
    CAMERA3D camera;
    camera.position = {0.0f, 4.5f, 2.0f};
    camera.UpdateView();
    EXPECT_FALSE(camera.viewChanged);
    const MATRIX4& v = *camera.viewStack->top;
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ(v.m[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    }
    EXPECT_EQ(v.m[12], 0.0f);
    EXPECT_EQ(v.m[13], -4.5f);
    // x and y are negated, but z keeps its sign: position z = 2 gives +2 here, not -2. Code that
    // places a camera has to allow for this.
    EXPECT_EQ(v.m[14], 2.0f);
    EXPECT_EQ(v.m[15], 1.0f);
}

TEST_F(CameraTest, ViewRotationAboutY)
{
    CAMERA3D camera;
    camera.rotation = {0.0f, 90.0f, 0.0f};
    camera.UpdateView();
    const VECTOR4 p = Apply(*camera.viewStack->top, {1.0f, 0.0f, 0.0f, 1.0f});
    EXPECT_NEAR(p.x, 0.0f, 1e-6f);
    EXPECT_NEAR(p.y, 0.0f, 1e-6f);
    EXPECT_NEAR(p.z, -1.0f, 1e-6f);

    // X turns through the quaternion (counter-clockwise), Z through Rotate (clockwise): (0, 1, 0) goes to
    // (0, 0, 1) under a rotation of 90 about X, and to (1, 0, 0) under one of 90 about Z.
    camera.rotation = {90.0f, 0.0f, 0.0f};
    // UpdateView rebuilds the matrix whether or not viewChanged is set; only Tick depends on the
    // flag.
    camera.UpdateView();
    VECTOR4 q = Apply(*camera.viewStack->top, {0.0f, 1.0f, 0.0f, 1.0f});
    EXPECT_NEAR(q.z, 1.0f, 1e-6f);
    camera.rotation = {0.0f, 0.0f, 90.0f};
    camera.UpdateView();
    q = Apply(*camera.viewStack->top, {0.0f, 1.0f, 0.0f, 1.0f});
    EXPECT_NEAR(q.x, 1.0f, 1e-6f);
}

TEST_F(CameraTest, Begin2DMapsPixelsAndEnd2DRestores)
{
    CAMERA3D camera;
    camera.position = {1.0f, 2.0f, 3.0f};
    camera.UpdateView();
    // Copies, not pointers, so the pushes made by Begin2D cannot alter the values compared at the
    // end.
    const MATRIX4 view = *camera.viewStack->top;
    const MATRIX4 projection = *camera.projectionStack->top;

    camera.Begin2D();
    MATRIX4 pv;
    Multiply(&pv, camera.projectionStack->top, camera.viewStack->top);
    const VECTOR4 topLeft = Apply(pv, {0.0f, 0.0f, 0.0f, 1.0f});
    // The last pixel index, not the width, lands on the edge: x maps to 2 * x / 1199 - 1, so 1199
    // gives 1. Pixel y grows downwards, so row 0 maps to +1 and row 767 to -1.
    const VECTOR4 bottomRight = Apply(pv, {1199.0f, 767.0f, 0.0f, 1.0f});
    EXPECT_NEAR(topLeft.x, -1.0f, 1e-6f);
    EXPECT_NEAR(topLeft.y, 1.0f, 1e-6f);
    EXPECT_NEAR(bottomRight.x, 1.0f, 1e-5f);
    EXPECT_NEAR(bottomRight.y, -1.0f, 1e-5f);
    EXPECT_EQ(g_RenderState.cullState, 2);
    EXPECT_EQ(g_RenderState.depthFlags & 1, 0);
    EXPECT_EQ(g_RenderState.blendState, 2);

    camera.End2D();
    EXPECT_EQ(camera.viewStack->depth, 0);
    EXPECT_EQ(camera.projectionStack->depth, 0);
    // A bytewise comparison: the old matrices must come back by popping, without even a rounding
    // difference from a rebuild.
    EXPECT_EQ(std::memcmp(camera.viewStack->top, &view, sizeof(view)), 0);
    EXPECT_EQ(std::memcmp(camera.projectionStack->top, &projection, sizeof(projection)), 0);
    EXPECT_EQ(g_RenderState.cullState, 1);
    EXPECT_EQ(g_RenderState.depthFlags & 1, 1);
    EXPECT_EQ(g_RenderState.blendState, 0);
}

TEST_F(CameraTest, SceneListsAndActiveCamera)
{
    SCENE scene;
    EXPECT_EQ(scene.ambient.r, 1.0f);
    EXPECT_EQ(scene.ambient.a, 0.0f);
    EXPECT_EQ(scene.clockStep, 0.016666668f);
    EXPECT_EQ(scene.renderQueue.opaqueSortMode, 2);

    LIGHT* l0 = scene.AddLight();
    LIGHT* l1 = scene.AddLight();
    EXPECT_EQ(l0->slot, 0);
    EXPECT_EQ(l1->slot, 1);
    EXPECT_EQ(scene.lights.first, l0);
    EXPECT_EQ(l0->next, l1);
    EXPECT_EQ(scene.lights.count, 2);

    MODEL3D* m0 = scene.AddModel(&scene.models);
    MODEL3D* m1 = scene.AddModel(&scene.models);
    EXPECT_EQ(m0->scene, &scene);
    EXPECT_EQ(NextInList(m0), m1);
    EXPECT_EQ(scene.models.count, 2);

    CAMERA3D* c0 = scene.AddCamera();
    CAMERA3D* c1 = scene.AddCamera();
    EXPECT_EQ(scene.cameras.count, 2);
    EXPECT_EQ(NextInList(c0), c1);
    EXPECT_EQ(scene.activeCamera, c1);
    // Cleared first, so that the value checked below can only come from Tick, not from AddCamera.
    g_ActiveCamera = nullptr;
    scene.Tick();
    EXPECT_EQ(g_ActiveCamera, c1);
    // Tick refreshes the inactive camera's view as well, so switching cameras does not expose a
    // stale matrix.
    EXPECT_FALSE(c0->viewChanged);
    EXPECT_FALSE(c1->viewChanged);
}

TEST_F(CameraTest, TickRebuildsOnlyChangedViews)
{
    SCENE scene;
    CAMERA3D* camera = scene.AddCamera();
    scene.Tick();
    camera->position = {5.0f, 0.0f, 0.0f};
    scene.Tick();
    // The first Tick cleared viewChanged, and writing position does not set it again, so the view
    // still shows the old place. Whoever moves a camera must set the flag too.
    EXPECT_EQ(camera->viewStack->top->m[12], 0.0f);
    camera->viewChanged = true;
    scene.Tick();
    EXPECT_EQ(camera->viewStack->top->m[12], -5.0f);
}

TEST_F(CameraTest, TickPublishesCameraAndLitSceneOnlyWhenComplete)
{
    CAMERA3D previous;
    g_ActiveCamera = &previous;
    g_LitScene = nullptr;

    SCENE noCamera;
    noCamera.AddLight();
    noCamera.Tick();
    // Without a camera nothing is published: the previous camera stays active, and having a light
    // is not enough to make this the lit scene.
    EXPECT_EQ(g_ActiveCamera, &previous);
    EXPECT_EQ(g_LitScene, nullptr);

    SCENE noLight;
    CAMERA3D* camera = noLight.AddCamera();
    noLight.Tick();
    EXPECT_EQ(g_ActiveCamera, camera);
    // A camera alone makes the scene's camera active, but g_LitScene also needs a light.
    EXPECT_EQ(g_LitScene, nullptr);

    noLight.AddLight();
    noLight.Tick();
    EXPECT_EQ(g_LitScene, &noLight);
    // The globals point at locals of this test and must not outlive them.
    g_ActiveCamera = nullptr;
    g_LitScene = nullptr;
}

TEST_F(CameraTest, DestroyedSceneClearsTheGlobalsThatNameItOrItsCameras)
{
    CAMERA3D* const savedDefault = g_DefaultCamera;
    CAMERA3D fallback;
    g_DefaultCamera = &fallback;

    // A scene that stays names the globals: destroying another scene leaves them alone.
    SCENE kept;
    CAMERA3D* keptCamera = kept.AddCamera();
    kept.AddLight();
    SCENE* other = new SCENE;
    other->AddCamera();
    other->AddLight();
    other->Tick();
    // kept ticks last, so g_ActiveCamera and g_LitScene name it and no longer other.
    kept.Tick();
    g_Scene = &kept;
    delete other;
    EXPECT_EQ(g_Scene, &kept);
    EXPECT_EQ(g_LitScene, &kept);
    EXPECT_EQ(g_ActiveCamera, keptCamera);

    // A destroyed scene that the globals name, through its second camera.
    SCENE* doomed = new SCENE;
    doomed->AddCamera();
    doomed->AddCamera();
    doomed->AddLight();
    doomed->Tick();
    g_Scene = doomed;
    // Asserted before the delete; otherwise the null checks below could pass without the
    // destructor having cleared anything.
    ASSERT_EQ(g_LitScene, doomed);
    ASSERT_EQ(g_ActiveCamera, doomed->activeCamera);
    delete doomed;
    EXPECT_EQ(g_Scene, nullptr);
    EXPECT_EQ(g_LitScene, nullptr);
    // The active camera falls back to g_DefaultCamera, while the two scene pointers become null.
    EXPECT_EQ(g_ActiveCamera, &fallback);

    g_ActiveCamera = nullptr;
    // fallback is a local, so the saved default is put back before it goes out of scope.
    g_DefaultCamera = savedDefault;
}

TEST(SceneTest, ClockAdvancesByASinglePrecisionSixtiethPerTick)
{
    SCENE scene;
    MODEL3D* model = scene.AddModel(&scene.models);
    MODEL3D* child = new MODEL3D(&scene);
    model->AddChild(child);
    child->animation = new ANIMATION;
    for (int i = 0; i < 60; ++i)
    {
        scene.Tick();
    }
    // Adding the float 1/60 sixty times accumulates rounding error and ends just short of 1. Code
    // that waits for a whole second must not test the clock for equality.
    EXPECT_EQ(scene.clock, 0.9999997f);
    EXPECT_NE(scene.clock, 1.0f);
    EXPECT_FALSE(scene.updateTiming.running);
    // Children are updated with their parents every tick.
    EXPECT_NEAR(child->animation->phase, 60.0f / 240.0f, 1e-6f);
}

// Lists append at their end in order, whether the list has kept its last element or was made from its first alone
// (as a model's children are, from firstChild and childCount), and a model's children come in the order added.
TEST(SceneTest, ListsAndChildrenAppendInOrder)
{
    struct ITEM
    {
        int value;
        ITEM* next = nullptr;
    };
    ITEM items[5] = {{0}, {1}, {2}, {3}, {4}};
    LIST<ITEM> list;
    for (int i = 0; i < 3; ++i)
    {
        // The list links the items through their own next field and copies nothing, so the array
        // must outlive it.
        AppendToList(&list, &items[i]);
    }
    // Only first and count are given, so last starts at its default and the first append has to
    // find the end by following next. Both lists share the same items; list is not used after
    // this, since its count and last no longer match the longer chain.
    LIST<ITEM> fromFirst{list.first, list.count};
    AppendToList(&fromFirst, &items[3]);
    AppendToList(&fromFirst, &items[4]);
    std::vector<int> order;
    for (const ITEM* item = fromFirst.first; item; item = item->next)
    {
        order.push_back(item->value);
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(fromFirst.count, 5);
    EXPECT_EQ(fromFirst.last, &items[4]);

    SCENE scene;
    MODEL3D* parent = scene.AddModel(&scene.models);
    std::vector<MODEL3D*> added;
    for (int i = 0; i < 4; ++i)
    {
        added.push_back(new MODEL3D(&scene));
        parent->AddChild(added.back());
    }
    std::vector<MODEL3D*> children;
    for (MODEL3D* child = parent->firstChild; child; child = NextInList(child))
    {
        children.push_back(child);
    }
    EXPECT_EQ(children, added);
    EXPECT_EQ(parent->childCount, 4);
}
