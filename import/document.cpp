// Document loading and scene traversal of the COLLADA import (see document.h).
#include "import/document.h"

#include <chrono>

#include "animation/animation_import.h"
#include "animation/skin_import.h"
#include "import/element.h"
#include "import/geometry.h"
#include "import/import_context.h"
#include "import/import_report.h"
#include "import/lights.h"
#include "import/transforms.h"
#include "math/matrix_stack.h"
#include "scene/model.h"
#include "scene/scene.h"

IMPORT_CONTEXT g_ImportContext;
IMPORT_OPTIONS g_ImportOptions;
IMPORT_REPORT g_ImportReport;

void ReportSkipped(std::string what, std::string reason)
{
    g_ImportReport.skipped.push_back({std::move(what), std::move(reason)});
}

namespace
{

constexpr int kImportStackSlots = 64;

// The scratch stack of one load: created when the load starts, freed on every way out of it.
class LOAD_STACK
{
public:
    LOAD_STACK() { g_ImportContext.matrixStack = new MATRIXSTACK(kImportStackSlots); }
    ~LOAD_STACK()
    {
        delete g_ImportContext.matrixStack;
        g_ImportContext.matrixStack = nullptr;
    }
    LOAD_STACK(const LOAD_STACK&) = delete;
    LOAD_STACK& operator=(const LOAD_STACK&) = delete;
};

// True when element lies strictly inside ancestor's subtree.
bool IsInside(ELEMENT element, ELEMENT ancestor)
{
    if (!ancestor)
    {
        return false;
    }
    for (ELEMENT up = ParentElement(element); up; up = ParentElement(up))
    {
        if (up == ancestor)
        {
            return true;
        }
    }
    return false;
}

// Splits the time of a load after its open into building and upload (import_context.h, IMPORT_TIMING).
class LOAD_CLOCK
{
public:
    LOAD_CLOCK() : start(std::chrono::steady_clock::now())
    {
        const OPEN_TIMING open = LastOpenTiming();
        g_ImportContext.timing = {open.readMs, open.parseMs, 0.0, 0.0};
    }
    void BuildDone() { g_ImportContext.timing.buildMs = Lap(); }
    void UploadDone() { g_ImportContext.timing.uploadMs = Lap(); }

private:
    double Lap()
    {
        const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
        const double ms = std::chrono::duration<double, std::milli>(now - start).count();
        start = now;
        return ms;
    }
    std::chrono::steady_clock::time_point start;
};

std::string DirectoryOf(const std::string& path)
{
    size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? std::string("./") : path.substr(0, separator + 1);
}

} // namespace

bool OpenDocument(const std::string& path)
{
    IMPORT_CONTEXT& context = g_ImportContext;
    context.failureDetail.clear();
    g_ImportReport = IMPORT_REPORT();
    ELEMENT root = OpenColladaFile(path, &context.failureDetail);
    if (!root)
    {
        context.lastFailure = kImportUnreadable;
        return false;
    }
    context.root = root;
    context.baseDirectory = DirectoryOf(path);

    ELEMENT upAxis = ChildElement(ChildElement(root, "asset"), "up_axis");
    if (!upAxis)
    {
        context.lastFailure = kImportNoUpAxis;
        return false;
    }
    const std::string_view axis = ElementText(upAxis);
    if (axis == "X_UP")
    {
        context.lastFailure = kImportXUp;
        return false;
    }
    if (axis == "Y_UP")
    {
        context.upAxisZ = false;
    }
    else if (axis == "Z_UP")
    {
        context.upAxisZ = true;
    }

    context.libraryVisualScenes = DescendantElement(root, "library_visual_scenes");
    context.libraryGeometries = DescendantElement(root, "library_geometries");
    context.libraryEffects = DescendantElement(root, "library_effects");
    context.libraryMaterials = DescendantElement(root, "library_materials");
    if (!context.libraryVisualScenes || !context.libraryGeometries || !context.libraryEffects ||
        !context.libraryMaterials)
    {
        context.lastFailure = kImportMissingLibrary;
        return false;
    }
    context.libraryImages = DescendantElement(root, "library_images");
    context.libraryControllers = DescendantElement(root, "library_controllers");
    context.libraryAnimations = DescendantElement(root, "library_animations");
    context.libraryLights = DescendantElement(root, "library_lights");
    context.libraryCameras = DescendantElement(root, "library_cameras");
    context.jointNameArray = nullptr;
    context.lastFailure = kImportOk;
    return true;
}

bool LoadModelFile(MODEL3D* root)
{
    return LoadModelFileFrom(root, kModelFile);
}

// The first steps of both loads: open and check the document, then find its first visual scene.
static bool OpenDocumentScene(const std::string& path)
{
    if (!OpenDocument(path))
    {
        return false;
    }
    g_ImportContext.visualScene = DescendantElement(g_ImportContext.libraryVisualScenes, "visual_scene");
    if (!g_ImportContext.visualScene)
    {
        g_ImportContext.lastFailure = kImportNoVisualScene;
        return false;
    }
    return true;
}

bool LoadModelFileFrom(MODEL3D* root, const std::string& path)
{
    if (!OpenDocumentScene(path))
    {
        return false;
    }
    LOAD_STACK stack;
    LOAD_CLOCK clock;
    ImportNodeChildren(g_ImportContext.visualScene, root, true);
    if (g_ImportContext.libraryAnimations)
    {
        ImportAnimations(root);
    }
    clock.BuildDone();
    UploadMeshes(root);
    clock.UploadDone();
    return true;
}

bool LoadLightsFile(SCENE* scene)
{
    return LoadLightsFileFrom(scene, kLightsFile);
}

bool LoadLightsFileFrom(SCENE* scene, const std::string& path)
{
    if (!OpenDocumentScene(path))
    {
        return false;
    }
    LOAD_STACK stack;
    LOAD_CLOCK clock;
    MODEL3D* mapRoot = scene->AddModel(&scene->models);
    mapRoot->SetName("Map root");
    ImportNodeChildren(g_ImportContext.visualScene, mapRoot, true);
    clock.BuildDone();
    UploadMeshes(mapRoot);
    clock.UploadDone();
    ImportLights(g_ImportContext.visualScene, scene);
    return true;
}

void ImportNodeChildren(ELEMENT element, MODEL3D* parent, bool topLevel)
{
    for (ELEMENT child : ChildElements(element))
    {
        ELEMENT geometry = DescendantElement(child, "instance_geometry");
        bool qualifies =
            geometry ? IsImportableGeometry(geometry) : DescendantElement(child, "instance_controller") != nullptr;
        if (!qualifies)
        {
            continue;
        }
        MODEL3D* model = new MODEL3D(parent->scene);
        parent->AddChild(model);
        model->SetName(std::string(ElementAttribute(child, "name")).c_str());
        ImportNode(model, topLevel, child);
    }
}

void ImportNode(MODEL3D* model, bool topLevel, ELEMENT node)
{
    if (ElementAttribute(node, "type") == "JOINT")
    {
        return;
    }
    ELEMENT geometry = DescendantElement(node, "instance_geometry");
    if (geometry && IsImportableGeometry(geometry))
    {
        ImportGeometryNode(model, topLevel, node);
    }
    else if (DescendantElement(node, "instance_controller"))
    {
        ImportControllerNode(model, topLevel, node);
    }
    ImportNodeChildren(node, model, false);
}

bool IsImportableGeometry(ELEMENT instance)
{
    return CanImportGeometry(ResolveUrl(instance));
}

void ImportGeometryNode(MODEL3D* model, bool topLevel, ELEMENT node)
{
    ELEMENT instance = ChildElement(node, "instance_geometry");
    if (instance)
    {
        model->mesh = new MESH;
        model->mesh->skinned = false;
        ImportMesh(ResolveUrl(instance), model->mesh, instance);
    }
    ReadNodeTransform(node, topLevel, &model->nodeMatrix);
}

void UploadMeshes(MODEL3D* model)
{
    if (MESH* mesh = model->mesh)
    {
        // A mesh that got no position source never created its GL buffer: there is nothing to upload.
        if (mesh->vertices.glSlot != -1)
        {
            mesh->vertices.Upload(mesh->vertices.count);
        }
        for (SUBMESH* part = mesh->parts.first; part; part = part->next)
        {
            if (part->indices.count > 0)
            {
                part->indices.Upload(part->indices.count);
            }
        }
    }
    for (MODEL3D* child = model->firstChild; child; child = NextInList(child))
    {
        UploadMeshes(child);
    }
}

ELEMENT FindElementById(ELEMENT element, std::string_view id)
{
    // Of the elements below element that hold the id, the one a depth-first walk testing descendants before their
    // ancestors meets first. Candidates come in document order, where a later one either lies inside an earlier
    // one's subtree (and so is met before it) or after that whole subtree.
    ELEMENT found = nullptr;
    for (ELEMENT candidate : ElementsWithId(id))
    {
        if (IsInside(candidate, element) && (!found || IsInside(candidate, found)))
        {
            found = candidate;
        }
    }
    return found;
}
