// What the asset tools (tarn-info, tarn-view) share: loading one named document into a scene through the
// engine's import, with the model tree, animations and lights the demo's loads would build from it, and the
// one-line reason when the import refuses the document. Header-only: every tools/*.cpp is an executable.
#pragma once

#include <SDL.h>

#include <string>

#include "import/document.h"
#include "import/import_context.h"
#include "import/lights.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "scene/scene.h"

// The hidden engine window with its GL context (the import uploads buffers and textures), without the rest of
// the platform. False when no usable GL context could be made (no display); g_Window->failure then says why.
inline bool OpenHiddenGlWindow()
{
    SDL_SetMainReady();
    SDL_Init(SDL_INIT_VIDEO);
    g_Window = new WINDOW;
    return g_Window->Usable();
}

// Loads the document at path into scene: a new top-level model receives its node tree and animations (the
// model load), then the lights of its visual scene join the scene (the lights step of the lights load).
// Returns that model, or null when the import refused the document (see ImportFailureReason).
inline MODEL3D* LoadDocumentIntoScene(SCENE* scene, const std::string& path)
{
    MODEL3D* root = scene->AddModel(&scene->models);
    root->SetName("Document root");
    if (!LoadModelFileFrom(root, path))
    {
        return nullptr;
    }
    ImportLights(g_ImportContext.visualScene, scene);
    return root;
}

// Why the last load refused its document, in a few words.
inline std::string ImportFailureReason()
{
    const IMPORT_CONTEXT& context = g_ImportContext;
    switch (context.lastFailure)
    {
    case kImportUnreadable:
        return "unreadable: " +
               (context.failureDetail.empty() ? std::string("the file cannot be opened or parsed as COLLADA")
                                              : context.failureDetail);
    case kImportNoUpAxis:
        return "no up axis: asset/up_axis is missing";
    case kImportXUp:
        return "X_UP: documents with the X axis up are not supported";
    case kImportMissingLibrary:
    {
        const char* missing = !context.libraryVisualScenes ? "library_visual_scenes"
                              : !context.libraryGeometries ? "library_geometries"
                              : !context.libraryEffects    ? "library_effects"
                                                           : "library_materials";
        return std::string("missing library: ") + missing;
    }
    case kImportNoVisualScene:
        return "no visual scene: library_visual_scenes holds no visual_scene";
    case kImportOk:
        break;
    }
    return "refused";
}
