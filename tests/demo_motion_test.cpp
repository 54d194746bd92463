// The demo's motion after its first frame, against the figures worked out for the float/double rounding
// the demo uses.
#include <gtest/gtest.h>

#include "app/demo_scene.h"
#include "scene/camera.h"
#include "scene/light.h"
#include "scene/model.h"
#include "scene/scene.h"
#include "scene/scene_globals.h"
#include "tests/gl_test_support.h"

namespace
{
class DemoMotionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGlWindow(); // cameras take their viewport from the window
        g_Scene = new SCENE;
        for (MODEL3D*& model : g_DemoModels)
        {
            model = g_Scene->AddModel(&g_Scene->models);
        }
        for (LIGHT*& light : g_DemoLights)
        {
            light = g_Scene->AddLight();
            light->type = kLightTypePoint;
        }
        g_DemoCamera = g_Scene->AddCamera();
    }
};

void ExpectPosition(const VECTOR3& p, float x, float y, float z, float tolerance)
{
    EXPECT_NEAR(p.x, x, tolerance);
    EXPECT_NEAR(p.y, y, tolerance);
    EXPECT_NEAR(p.z, z, tolerance);
}
} // namespace

TEST_F(DemoMotionTest, FirstFrame)
{
    DemoFrame();

    struct
    {
        int model;
        float x, y, z, yaw;
    } const expected[] = {
        {0, 0.020944f, 5.020944f, -0.000027f, 0.0f},
        {1, 0.055595f, 5.048740f, -0.000193f, -120.0f},
        {31, 1.091730f, 5.875531f, -0.074842f, -3720.0f},
    };
    for (const auto& e : expected)
    {
        SCOPED_TRACE(e.model);
        ExpectPosition(g_DemoModels[e.model]->position, e.x, e.y, e.z, 2e-6f);
        EXPECT_EQ(g_DemoModels[e.model]->rotation.y, e.yaw);
        EXPECT_EQ(g_DemoModels[e.model]->rotation.x, 0.0f);
    }
    EXPECT_NEAR(g_DemoPhase, 4.8000016f, 1e-7f);
    EXPECT_EQ(g_DemoSpin, -3840.0f);

    ExpectPosition(g_DemoLights[0]->position, 2.39079f, 9.04299f, 19.89775f, 1e-5f);
    ExpectPosition(g_DemoLights[1]->position, 2.39079f, 18.08599f, 39.79549f, 1e-5f);
    for (LIGHT* light : g_DemoLights)
    {
        EXPECT_EQ(light->matrix[12], light->position.x);
        EXPECT_EQ(light->matrix[13], light->position.y);
        EXPECT_EQ(light->matrix[14], light->position.z);
        EXPECT_EQ(light->matrix[0], 1.0f);
    }
    EXPECT_EQ(g_DemoLights[0]->color.g, 0.5f);
    EXPECT_EQ(g_DemoLights[1]->color.b, 1.0f);

    // The camera after its first wobble: the phases start just below pi, so the rotation is almost zero.
    ExpectPosition(g_DemoCamera->position, 0.0f, 4.5f, 2.000005f, 1e-6f);
    EXPECT_NEAR(g_DemoCamera->rotation.x, 0.0f, 1e-4f);
    EXPECT_NEAR(g_DemoCamera->rotation.y, 0.0f, 2e-4f);
    EXPECT_EQ(g_DemoCamera->matrix[14], g_DemoCamera->position.z);
    // The scene ticked: the view was rebuilt and the demo camera is the active one.
    EXPECT_FALSE(g_DemoCamera->viewChanged);
    EXPECT_EQ(g_ActiveCamera, g_DemoCamera);
    EXPECT_EQ(g_LitScene, g_Scene);
}

TEST_F(DemoMotionTest, SpinKeepsFallingFrameAfterFrame)
{
    for (int frame = 0; frame < 10; ++frame)
    {
        DemoFrame();
    }
    // Model i in frame f has the yaw -120 * (32 f + i).
    EXPECT_EQ(g_DemoModels[5]->rotation.y, -120.0f * (32.0f * 9.0f + 5.0f));
    EXPECT_EQ(g_DemoSpin, -38400.0f);
    EXPECT_NEAR(g_Scene->clock, 10.0f / 60.0f, 1e-6f);
}

// The demo's pointers go with the scene they point into: a frame after DestroyDemoScene moves nothing, not even a
// new scene put in its place.
TEST_F(DemoMotionTest, DestroyingTheSceneClearsTheDemoSoLaterFramesMoveNothing)
{
    DemoFrame();
    DestroyDemoScene();
    EXPECT_EQ(g_Scene, nullptr);
    EXPECT_EQ(g_LitScene, nullptr);
    EXPECT_EQ(g_ActiveCamera, g_DefaultCamera);
    EXPECT_EQ(g_DemoCamera, nullptr);
    for (const MODEL3D* model : g_DemoModels)
    {
        EXPECT_EQ(model, nullptr);
    }
    for (const LIGHT* light : g_DemoLights)
    {
        EXPECT_EQ(light, nullptr);
    }

    SCENE next;
    g_Scene = &next;
    const float phase = g_DemoPhase;
    DemoFrame();
    EXPECT_EQ(g_DemoPhase, phase);
    EXPECT_EQ(next.clock, 0.0f);
}
