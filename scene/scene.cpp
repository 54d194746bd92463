// The scene container: its lists, the per-tick update and the fixed-step clock.
#include "scene/scene.h"

#include "scene/scene_globals.h"

namespace
{
template <typename T> void DeleteList(LIST<T>* list)
{
    T* item = list->first;
    while (item)
    {
        T* following = NextInList(item);
        delete item;
        item = following;
    }
    *list = LIST<T>();
}
} // namespace

SCENE::SCENE()
{
    SetIdentity(&rootMatrix);
}

SCENE::~SCENE()
{
    // No engine-wide pointer may outlive what it names: the next light upload, sort or matrix upload would read
    // freed memory. The drawing camera falls back to the engine's default one, which no scene owns.
    if (g_Scene == this)
    {
        g_Scene = nullptr;
    }
    if (g_LitScene == this)
    {
        g_LitScene = nullptr;
    }
    for (const CAMERA3D* camera = cameras.first; camera; camera = NextInList(camera))
    {
        if (g_ActiveCamera == camera)
        {
            g_ActiveCamera = g_DefaultCamera;
        }
    }
    DeleteList(&models);
    DeleteList(&lights);
    DeleteList(&cameras);
}

MODEL3D* SCENE::AddModel(LIST<MODEL3D>* list)
{
    MODEL3D* model = new MODEL3D(this);
    AppendToList(list, model);
    return model;
}

LIGHT* SCENE::AddLight()
{
    LIGHT* light = new LIGHT;
    light->slot = lights.count;
    AppendToList(&lights, light);
    return light;
}

CAMERA3D* SCENE::AddCamera()
{
    CAMERA3D* camera = new CAMERA3D;
    AppendToList(&cameras, camera);
    activeCamera = camera;
    return camera;
}

void SCENE::Tick()
{
    if (!updateTiming.running)
    {
        updateTiming.Start();
    }
    for (CAMERA3D* camera = cameras.first; camera; camera = NextInList(camera))
    {
        if (camera->viewChanged)
        {
            camera->UpdateView();
        }
    }
    if (cameras.first && activeCamera)
    {
        g_ActiveCamera = activeCamera;
    }
    if (activeCamera && lights.count > 0)
    {
        g_LitScene = this;
    }
    for (MODEL3D* model = models.first; model; model = NextInList(model))
    {
        model->Update();
    }
    clock += clockStep;
    updateTiming.Stop();
}
