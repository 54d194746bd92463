// A lit scene built in code and rendered through the engine's frame pass into the window, read back with
// glReadPixels and judged as a viewer would: the objects where the camera projects them, faces turned to a
// light brighter and tinted with its colour, the semi-transparent quad blended over what lies behind it. The
// frame is saved as test-artifacts/render_scene.png in the build directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "math/matrix_stack.h"
#include "platform/gl.h"
#include "platform/platform.h"
#include "platform/render_state.h"
#include "platform/window.h"
#include "render/render_pass.h"
#include "render/shader_program.h"
#include "render/texture.h"
#include "scene/scene.h"
#include "scene/scene_globals.h"
#include "tests/gl_test_support.h"
#include "tests/render_fixtures.h"

namespace
{
class RenderSceneTest : public ::testing::Test
{
protected:
    SCENE scene;
    MODEL3D* floor = nullptr;
    MODEL3D* leftBox = nullptr;
    MODEL3D* rightBox = nullptr;
    MODEL3D* turnedBox = nullptr;
    MODEL3D* glass = nullptr;
    TEXTURE checker;                           // 4 x 4 texels, white and mid grey, on the left box
    static constexpr float kGlassAlpha = 0.5f; // material alpha; the shader receives it squared

    void SetUp() override
    {
        EnsureRenderEngine();
        scene.ambient = {0.08f, 0.08f, 0.08f, 0.0f};
        PlaceCamera(scene.AddCamera(), 3.0f, 10.0f);
        floor = AddTestModel(&scene, nullptr, 0, -0.05f, 0, NewBoxMesh(6, 0.05f, 6));
        leftBox = AddTestModel(&scene, nullptr, -3, 0.75f, 0, NewBoxMesh(0.75f, 0.75f, 0.75f));
        rightBox = AddTestModel(&scene, nullptr, 3, 0.75f, 0, NewBoxMesh(0.75f, 0.75f, 0.75f));
        turnedBox = AddTestModel(&scene, nullptr, 0, 0.75f, -1, NewBoxMesh(0.75f, 0.75f, 0.75f));
        turnedBox->rotation = {0, 45, 0};
        glass = AddTestModel(&scene, nullptr, 0, 1.6f, 2.5f, NewQuadMesh(1.0f));
        MATERIAL* glassMaterial = glass->mesh->parts.first->material;
        glassMaterial->alpha = kGlassAlpha;
        glassMaterial->emission = {0.0f, 0.9f, 0.0f, 1.0f};
        for (LIGHT* light : {AddPointLight(&scene, -3, 2.5f, 2, 1.0f, 0.15f, 0.1f),
                             AddPointLight(&scene, 3, 2.5f, 2, 0.1f, 0.2f, 1.0f)})
        {
            light->attenuationStart = 2;
            light->attenuationEnd = 14;
        }
        uint8_t texels[4 * 4 * 4];
        for (int texel = 0; texel < 16; ++texel)
        {
            const uint8_t level = (texel % 4 + texel / 4) % 2 == 0 ? 255 : 128;
            const uint8_t rgba[4] = {level, level, level, 255};
            std::copy(rgba, rgba + 4, texels + texel * 4);
        }
        CreateTexture(&checker.glSlot, 4, 4, texels, 0, kTextureLinear, kTextureLinear, kTextureRepeat, kTextureRepeat);
        MATERIAL* leftMaterial = leftBox->mesh->parts.first->material;
        leftMaterial->textures = new TEXTURE* [1] { &checker };
        leftMaterial->textureCount = 1;
        for (MODEL3D* model : {floor, leftBox, rightBox, turnedBox})
        {
            model->mesh->parts.first->material->specular = {0.3f, 0.3f, 0.3f, 1.0f};
        }
        g_Scene = &scene;
    }
    void TearDown() override
    {
        g_Scene = nullptr;
        g_LitScene = nullptr;
        g_ActiveCamera = g_DefaultCamera;
    }

    FRAME Render() { return TickRenderAndReadBack(&scene); }

    // Where the camera puts a world point, in window pixels (y up).
    PIXEL Project(float x, float y, float z) const { return ProjectToWindow(scene.activeCamera, {x, y, z}); }
};
} // namespace

TEST_F(RenderSceneTest, ViewerSeesLitObjectsAndTheGlassBlendedOverThem)
{
    FRAME full = Render();
    SaveArtifact(full, "render_scene.png");

    const RGB background = {g_Window->clearColor[0] * 255, g_Window->clearColor[1] * 255,
                            g_Window->clearColor[2] * 255};
    EXPECT_LT(Difference(full.At(20, full.height - 20), background), 3.0f) << "top-left corner shows the clear colour";

    // Objects where the camera projects them: each box's centre pixel changes when the box is hidden, while a
    // pixel of open floor far from every box does not.
    glass->hidden = true;
    FRAME withoutGlass = Render();
    const PIXEL openFloor = Project(0, 0, 4.5f);
    for (MODEL3D* box : {leftBox, rightBox, turnedBox})
    {
        const PIXEL centre = Project(box->position.x, box->position.y, box->position.z);
        ASSERT_GT(centre.x, 10);
        ASSERT_LT(centre.x, full.width - 10);
        box->hidden = true;
        FRAME without = Render();
        box->hidden = false;
        EXPECT_GT(Difference(withoutGlass.At(centre.x, centre.y), without.At(centre.x, centre.y)), 30.0f)
            << "box at x = " << box->position.x;
        EXPECT_LT(Difference(withoutGlass.At(openFloor.x, openFloor.y), without.At(openFloor.x, openFloor.y)), 3.0f);
    }
    EXPECT_GT(Difference(withoutGlass.At(openFloor.x, openFloor.y), background), 30.0f) << "the floor is drawn";

    // The turned box shows one face to each light: the face turned to the red light (left) is red and much
    // brighter in red than the face turned away from it, and the other way round for the blue light.
    const PIXEL leftFace = Project(-0.45f, 0.75f, -0.45f);
    const PIXEL rightFace = Project(0.45f, 0.75f, -0.45f);
    const RGB left = withoutGlass.At(leftFace.x, leftFace.y);
    const RGB right = withoutGlass.At(rightFace.x, rightFace.y);
    EXPECT_GT(left.r, right.r + 60) << "red: " << left.r << " vs " << right.r;
    EXPECT_GT(right.b, left.b + 60) << "blue: " << right.b << " vs " << left.b;
    EXPECT_GT(left.r, left.b + 60);
    EXPECT_GT(right.b, right.r + 60);

    // The front faces of the outer boxes, each near one light, take that light's colour; so does the floor.
    const PIXEL leftFront = Project(-3, 0.75f, 0.75f);
    const PIXEL rightFront = Project(3, 0.75f, 0.75f);
    EXPECT_GT(withoutGlass.At(leftFront.x, leftFront.y).r, withoutGlass.At(leftFront.x, leftFront.y).b + 60);
    EXPECT_GT(withoutGlass.At(rightFront.x, rightFront.y).b, withoutGlass.At(rightFront.x, rightFront.y).r + 60);
    const PIXEL leftFloor = Project(-3, 0, 3);
    const PIXEL rightFloor = Project(3, 0, 3);
    EXPECT_GT(withoutGlass.At(leftFloor.x, leftFloor.y).r, withoutGlass.At(leftFloor.x, leftFloor.y).b + 30);
    EXPECT_GT(withoutGlass.At(rightFloor.x, rightFloor.y).b, withoutGlass.At(rightFloor.x, rightFloor.y).r + 30);

    // The checker texture modulates the left box's front face: a white texel shows about twice as bright as
    // the grey texel beside it (texel centres at u = 0.125 and 0.375 of the face, on its lowest row).
    const PIXEL whiteTexel = Project(-3 + (0.125f - 0.5f) * 1.5f, 0.75f + (0.125f - 0.5f) * 1.5f, 0.75f);
    const PIXEL greyTexel = Project(-3 + (0.375f - 0.5f) * 1.5f, 0.75f + (0.125f - 0.5f) * 1.5f, 0.75f);
    const float whiteRed = withoutGlass.At(whiteTexel.x, whiteTexel.y, 1).r;
    const float greyRed = withoutGlass.At(greyTexel.x, greyTexel.y, 1).r;
    EXPECT_GT(whiteRed, 1.6f * greyRed) << whiteRed << " vs " << greyRed;
    EXPECT_LT(whiteRed, 2.4f * greyRed) << whiteRed << " vs " << greyRed;

    // The glass: its own colour is its emission plus the ambient light (both lights are behind its plane), and
    // it covers what is behind it with opacity alpha * alpha. Checked over a grid of its interior, which spans
    // the turned box, the floor and the background.
    const float opacity = kGlassAlpha * kGlassAlpha;
    const RGB glassColor = {0.08f * 255, (0.9f + 0.08f) * 255, 0.08f * 255}; // emission + ambient on white
    int covered = 0;
    for (float gx = -0.8f; gx <= 0.81f; gx += 0.4f)
    {
        for (float gy = -0.8f; gy <= 0.81f; gy += 0.4f)
        {
            const PIXEL p = Project(gx, 1.6f + gy, 2.5f);
            const RGB behind = withoutGlass.At(p.x, p.y, 1);
            const RGB seen = full.At(p.x, p.y, 1);
            const RGB expected = {opacity * glassColor.r + (1 - opacity) * behind.r,
                                  opacity * glassColor.g + (1 - opacity) * behind.g,
                                  opacity * glassColor.b + (1 - opacity) * behind.b};
            EXPECT_LT(Difference(seen, expected), 8.0f)
                << "at (" << gx << ", " << gy << "): seen " << seen.r << "," << seen.g << "," << seen.b << " expected "
                << expected.r << "," << expected.g << "," << expected.b;
            ++covered;
        }
    }
    EXPECT_EQ(covered, 25);
    // Outside the glass the two frames agree.
    EXPECT_LT(Difference(full.At(leftFront.x, leftFront.y), withoutGlass.At(leftFront.x, leftFront.y)), 3.0f);
}

namespace
{
// A white floor seen from straight above, lit by one light at a time with ambient 0.05: the brightness of the
// floor at a distance r from the point under the light shows the shape of each light kind.
class LightShapeTest : public ::testing::Test
{
protected:
    SCENE scene;
    LIGHT* light = nullptr;

    void SetUp() override
    {
        EnsureRenderEngine();
        scene.ambient = {0.05f, 0.05f, 0.05f, 0.0f};
        PlaceCamera(scene.AddCamera(), 12.0f, 0.001f);
        AddTestModel(&scene, nullptr, 0, -0.05f, 0, NewBoxMesh(8, 0.05f, 8));
        light = AddPointLight(&scene, 0, 4, 0, 0.6f, 0.6f, 0.6f);
        g_Scene = &scene;
    }
    void TearDown() override
    {
        g_Scene = nullptr;
        g_LitScene = nullptr;
        g_ActiveCamera = g_DefaultCamera;
    }

    // Mean brightness (0..255) of the floor at distance r from the origin along +x, in a fresh frame of the
    // fixture's scene or another one built the same way.
    std::vector<float> Brightness(const std::vector<float>& distances) { return Brightness(distances, &scene); }
    std::vector<float> Brightness(const std::vector<float>& distances, SCENE* drawn)
    {
        g_Scene = drawn;
        g_CurrentProgram = nullptr;
        ClearFrame(0, 0, 0);
        SetDefault3DState();
        drawn->Tick();
        RenderFrame();
        std::vector<float> result;
        const CAMERA3D* camera = drawn->activeCamera;
        MATRIX4 pv;
        Multiply(&pv, camera->projectionStack->top, camera->viewStack->top);
        for (float r : distances)
        {
            const VECTOR4 world = {r, 0.0f, 0.0f, 1.0f};
            VECTOR4 clip;
            TransformVector4(&clip, &pv, &world);
            const int x = int((clip.x / clip.w * 0.5f + 0.5f) * float(camera->viewportWidth));
            const int y = int((clip.y / clip.w * 0.5f + 0.5f) * float(camera->viewportHeight));
            unsigned char rgb[3] = {0, 0, 0};
            glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
            result.push_back((float(rgb[0]) + float(rgb[1]) + float(rgb[2])) / 3.0f);
        }
        return result;
    }
};

// 255 * (ambient + colour * cos(incidence) * factor) for a light 4 units above the floor.
float Expected(float r, float factor)
{
    return 255.0f * (0.05f + 0.6f * 4.0f / std::sqrt(16.0f + r * r) * factor);
}
} // namespace

TEST_F(LightShapeTest, SpotLightIsFullInsideTheHotspotAndDarkBeyondTheFalloff)
{
    light->type = LIGHT_TYPE_SPOT;
    light->target = {0, 0, 0};
    light->hotspot = 40; // full angles: the cone edges lie 20 and 30 degrees off the axis
    light->falloff = 60;
    const float hotspotEdge = 4.0f * std::tan(20.0f * float(M_PI) / 180.0f);
    const float falloffEdge = 4.0f * std::tan(30.0f * float(M_PI) / 180.0f);
    const float halfway = 4.0f * std::tan(25.0f * float(M_PI) / 180.0f);
    const std::vector<float> b = Brightness({0.0f, hotspotEdge - 0.1f, halfway, falloffEdge + 0.2f, 5.0f});
    EXPECT_NEAR(b[0], Expected(0, 1), 3.0f);
    EXPECT_NEAR(b[1], Expected(hotspotEdge - 0.1f, 1), 3.0f);
    EXPECT_GT(b[2], Expected(halfway, 0.2f));
    EXPECT_LT(b[2], Expected(halfway, 0.8f));
    EXPECT_NEAR(b[3], Expected(0, 0), 2.0f);
    EXPECT_NEAR(b[4], Expected(0, 0), 2.0f);
}

TEST_F(LightShapeTest, PointLightFadesFromAttenuationStartToEnd)
{
    light->attenuationStart = 4.5f; // distances from the light: 4 straight below it
    light->attenuationEnd = 6.5f;
    const float atStart = std::sqrt(4.5f * 4.5f - 16.0f);
    const float midway = std::sqrt(5.5f * 5.5f - 16.0f);
    const float atEnd = std::sqrt(6.5f * 6.5f - 16.0f);
    const std::vector<float> b = Brightness({0.0f, atStart - 0.1f, midway, atEnd + 0.2f});
    EXPECT_NEAR(b[0], Expected(0, 1), 3.0f);
    EXPECT_NEAR(b[1], Expected(atStart - 0.1f, 1), 3.0f);
    EXPECT_NEAR(b[2], Expected(midway, 0.5f), 4.0f);
    EXPECT_NEAR(b[3], Expected(0, 0), 2.0f);

    // Without attenuation distances the light reaches everywhere, weakened by the angle alone.
    light->attenuationStart = 0;
    light->attenuationEnd = 0;
    const std::vector<float> far = Brightness({atEnd + 0.2f});
    EXPECT_NEAR(far[0], Expected(atEnd + 0.2f, 1), 3.0f);
}

TEST_F(LightShapeTest, DirectionalLightLightsTheFloorEvenly)
{
    light->type = LIGHT_TYPE_DIRECTIONAL;
    light->target = {0, 0, 0}; // from (0, 4, 0): shining straight down
    const std::vector<float> b = Brightness({0.0f, 3.0f, 6.0f});
    for (float value : b)
    {
        EXPECT_NEAR(value, Expected(0, 1), 3.0f);
    }
}

// A scene without lights drawn after the lit scene before it is gone: the engine's program must not go on
// lighting it with the lights and the ambient colour of the scene that went.
TEST_F(LightShapeTest, LightsOfADestroyedSceneDoNotLightTheNextOne)
{
    SCENE* gone = new SCENE;
    gone->ambient = {0.3f, 0.3f, 0.3f, 0.0f};
    PlaceCamera(gone->AddCamera(), 12.0f, 0.001f);
    AddTestModel(gone, nullptr, 0, -0.05f, 0, NewBoxMesh(8, 0.05f, 8));
    AddPointLight(gone, 0, 4, 0, 0.6f, 0.6f, 0.6f);
    EXPECT_GT(Brightness({0.0f}, gone)[0], Expected(0, 1));
    delete gone;

    SCENE unlit;
    unlit.ambient = {0.05f, 0.05f, 0.05f, 0.0f};
    PlaceCamera(unlit.AddCamera(), 12.0f, 0.001f);
    AddTestModel(&unlit, nullptr, 0, -0.05f, 0, NewBoxMesh(8, 0.05f, 8));
    for (float value : Brightness({0.0f, 3.0f}, &unlit))
    {
        EXPECT_NEAR(value, 0.0f, 2.0f); // neither the old lights nor the old ambient colour
    }
}
