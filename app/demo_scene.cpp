// The demo's per-frame motion. Every value is a single-precision float rounded at each step; angles in degrees
// go to radians by a double-precision multiplication with pi/180 before the sine or cosine.
#include "app/demo_scene.h"

#include <cmath>

#include "app/demo.h"
#include "app/engine.h"
#include "import/document.h"

#include "scene/camera.h"
#include "scene/light.h"
#include "scene/model.h"
#include "scene/scene.h"
#include "scene/scene_globals.h"

// Builds the demo scene and moves it by a fixed step per call. StartDemo runs InitEngine, builds
// the scene and adds the camera; DemoFrame then advances the phase globals, writes new placements
// into the models, lights and camera, and ticks g_Scene last. DestroyDemoScene clears the object
// pointers but leaves the phases alone, so a scene built afterwards carries the motion on from
// where it stopped.
MODEL3D* g_DemoModels[kDemoModelCount] = {};
LIGHT* g_DemoLights[kDemoLightCount] = {};
CAMERA3D* g_DemoCamera = nullptr;
float g_DemoPhase = 0.0f;
float g_DemoSpin = 0.0f;
float g_CameraPhases[3] = {3.14159f, 3.14159f, 3.14159f};
unsigned char* g_DemoSound = nullptr;

namespace
{
float SinDegrees(float degrees)
{
    return float(std::sin(double(degrees) * (M_PI / 180.0)));
}

float CosDegrees(float degrees)
{
    return float(std::cos(double(degrees) * (M_PI / 180.0)));
}

// Keeps the light's two records of its place equal: the position field and the translation in
// matrix elements 12 to 14. The matrix is reset first, so nothing but the translation remains in
// it.
void PlaceAt(LIGHT* light, float x, float y, float z)
{
    light->position = {x, y, z};
    SetIdentity(&light->matrix);
    light->matrix[12] = x;
    light->matrix[13] = y;
    light->matrix[14] = z;
}
} // namespace

bool StartDemo()
{
    InitEngine();
    BuildDemoScene();
    // g_Scene exists only once BuildDemoScene has run, so the camera can't be added earlier.
    g_DemoCamera = g_Scene->AddCamera();
    g_DemoCamera->position = {0.0f, 0.0f, 0.0f};
    g_DemoCamera->viewChanged = true;
    SetIdentity(&g_DemoCamera->matrix);
    g_DemoCamera->SetFieldOfView(60.0);
    return true;
}

void BuildDemoScene()
{
    // The pointer is simply replaced, so a caller that rebuilds must run DestroyDemoScene first.
    g_Scene = new SCENE;
    for (int i = 0; i < kDemoModelCount; ++i)
    {
        MODEL3D* model = g_Scene->AddModel(&g_Scene->models);
        g_DemoModels[i] = model;
        LoadModelFile(model);
        model->scale = {0.02f, 0.02f, 0.02f};
    }
    g_Scene->ambient = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int k = 0; k < kDemoLightCount; ++k)
    {
        g_DemoLights[k] = g_Scene->AddLight();
        g_DemoLights[k]->type = kLightTypePoint;
    }
    LoadLightsFile(g_Scene);
    PlayBackgroundSound();
}

void DestroyDemoScene()
{
    delete g_Scene;
    for (MODEL3D*& model : g_DemoModels)
    {
        model = nullptr;
    }
    for (LIGHT*& light : g_DemoLights)
    {
        light = nullptr;
    }
    // DemoFrame tests this pointer as well as g_Scene, so clearing it is enough to make later
    // frames return early.
    g_DemoCamera = nullptr;
}

void DemoFrame()
{
    // Frames run before the demo is built (tools that drive the bare loop) have nothing to move.
    if (!g_Scene || !g_DemoCamera)
    {
        return;
    }
    for (int i = 0; i < kDemoModelCount; ++i)
    {
        // The phase steps once per model, not once per frame: 32 steps of 0.15 make 4.8 degrees a
        // frame, so a full circle takes 75 frames.
        g_DemoPhase += 0.15f;
        const float offset = float(i) * 3.14159f / 32.0f;
        const float a = g_DemoPhase + offset;
        const float x = 8.0f * SinDegrees(a);
        const float y = 4.0f * SinDegrees(2.0f * g_DemoPhase + offset) + 5.0f;
        const float z = 8.0f * CosDegrees(a) - 8.0f;
        MODEL3D* model = g_DemoModels[i];
        model->position = {x, y, z};
        model->rotation = {0.0f, g_DemoSpin, 0.0f};
        // Stepping after use gives the first model of the first frame yaw 0, the next -120, then
        // -240; every third model faces the same way.
        g_DemoSpin -= 120.0f;
    }

    // The loop has left g_DemoPhase at the last model's value, and c equals the offset of model 1.
    const float c = 3.14159f / 32.0f;
    const float b = g_DemoPhase + c;
    const float lx = 28.0f * SinDegrees(b);
    const float ly = 24.0f * SinDegrees(2.0f * g_DemoPhase + c) + 5.0f;
    const float lz = 28.0f * CosDegrees(b) - 8.0f;
    PlaceAt(g_DemoLights[0], lx, ly, lz);
    PlaceAt(g_DemoLights[1], lx, 2.0f * ly, 2.0f * lz);
    g_DemoLights[0]->color = {1.0f, 0.5f, 0.0f, 0.0f};
    g_DemoLights[1]->color = {0.5f, 0.0f, 1.0f, 0.0f};

    AnimateDemoCamera();
    // Ticking comes last, so the scene sees this frame's placements.
    g_Scene->Tick();
}

void AnimateDemoCamera()
{
    // The old phases are used for this frame and stepped for the next. They start near pi, where
    // the sine is almost 0, so the camera begins nearly level at z = 2 and then drifts between z =
    // 0 and z = 4.
    const float p0 = g_CameraPhases[0];
    const float p1 = g_CameraPhases[1];
    const float p2 = g_CameraPhases[2];
    g_CameraPhases[0] = p0 + 0.0037f;
    g_CameraPhases[1] = p1 + 0.011f;
    g_CameraPhases[2] = p2 + 0.0047f;

    const float sin2 = float(std::sin(double(p2)));
    g_DemoCamera->rotation = {16.0f * float(std::sin(double(p0))), -(45.0f * float(std::sin(double(p1)))), 8.0f * sin2};
    g_DemoCamera->viewChanged = true;
    g_DemoCamera->position = {0.0f, 4.5f, 2.0f + 2.0f * sin2};
    SetIdentity(&g_DemoCamera->matrix);
    g_DemoCamera->matrix[12] = g_DemoCamera->position.x;
    g_DemoCamera->matrix[13] = g_DemoCamera->position.y;
    g_DemoCamera->matrix[14] = g_DemoCamera->position.z;
}
