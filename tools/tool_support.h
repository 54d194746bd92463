// What the asset tools (tarn-info, tarn-view) share: loading one named document into a scene through the
// engine's import, with the model tree, animations and lights the demo's loads would build from it, the
// one-line reason when the import refuses the document, and the one line saying what the extended import would
// add to the engine's subset (--engine-subset). Header-only: every tools/*.cpp is an executable.
#pragma once

#include <SDL.h>

#include <algorithm>
#include <string>
#include <vector>

#include "import/cameras.h"
#include "import/document.h"
#include "import/import_context.h"
#include "import/import_report.h"
#include "import/lights.h"
#include "platform/platform.h"
#include "platform/system.h"
#include "platform/window.h"
#include "render/texture.h"
#include "scene/scene.h"

// The hidden engine window with its GL context (the import uploads buffers and textures), without the rest of
// the platform. False when no usable GL context could be made (no display); g_Window->failure then says why.
inline bool OpenHiddenGlWindow()
{
    StartVideo();
    g_Window = new WINDOW;
    return g_Window->Usable();
}

// Loads the document at path into scene: a new top-level model receives its node tree and animations (the
// model load), then the lights of its visual scene join the scene (the lights step of the lights load), and
// with the extended import its cameras.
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
    ImportCameras(g_ImportContext.visualScene, scene);
    return root;
}

// Why the last load refused its document, in a few words.
inline std::string ImportFailureReason()
{
    const IMPORT_CONTEXT& context = g_ImportContext;
    switch (context.lastFailure)
    {
    case kImportUnreadable:
        return "unreadable: " + (context.failureDetail.empty()
                                     ? std::string("the file cannot be opened or parsed as COLLADA")
                                     : context.failureDetail);
    case kImportNoUpAxis:
        return "no up axis: asset/up_axis is missing";
    case kImportXUp:
        return "X_UP: the engine's subset does not take documents with the X axis up (the extended import, the "
               "tools' default, turns them to Y-up)";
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

// What one load built: the models below the document's root model (the root not counted), the meshes among
// them with their vertices and triangles, the scene's lights, and the distinct textures the materials draw with
// decoded pixels.
struct LOAD_COUNTS
{
    int models = 0;
    int meshes = 0;
    int vertices = 0;
    int triangles = 0;
    int lights = 0;
    std::vector<const TEXTURE*> textures; // the distinct textures with decoded pixels, in the order first met
};

inline int TriangleCount(const MESH* mesh)
{
    int triangles = 0;
    for (const SUBMESH* part = mesh->parts.first; part; part = part->next)
    {
        triangles += part->indices.count / 3;
    }
    return triangles;
}

inline void CountModels(const MODEL3D* model, LOAD_COUNTS* counts)
{
    ++counts->models;
    if (model->mesh)
    {
        ++counts->meshes;
        counts->vertices += model->mesh->vertices.count;
        counts->triangles += TriangleCount(model->mesh);
        for (const SUBMESH* part = model->mesh->parts.first; part; part = part->next)
        {
            for (int t = 0; part->material && t < part->material->textureCount; ++t)
            {
                const TEXTURE* texture = part->material->textures[t];
                std::vector<const TEXTURE*>& seen = counts->textures;
                if (texture && texture->image->pixels && std::find(seen.begin(), seen.end(), texture) == seen.end())
                {
                    seen.push_back(texture);
                }
            }
        }
    }
    for (const MODEL3D* child = model->firstChild; child; child = NextInList(child))
    {
        CountModels(child, counts);
    }
}

inline LOAD_COUNTS CountLoad(const SCENE* scene, const MODEL3D* root)
{
    LOAD_COUNTS counts;
    CountModels(root, &counts);
    --counts.models;
    counts.lights = scene->lights.count;
    return counts;
}

// Loads the document at path a second time, with the extended import, into a scene of its own that is never
// drawn, and says in one line how much more it builds than the default load that gave defaults. Leaves
// g_ImportOptions as it found it; g_ImportContext and g_ImportReport then describe the second load.
inline std::string ExtendedGainLine(const std::string& path, const LOAD_COUNTS& defaults)
{
    const bool wasExtended = g_ImportOptions.extended;
    g_ImportOptions.extended = true;
    // Lives until exit, as the engine's scenes do.
    static SCENE* const extendedScene = new SCENE;
    MODEL3D* root = LoadDocumentIntoScene(extendedScene, path);
    g_ImportOptions.extended = wasExtended;
    if (!root)
    {
        return "the extended import would add nothing: it refuses the document too (" + ImportFailureReason() + ")";
    }
    const LOAD_COUNTS extended = CountLoad(extendedScene, root);
    struct DIFFERENCE
    {
        int amount;
        const char* one;
        const char* many;
    };
    const DIFFERENCE differences[] = {
        {extended.models - defaults.models, "model", "models"},
        {extended.meshes - defaults.meshes, "mesh", "meshes"},
        {extended.vertices - defaults.vertices, "vertex", "vertices"},
        {extended.triangles - defaults.triangles, "triangle", "triangles"},
        {extended.lights - defaults.lights, "light", "lights"},
        {int(extended.textures.size()) - int(defaults.textures.size()), "decoded texture", "decoded textures"},
    };
    std::string listed;
    for (const DIFFERENCE& difference : differences)
    {
        if (difference.amount != 0)
        {
            listed += (listed.empty() ? "" : ", ") + std::to_string(difference.amount) + " " +
                      (difference.amount == 1 || difference.amount == -1 ? difference.one : difference.many);
        }
    }
    return listed.empty() ? "the extended import would add nothing" : "the extended import would add: " + listed;
}
