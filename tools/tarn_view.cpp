// tarn-view [OPTIONS] FILE.dae: shows one COLLADA document in the engine's window, titled with the document's
// name, loaded through the engine's extended import (with --engine-subset, exactly what the demo's default import
// reads, and one line says how much the extended import would add), seen by a camera that orbits the bounds of
// its vertices, or with --camera through the document's own N-th camera (the first by default; the extended
// import makes the cameras). --size sets the window's size in pixels (default 1200x768), and with it the aspect
// of the view: a document camera keeps its vertical field of view. The document's own lights light it; a document
// without lights gets one white light that travels with the camera. A document whose surfaces mostly face one way
// (a flat outline, a disc) is first seen from that side, not edge-on or from behind where back faces are culled.
// The scene's Tick plays its animation. The engine's main loop runs it: Escape or closing the window ends it. The
// mouse and keys drive the view (tools/viewer_controls.h); a file dropped on the window replaces the document, and
// with --watch the document is read again whenever its file changes. With --screenshot (or f3d's --output), the
// camera turns by itself instead, N frames (default 120) run and the last one is written as a PNG, then the
// program ends. --help lists the options (tools/command_line.h reads them). The engine's shaders are looked for
// beside the executable, where they are installed, then in the source tree it was built from, so it runs from any
// directory. A refused document exits with status 1 and the reason, and so does one without the camera asked for;
// usage errors, no GL context, no window on a screen (unless --screenshot) and shaders that are missing or do not
// build exit with status 2.
#include <SDL.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/engine.h"
#include "app/engine_files.h"
#include "math/matrix_stack.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "platform/render_state.h"
#include "platform/window.h"
#include "render/render_pass.h"
#include "render/screenshot.h"
#include "render/shader_program.h"
#include "scene/scene_globals.h"
#include "tools/command_line.h"
#include "tools/tool_support.h"
#include "tools/viewer_controls.h"

namespace
{

constexpr float kMaxFacingPitch = 70.0f; // degrees: steepest the camera looks down or up at a one-sided shape
// A shape is one-sided when the length of its area-weighted normals' sum is at least this share of its area
// (1 for a flat outline, 0 for a closed surface).
constexpr float kOneSidedShare = 0.5f;
constexpr float kDefaultAmbient = 0.2f; // grey ambient unless the document brings an ambient light

// World-space box of every loaded vertex (each mesh's vertices through its model's world matrix), and the side
// the triangles face: the sum of their world-space normals by winding (the side GL does not cull), each as long
// as its triangle's area is large.
class BOUNDS_VISITOR : public MODEL_VISITOR
{
public:
    VECTOR3 low = {FLT_MAX, FLT_MAX, FLT_MAX};
    VECTOR3 high = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    double facing[3] = {0.0, 0.0, 0.0}; // sum of area-weighted normals, world units squared
    double area = 0.0;                  // sum of the triangles' areas, world units squared

    bool Enter(MODEL3D* model) override
    {
        if (!model->mesh)
        {
            return true;
        }
        const VERTEX* vertices = model->mesh->vertices.Vertices();
        const int count = model->mesh->vertices.count;
        world.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
        {
            const VECTOR4 local = {vertices[i].position[0], vertices[i].position[1], vertices[i].position[2], 1.0f};
            VECTOR4& p = world[static_cast<size_t>(i)];
            TransformVector4(&p, g_ModelMatrixStack->top, &local);
            low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
            high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
        }
        for (const SUBMESH* part = model->mesh->parts.first; part; part = part->next)
        {
            const uint16_t* indices = part->indices.Indices();
            for (int t = 0; t + 2 < part->indices.count; t += 3)
            {
                if (indices[t] >= count || indices[t + 1] >= count || indices[t + 2] >= count)
                {
                    continue;
                }
                const VECTOR4& a = world[indices[t]];
                const VECTOR4& b = world[indices[t + 1]];
                const VECTOR4& c = world[indices[t + 2]];
                const double u[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
                const double v[3] = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
                const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
                for (int k = 0; k < 3; ++k)
                {
                    facing[k] += 0.5 * n[k];
                }
                area += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            }
        }
        return true;
    }

    bool Empty() const { return low.x > high.x; }

private:
    std::vector<VECTOR4> world; // the current mesh's vertices in world space
};

// Starts the orbit where the eye, seen from the orbit's centre, lies closest to the direction (x, y, z) (unit
// length), the pitch kept within kMaxFacingPitch. The eye's direction for a yaw and pitch is taken from the
// camera itself, whose rotation is the one PlaceCamera places it by, whole degrees at a time.
void TurnToward(VIEWER* viewer, double x, double y, double z)
{
    CAMERA3D* camera = viewer->camera;
    double best = -2.0;
    for (int pitch = -int(kMaxFacingPitch); pitch <= int(kMaxFacingPitch); ++pitch)
    {
        for (int yaw = 0; yaw < 360; ++yaw)
        {
            camera->rotation = {float(pitch), float(yaw), 0.0f};
            camera->position = {0.0f, 0.0f, 0.0f};
            camera->UpdateView();
            const MATRIX4& r = *camera->viewStack->top;
            const double alike = x * r[2] + y * r[6] + z * r[10];
            if (alike > best)
            {
                best = alike;
                viewer->orbit.yaw = float(yaw);
                viewer->orbit.pitch = float(pitch);
            }
        }
    }
}

// Frames the loaded vertices: the orbit turns about the centre of their box at a distance that keeps the
// box's bounding sphere inside the vertical field of view; the viewer's frame step fits the clipping planes to
// that sphere.
void FitCamera(VIEWER* viewer, MODEL3D* root)
{
    BOUNDS_VISITOR bounds;
    g_ModelMatrixStack->LoadTop(viewer->scene->rootMatrix);
    WalkModels(root, &bounds);
    float radius = 1.0f;
    viewer->orbit = ORBIT();
    if (!bounds.Empty())
    {
        viewer->orbit.centre = {0.5f * (bounds.low.x + bounds.high.x), 0.5f * (bounds.low.y + bounds.high.y),
                                0.5f * (bounds.low.z + bounds.high.z)};
        const float dx = bounds.high.x - bounds.low.x;
        const float dy = bounds.high.y - bounds.low.y;
        const float dz = bounds.high.z - bounds.low.z;
        radius = std::max(0.5f * std::sqrt(dx * dx + dy * dy + dz * dz), 1e-3f);
    }
    const double halfFov = 0.5 * double(kViewerFieldOfView) * M_PI / 180.0;
    viewer->orbit.distance = float(1.1 * double(radius) / std::sin(halfFov));
    const double facing = std::sqrt(bounds.facing[0] * bounds.facing[0] + bounds.facing[1] * bounds.facing[1] +
                                    bounds.facing[2] * bounds.facing[2]);
    if (facing > 0.0 && facing >= double(kOneSidedShare) * bounds.area)
    {
        TurnToward(viewer, bounds.facing[0] / facing, bounds.facing[1] / facing, bounds.facing[2] / facing);
    }
    viewer->framed = viewer->orbit;
    viewer->modelRadius = radius;
}

// Loads the document at path into a new scene and frames it: lit by its own lights, or else by the viewer's
// light that travels with the camera, and seen by the orbit camera fitted to its vertices. The scene shown so far
// is replaced only once the new one has loaded; false, with the reason on standard error, when the import
// refuses the document. sayGain prints what the extended import would add (the first load only).
bool OpenDocument(VIEWER* viewer, const std::string& path, bool sayGain)
{
    SCENE* scene = new SCENE;
    scene->ambient = {kDefaultAmbient, kDefaultAmbient, kDefaultAmbient, 0.0f};
    MODEL3D* root = LoadDocumentIntoScene(scene, path);
    if (!root)
    {
        fprintf(stderr, "tarn-view: %s: %s\n", path.c_str(), ImportFailureReason().c_str());
        delete scene;
        return false;
    }
    if (sayGain && !g_ImportOptions.extended)
    {
        // Counted before the viewer's own light joins the scene; the second load goes to a scene never drawn.
        printf("%s\n", ExtendedGainLine(path, CountLoad(scene, root)).c_str());
    }
    delete viewer->scene;
    viewer->scene = scene;
    g_Scene = scene;
    viewer->headLight = nullptr;
    if (scene->lights.count == 0)
    {
        viewer->headLight = scene->AddLight();
        viewer->headLight->type = kLightTypePoint;
        viewer->headLight->color = {1.0f, 1.0f, 1.0f, 0.0f};
    }
    viewer->camera = scene->AddCamera();
    // One tick poses skinned meshes, so the box is taken around the vertices as they are first drawn.
    scene->Tick();
    FitCamera(viewer, root);
    const size_t slash = path.find_last_of('/');
    SDL_SetWindowTitle(g_Window->window,
                       ((slash == std::string::npos ? path : path.substr(slash + 1)) + " - tarn-view").c_str());
    return true;
}

// Opens the document a drop or --watch asked for after the frame; a refused one leaves the shown one in place.
void Reopen(VIEWER* viewer)
{
    const std::string path = viewer->reopen;
    viewer->reopen.clear();
    if (OpenDocument(viewer, path, false))
    {
        printf("opened: %s\n", path.c_str());
        fflush(stdout);
    }
    if (!viewer->watched.path.empty())
    {
        StartWatching(&viewer->watched, path);
    }
}

// The count-th (from 1) of the scene's cameras that came from the document, or null when it has fewer.
CAMERA3D* DocumentCamera(const VIEWER& viewer, int count)
{
    for (CAMERA3D* camera = viewer.scene->cameras.first; camera; camera = NextInList(camera))
    {
        if (camera != viewer.camera && --count == 0)
        {
            return camera;
        }
    }
    return nullptr;
}

// Reads a window size written WxH (or W,H), pixels, each 1 to 16384; false when the text is not one.
bool ParseWindowSize(const std::string& text, int* width, int* height)
{
    const size_t separator = text.find_first_of("x,");
    return separator != std::string::npos && ReadInteger(text.substr(0, separator), 1, 16384, width) &&
           ReadInteger(text.substr(separator + 1), 1, 16384, height);
}

// Gives the (still hidden) window the size asked for, before anything takes its size from it.
void ResizeWindow(int width, int height)
{
    SDL_SetWindowSize(g_Window->window, width, height);
    g_Window->width = width;
    g_Window->height = height;
}

// The viewer's stop sequence: the audio device is closed, then the GL context and SDL. Returns status, the
// program's exit status.
int StopPlatform(int status)
{
    ShutdownPlatform();
    CloseDisplay();
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    std::string screenshot;
    int frames = 120;
    bool watch = false;
    int cameraNumber = 0; // from 1; 0: orbit
    int width = 0;        // 0: the window's own size
    int height = 0;
    TOOL_COMMAND command = {
        "tarn-view", "FILE.dae",
        "Shows a COLLADA document in the engine's window, seen by a camera that orbits it; Escape ends it.\n"
        "Left drag turns, right or middle drag pans, the wheel zooms, F frames the model, Space pauses the\n"
        "animation, C steps through the document's cameras; a file dropped on the window is shown instead.\n"
        "Reads with the extended import unless --engine-subset.\n"
        "Exit status: 0 shown, 1 refused (the reason on standard error) or screenshot not written, 2 usage error,\n"
        "no OpenGL, no window on a screen (a view needs one; --screenshot does not) or the engine's shaders not\n"
        "built.",
        ImportModeOptions()};
    // f3d's names are more names of the same entries: a window size takes "--resolution" (f3d writes W,H), a
    // document camera "--camera-index" (counted from 0 there), a pose time "--animation-time".
    const std::vector<TOOL_OPTION> own = {
        {{"--screenshot", "--output"},
         "OUT.png",
         "run the frames, write the last one as a PNG and exit",
         [&](const std::string& value)
         {
             screenshot = value;
             return !value.empty();
         }},
        {{"--frames"},
         "N",
         "frames run before the screenshot (default 120): an animation is shown N / 60 s in",
         [&](const std::string& value) { return ReadInteger(value, 1, 1000000, &frames); }},
        {{"--camera"},
         "[N]",
         "look through the document's N-th camera (from 1; without N the first) instead of orbiting",
         [&](const std::string& value)
         {
             cameraNumber = 1;
             return value.empty() || ReadInteger(value, 1, 1000000, &cameraNumber);
         }},
        {{"--camera-index"},
         "I",
         "the same, counted from 0",
         [&](const std::string& value)
         {
             const bool read = ReadInteger(value, 0, 999999, &cameraNumber);
             ++cameraNumber;
             return read;
         }},
        {{"--size", "--resolution"},
         "WxH",
         "window size in pixels (also W,H; default 1200x768), and with it the view's aspect",
         [&](const std::string& value) { return ParseWindowSize(value, &width, &height); }},
        {{"--watch"}, "", "read the document again whenever its file changes", SetsFlag(&watch)},
    };
    command.options.insert(command.options.end(), own.begin(), own.end());
    g_ImportOptions.extended = true;
    std::string path;
    const int status = ReadCommandLine(command, argc, argv, &path);
    if (status >= 0)
    {
        return status;
    }

    // Beside the executable, installed, or in the source tree this program was built from.
    if (!FindEngineShaders(TARN_SOURCE_SHADERS))
    {
        fprintf(stderr,
                "tarn-view: the engine's shaders are in none of: shaders/ beside the executable, "
                "../share/tarn/shaders/ from it, %s\n",
                TARN_SOURCE_SHADERS);
        return 2;
    }
    if (!InitPlatform())
    {
        fprintf(stderr, "tarn-view: %s (a display or Xvfb is needed)\n", g_Window->failure);
        return 2;
    }
    // A screenshot needs only the GL context; a view needs a window someone sees.
    if (screenshot.empty() && !g_Window->onScreen)
    {
        fprintf(stderr, "tarn-view: %s\n", OffScreenReason().c_str());
        return StopPlatform(2);
    }
    if (width > 0)
    {
        ResizeWindow(width, height);
    }
    VIEWER viewer;
    g_App = &viewer;
    g_Quit = false;
    g_Paused = false;
    InitEngine();
    if (!g_DefaultProgram->linked)
    {
        fprintf(stderr, "tarn-view: the engine's default program cannot be built from the shaders in %s\n",
                g_ShaderDirectory.c_str());
        return StopPlatform(2);
    }

    if (!OpenDocument(&viewer, path, true))
    {
        return StopPlatform(1);
    }
    if (cameraNumber > 0)
    {
        CAMERA3D* own = DocumentCamera(viewer, cameraNumber);
        if (!own)
        {
            const int count = viewer.scene->cameras.count - 1;
            fprintf(stderr, "tarn-view: %s: no camera %d: the document has %d%s\n", path.c_str(), cameraNumber, count,
                    g_ImportOptions.extended ? "" : " (--engine-subset imports no cameras)");
            return StopPlatform(1);
        }
        LookThrough(viewer.scene, own);
    }
    viewer.autoOrbit = !screenshot.empty();
    if (!viewer.autoOrbit)
    {
        StartViewerInput(&viewer);
    }
    if (watch)
    {
        StartWatching(&viewer.watched, path);
    }

    SDL_ShowWindow(g_Window->window);
    bool running = true;
    int frame = 0;
    for (; running && !g_Quit && (screenshot.empty() || frame < frames); ++frame)
    {
        running = RunFrame();
        if (!viewer.reopen.empty())
        {
            Reopen(&viewer);
        }
    }
    int exitStatus = 0;
    if (!screenshot.empty() && (!running || frame < frames))
    {
        // Stopped (Escape, the window closed, a stop signal) before the frame to be shot.
        fprintf(stderr, "tarn-view: stopped before its %d frames ran; no screenshot written\n", frames);
        exitStatus = 1;
    }
    else if (!screenshot.empty())
    {
        // The last frame again, into the back buffer, read before any swap.
        g_CurrentProgram = nullptr;
        ClearFrame(g_Window->clearColor[0], g_Window->clearColor[1], g_Window->clearColor[2]);
        SetDefault3DState();
        RenderFrame();
        if (SaveFramePng(screenshot.c_str()))
        {
            printf("screenshot: %s (%d frames)\n", screenshot.c_str(), frames);
        }
        else
        {
            fprintf(stderr, "tarn-view: cannot write %s\n", screenshot.c_str());
            exitStatus = 1;
        }
    }
    StopViewerInput(&viewer);
    return StopPlatform(exitStatus);
}
