// Everything updated and drawn together: models, lights, cameras, the ambient colour, the tick-driven clock,
// the root matrix, the render queue the render pass fills and drains, and two stopwatches.
#pragma once

#include "math/matrix.h"
#include "platform/timing.h"
#include "render/render_queue.h"
#include "scene/camera.h"
#include "scene/light.h"
#include "scene/list.h"
#include "scene/model.h"

class SCENE
{
public:
    RENDER_QUEUE renderQueue;
    COLOR4 ambient = {1.0f, 1.0f, 1.0f, 0.0f}; // r, g, b sent as the ambient light
    float clock = 0.0f;                        // seconds of scene time
    float clockStep = 1.0f / 60.0f;            // seconds added per tick
    LIST<LIGHT> lights;                        // owned; a light's slot is its position here
    CAMERA3D* activeCamera = nullptr;
    LIST<MODEL3D> models;       // owned top-level models, updated and drawn in order
    LIST<CAMERA3D> cameras;     // owned
    MATRIX4 rootMatrix;         // loaded into g_ModelMatrixStack before the models are drawn
    STOPWATCH renderTiming{10}; // run by the render pass
    STOPWATCH updateTiming{10}; // run by Tick

    SCENE();
    // Frees the models, lights and cameras; clears g_Scene and g_LitScene when they name this scene, and points
    // g_ActiveCamera back at g_DefaultCamera when it is one of this scene's cameras.
    ~SCENE();
    SCENE(const SCENE&) = delete;
    SCENE& operator=(const SCENE&) = delete;

    // A new model of this scene appended to list (the scene's models in every use).
    MODEL3D* AddModel(LIST<MODEL3D>* list);
    // A new light in the next slot.
    LIGHT* AddLight();
    // A new camera, which becomes the active one.
    CAMERA3D* AddCamera();
    // Once per frame: rebuild changed views, publish the active camera (and this scene as g_LitScene when it
    // has a light), update the models, advance the clock by clockStep.
    void Tick();
};
