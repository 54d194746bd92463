// A program of its own on the installed engine: opens a window, loads the COLLADA document named on the command
// line, lights it, turns it with the left mouse button held down and ends on Escape. With a second argument it
// draws one frame, writes it there as a PNG and ends. Build: see CMakeLists.txt beside it.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/engine.h"
#include "app/engine_files.h"
#include "import/document.h"
#include "import/import_report.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "render/render_pass.h"
#include "render/screenshot.h"
#include "scene/scene.h"
#include "scene/scene_globals.h"

// The world-space box of every vertex below a model.
struct BOX : MODEL_VISITOR
{
    VECTOR3 low = {1e30f, 1e30f, 1e30f}, high = {-1e30f, -1e30f, -1e30f};
    bool Enter(MODEL3D* model) override
    {
        for (int i = 0; model->mesh && i < model->mesh->vertices.count; ++i)
        {
            const float* p = model->mesh->vertices.Vertices()[i].position;
            VECTOR4 local = {p[0], p[1], p[2], 1.0f}, world;
            TransformVector4(&world, g_ModelMatrixStack->top, &local);
            low = {std::min(low.x, world.x), std::min(low.y, world.y), std::min(low.z, world.z)};
            high = {std::max(high.x, world.x), std::max(high.y, world.y), std::max(high.z, world.z)};
        }
        return true;
    }
};

struct EXAMPLE : MAINCLASS
{
    SCENE* scene = nullptr;
    MODEL3D* pivot = nullptr; // turns the document about its centre, in front of the camera
    int Init() override { return 0; }
    void Reserved() override {}
    int Update() override
    {
        if (g_Keyboard->pressed[KeyIndex(27)]) // Escape
            return 1;
        if (g_Mouse->held[1]) // left button: the drag turns the document
            pivot->rotation = {pivot->rotation.x + 0.5f * g_Mouse->dy, pivot->rotation.y + 0.5f * g_Mouse->dx, 0.0f};
        scene->Tick();
        return 0;
    }
};

int main(int argc, char** argv)
{
    if (argc < 2 || !FindEngineShaders(TARN_SHADER_DIR) || !InitPlatform())
        return fprintf(stderr, "usage: tarn-example FILE.dae [SHOT.png] (needs a display)\n"), 2;
    EXAMPLE app;
    g_App = &app;
    InitEngine();
    app.scene = g_Scene = new SCENE;
    app.scene->ambient = {0.2f, 0.2f, 0.2f, 0.0f};
    app.pivot = app.scene->AddModel(&app.scene->models);
    MODEL3D* document = new MODEL3D(app.scene);
    app.pivot->AddChild(document);
    g_ImportOptions.extended = true; // read what real exporters write
    if (!LoadModelFileFrom(document, argv[1]))
        return fprintf(stderr, "tarn-example: cannot load %s\n", argv[1]), 1;
    CAMERA3D* camera = app.scene->AddCamera(); // at the origin, looking down -Z
    app.scene->Tick();
    BOX box;
    g_ModelMatrixStack->LoadTop(app.scene->rootMatrix);
    WalkModels(app.pivot, &box);
    const VECTOR3 size = {box.high.x - box.low.x, box.high.y - box.low.y, box.high.z - box.low.z};
    const float radius = std::max(0.5f * std::sqrt(size.x * size.x + size.y * size.y + size.z * size.z), 1e-3f);
    app.pivot->position = {0.0f, 0.0f, -2.2f * radius};           // the whole box within the 60-degree view
    app.pivot->nodeMatrix[12] = -0.5f * (box.low.x + box.high.x); // the box's centre to the pivot
    app.pivot->nodeMatrix[13] = -0.5f * (box.low.y + box.high.y);
    app.pivot->nodeMatrix[14] = -0.5f * (box.low.z + box.high.z);
    camera->SetPerspective(60.0, double(camera->viewportWidth) / camera->viewportHeight, 0.01 * radius, 4 * radius);
    LIGHT* light = app.scene->AddLight(); // a white light above the camera
    light->type = kLightTypePoint;
    light->color = {1.0f, 1.0f, 1.0f, 0.0f};
    light->matrix[13] = light->position.y = radius;
    app.pivot->rotation = {-20.0f, 30.0f, 0.0f}; // seen a little from above
    SDL_ShowWindow(g_Window->window);
    g_Window->present = argc < 3; // a screenshot is read from the back buffer, so that frame is not swapped
    while (!g_Quit && RunFrame() && argc < 3)
    {
    }
    const bool written = argc < 3 || SaveFramePng(argv[2]);
    ShutdownPlatform();
    CloseDisplay();
    return written ? 0 : 1;
}
