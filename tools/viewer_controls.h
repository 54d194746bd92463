// tarn-view's frame step and what the user drives in it: left drag turns the orbit, right or middle drag pans,
// the wheel zooms, F frames the model again, Space pauses and resumes the animation, C steps through the scene's
// cameras, a file dropped on the window is opened next, and with --watch a change of the document's file opens it
// again. Runs with --screenshot turn by a fixed step per frame instead, so their pictures stay reproducible.
// The camera arithmetic is tools/orbit_camera.h; here SDL's events are only gathered (an event watch, which also
// sees events pushed with SDL_PushEvent) and applied once per frame. Header-only: every tools/*.cpp is an
// executable, and the tests run this same frame step.
#pragma once

#include <SDL.h>
#include <sys/stat.h>

#include <string>

#include "app/engine.h"
#include "platform/input.h"
#include "platform/window.h"
#include "scene/camera.h"
#include "scene/light.h"
#include "scene/scene.h"
#include "scene/scene_globals.h"
#include "tools/orbit_camera.h"

constexpr float kViewerFieldOfView = 60.0f; // degrees, vertical
constexpr float kAutoOrbitStep = 0.5f;      // degrees of yaw per frame in --screenshot runs: one turn in 12 s
constexpr int kWatchIntervalFrames = 30;    // --watch looks at the file's time and size twice a second

// What the pointer and drops did since the last frame, gathered as SDL queues the events.
struct VIEWER_INPUT
{
    float turnX = 0.0f; // pixels dragged with the left button
    float turnY = 0.0f;
    float panX = 0.0f; // pixels dragged with the right or middle button
    float panY = 0.0f;
    float wheel = 0.0f;  // steps toward the model
    std::string dropped; // the last file dropped on the window; empty: none
};

// SDL event watch: called for every event as it enters the queue, before the engine's pump takes it.
inline int GatherViewerEvent(void* userdata, SDL_Event* event)
{
    VIEWER_INPUT* input = static_cast<VIEWER_INPUT*>(userdata);
    switch (event->type)
    {
    case SDL_MOUSEMOTION:
        if (event->motion.state & SDL_BUTTON_LMASK)
        {
            input->turnX += float(event->motion.xrel);
            input->turnY += float(event->motion.yrel);
        }
        else if (event->motion.state & (SDL_BUTTON_MMASK | SDL_BUTTON_RMASK))
        {
            input->panX += float(event->motion.xrel);
            input->panY += float(event->motion.yrel);
        }
        break;
    case SDL_MOUSEWHEEL:
        input->wheel += float(event->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event->wheel.y : event->wheel.y);
        break;
    case SDL_DROPFILE:
        // The pump frees SDL's copy of the name once it takes the event.
        if (event->drop.file)
        {
            input->dropped = event->drop.file;
        }
        break;
    default:
        break;
    }
    return 1;
}

// The document's file as last seen by --watch: a change is taken once the file has stayed the same for one
// interval, so a save in progress is not read half-written.
struct WATCHED_FILE
{
    std::string path;
    long long modified = 0; // nanoseconds since the epoch
    long long size = -1;    // bytes; -1 = missing
    bool changing = false;  // differed at the last look
    int countdown = kWatchIntervalFrames;
};

inline void LookAtFile(const std::string& path, long long* modified, long long* size)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
    {
        *modified = 0;
        *size = -1;
        return;
    }
    *modified = (long long)info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec;
    *size = (long long)info.st_size;
}

inline void StartWatching(WATCHED_FILE* file, const std::string& path)
{
    file->path = path;
    file->changing = false;
    file->countdown = kWatchIntervalFrames;
    LookAtFile(path, &file->modified, &file->size);
}

// Called once per frame; true in the frame the file's new content should be read.
inline bool FileChanged(WATCHED_FILE* file)
{
    if (file->path.empty() || --file->countdown > 0)
    {
        return false;
    }
    file->countdown = kWatchIntervalFrames;
    long long modified = 0;
    long long size = 0;
    LookAtFile(file->path, &modified, &size);
    const bool differs = modified != file->modified || size != file->size;
    file->modified = modified;
    file->size = size;
    const bool settled = file->changing && !differs && size >= 0;
    file->changing = differs;
    return settled;
}

// Places the camera so that the orbit's centre lies straight ahead at the orbit's distance.
inline void PlaceCamera(CAMERA3D* camera, const ORBIT& orbit)
{
    camera->rotation = {orbit.pitch, orbit.yaw, 0.0f};
    camera->position = OrbitCameraPosition(orbit);
    const VECTOR3 eye = OrbitEye(orbit);
    SetIdentity(&camera->matrix);
    camera->matrix[12] = eye.x;
    camera->matrix[13] = eye.y;
    camera->matrix[14] = eye.z;
    camera->viewChanged = true;
}

// The scene's next camera after the active one, wrapping round; the same one when the scene has no other.
inline CAMERA3D* NextCamera(const SCENE* scene)
{
    CAMERA3D* next = scene->activeCamera ? NextInList(scene->activeCamera) : nullptr;
    return next ? next : scene->cameras.first;
}

// Looks through one of the document's cameras: it becomes the scene's active camera, with the window as its
// viewport and its projection fitted to the window's aspect (the vertical field of view, or height, kept).
inline void LookThrough(SCENE* scene, CAMERA3D* documentCamera)
{
    documentCamera->viewportX = 0;
    documentCamera->viewportY = 0;
    documentCamera->viewportWidth = g_Window->width;
    documentCamera->viewportHeight = g_Window->height;
    documentCamera->SetAspect(double(g_Window->width) / double(g_Window->height));
    scene->activeCamera = documentCamera;
}

class VIEWER : public MAINCLASS
{
public:
    SCENE* scene = nullptr;
    CAMERA3D* camera = nullptr; // the viewer's own, orbiting camera
    LIGHT* headLight = nullptr; // the default light, or null when the document has lights
    ORBIT orbit;
    ORBIT framed;                 // the orbit as the document was framed (about its box's centre); F returns to it
    float modelRadius = 1.0f;     // of the sphere around the framed vertices' box, world units
    bool autoOrbit = false;       // --screenshot runs: a fixed turn per frame, no user control
    bool animationPaused = false; // Space: the scene's clock and models stand still
    VIEWER_INPUT input;           // filled by GatherViewerEvent
    WATCHED_FILE watched;         // --watch; an empty path watches nothing
    std::string reopen;           // a document the program should open after this frame; empty: none

    int Init() override { return 0; }
    // Runs where the demo's frame step would: applies the user's input, moves the camera and its light, then
    // ticks the scene (or, while paused, only the cameras).
    int Update() override
    {
        if (g_Keyboard->pressed[KeyIndex(SDLK_ESCAPE)])
        {
            return 1;
        }
        if (autoOrbit)
        {
            orbit.yaw += kAutoOrbitStep;
        }
        else
        {
            ApplyInput();
        }
        PlaceCamera(camera, orbit);
        double nearPlane = 0.0;
        double farPlane = 0.0;
        OrbitClipPlanes(orbit, framed.centre, modelRadius, &nearPlane, &farPlane);
        camera->SetPerspective(kViewerFieldOfView, double(camera->viewportWidth) / double(camera->viewportHeight),
                               nearPlane, farPlane);
        if (headLight)
        {
            // A little above the eye, so the surfaces facing the camera are lit.
            headLight->matrix = scene->activeCamera->matrix;
            headLight->matrix[13] += 0.5f * orbit.distance;
            headLight->position = {headLight->matrix[12], headLight->matrix[13], headLight->matrix[14]};
        }
        TickScene();
        return 0;
    }
    void Reserved() override {}

private:
    bool Pressed(SDL_Keycode key) const { return g_Keyboard->pressed[KeyIndex(key)] != 0; }

    void ApplyInput()
    {
        const bool steer = input.turnX != 0.0f || input.turnY != 0.0f || input.panX != 0.0f || input.panY != 0.0f ||
                           input.wheel != 0.0f || Pressed(SDLK_f);
        OrbitTurn(&orbit, input.turnX, input.turnY);
        OrbitPan(&orbit, input.panX, input.panY, camera->viewportHeight, kViewerFieldOfView);
        OrbitZoom(&orbit, input.wheel, framed.distance);
        if (Pressed(SDLK_f))
        {
            orbit = framed;
        }
        if (steer)
        {
            // Steering is the orbit's: it takes over from a document camera chosen with C.
            scene->activeCamera = camera;
        }
        else if (Pressed(SDLK_c))
        {
            LookThrough(scene, NextCamera(scene));
        }
        if (Pressed(SDLK_SPACE))
        {
            animationPaused = !animationPaused;
        }
        if (!input.dropped.empty())
        {
            reopen = input.dropped;
        }
        else if (FileChanged(&watched))
        {
            reopen = watched.path;
        }
        input = VIEWER_INPUT();
    }

    void TickScene()
    {
        if (!animationPaused)
        {
            scene->Tick();
            return;
        }
        for (CAMERA3D* each = scene->cameras.first; each; each = NextInList(each))
        {
            if (each->viewChanged)
            {
                each->UpdateView();
            }
        }
        g_ActiveCamera = scene->activeCamera;
    }
};

// Gathers the window's events for the viewer from now on.
inline void StartViewerInput(VIEWER* viewer)
{
    SDL_AddEventWatch(GatherViewerEvent, &viewer->input);
}

inline void StopViewerInput(VIEWER* viewer)
{
    SDL_DelEventWatch(GatherViewerEvent, &viewer->input);
}
