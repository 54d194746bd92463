// Document loading and scene traversal of the COLLADA import (see document.h).
#include "import/document.h"

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "animation/animation_import.h"
#include "animation/node_graph.h"
#include "animation/skin_import.h"
#include "import/cameras.h"
#include "import/element.h"
#include "import/geometry.h"
#include "import/import_context.h"
#include "import/import_report.h"
#include "import/lights.h"
#include "import/morph.h"
#include "import/transforms.h"
#include "import/walk_search.h"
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

void ReportSkippedOnce(std::string what, std::string reason)
{
    if (g_ImportReport.entries.insert(what + '\n' + reason).second)
    {
        ReportSkipped(std::move(what), std::move(reason));
    }
}

namespace
{

constexpr int kImportStackSlots = 64;

// The scratch stack of one load, lent to it while it runs. One stack serves every load, reset at its start: a new
// one per load spent more on filling its slots than a small document takes to build.
class LOAD_STACK
{
public:
    LOAD_STACK()
    {
        static MATRIXSTACK kept(kImportStackSlots);
        kept.Reset();
        g_ImportContext.matrixStack = &kept;
    }
    ~LOAD_STACK() { g_ImportContext.matrixStack = nullptr; }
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

std::string Quoted(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

// How the report names a node: by its name, else its id.
std::string NodeLabel(ELEMENT node)
{
    std::string_view label = ElementAttribute(node, "name");
    if (label.empty())
    {
        label = ElementAttribute(node, "id");
    }
    return "node " + Quoted(label);
}

// The extended import follows instance_node references, at most this many deep below one another and this many
// in one load: a few nodes instancing each other twice over would otherwise multiply into millions of models.
constexpr int kMaxInstanceDepth = 16;
constexpr int kMaxInstancesPerLoad = 4096;

// The meshes the walk made for one geometry (null: refused for the budget), by the material binding signature of
// the instance they were made for. The first instance's signature is only worked out once another instance of the
// geometry asks: most geometries are instanced once, and a signature reads seven attributes of every element of
// the binding.
struct GEOMETRY_MESHES
{
    ELEMENT unsignedInstance = nullptr; // the first instance, until a second one asks
    MESH* unsignedMesh = nullptr;
    std::unordered_map<std::string, MESH*> bySignature;
};

// Where the walk of the load in progress stands: the nodes being imported, outermost first, whether reached as
// children or through instance_node (a reference to one of them is a cycle), and the references followed; what
// the load has built so far against its budget; and the meshes made so far, one per geometry and material binding.
struct WALK_STATE
{
    std::vector<ELEMENT> path;
    int instanceDepth = 0;
    int instancesFollowed = 0;
    int models = 0;
    bool modelsSpent = false; // the model budget ran out: the walk creates nothing more
    long long vertices = 0;   // of the distinct meshes built
    long long triangles = 0;
    std::unordered_map<ELEMENT, GEOMETRY_MESHES> meshes; // by geometry
};
WALK_STATE g_Walk;

// What distinguishes one material binding of an instance from another: the names, the attributes the material
// import reads and the text of every element of its bind_material, in document order.
// Every geometry instance asks for one: the walk's stack is kept between calls and the signature is sized once,
// so a small document no longer spends its allocations on them.
std::string BindingSignature(ELEMENT instance)
{
    static std::vector<ELEMENT> pending;
    pending.assign(1, ChildElement(instance, "bind_material"));
    std::string signature;
    signature.reserve(256);
    while (!pending.empty())
    {
        ELEMENT element = pending.back();
        pending.pop_back();
        if (!element)
        {
            continue;
        }
        signature += '<';
        signature += ElementName(element);
        for (const char* attribute : {"symbol", "target", "semantic", "input_semantic", "input_set", "sid", "url"})
        {
            signature += '|';
            signature += ElementAttribute(element, attribute);
        }
        signature += '>';
        signature += ElementText(element);
        // The children go on in reverse, so that the first of them is taken next.
        const size_t first = pending.size();
        for (ELEMENT child = FirstChildElement(element); child; child = NextSiblingElement(child))
        {
            pending.push_back(child);
        }
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
    }
    return signature;
}

// False, with the reason reported, once the load's meshes hold its budget of vertices or triangles. what gives
// the label of what is left out; it is only worked out then.
template <typename LABEL> bool MeshBudgetLeft(const LABEL& what)
{
    if (g_Walk.vertices < kMaxVerticesPerLoad && g_Walk.triangles < kMaxTrianglesPerLoad)
    {
        return true;
    }
    ReportSkipped(what(), "the load's budget of " + std::to_string(kMaxVerticesPerLoad) + " vertices and " +
                              std::to_string(kMaxTrianglesPerLoad) + " triangles is spent");
    return false;
}

void CountMesh(const MESH* mesh)
{
    g_Walk.vertices += mesh->vertices.count;
    for (const SUBMESH* part = mesh->parts.first; part; part = part->next)
    {
        g_Walk.triangles += part->indices.count / 3;
    }
}

// The first element named name below element, breadth-first. The extended import looks through instance_node
// references as if the referenced node stood in the reference's place, each referenced node once per search (so
// cycles end); the default import sees only the document's own tree. Only the report of a node that makes no model
// searches this way, once per such node: the walk's own questions go to walk_search.h.
ELEMENT FindBelow(ELEMENT element, const char* name)
{
    if (!g_ImportOptions.extended)
    {
        return DescendantElement(element, name);
    }
    // The storage of the levels is kept between searches: a load asks this of every node that makes no model.
    static std::vector<ELEMENT> level;
    static std::vector<ELEMENT> next;
    static std::vector<ELEMENT> expanded;
    level.clear();
    expanded.clear();
    for (ELEMENT child = FirstChildElement(element); child; child = NextSiblingElement(child))
    {
        level.push_back(child);
    }
    while (!level.empty())
    {
        next.clear();
        for (ELEMENT candidate : level)
        {
            if (ElementIs(candidate, name))
            {
                return candidate;
            }
            ELEMENT inside = candidate;
            if (ElementIs(candidate, "instance_node"))
            {
                inside = ResolveUrl(candidate);
                if (!ElementIs(inside, "node") || std::find(expanded.begin(), expanded.end(), inside) != expanded.end())
                {
                    continue;
                }
                expanded.push_back(inside);
            }
            for (ELEMENT child = FirstChildElement(inside); child; child = NextSiblingElement(child))
            {
                next.push_back(child);
            }
        }
        level.swap(next);
    }
    return nullptr;
}

// What the walk imports for a child element: the element itself, or, for an instance_node in the extended
// import, the node it refers to. Null, with the reason reported, when the reference is not followed.
ELEMENT FollowInstance(ELEMENT child)
{
    if (!ElementIs(child, "instance_node"))
    {
        return child;
    }
    const std::string what = "instance_node " + Quoted(ElementAttribute(child, "url"));
    if (!g_ImportOptions.extended)
    {
        ReportSkipped(what, "instance_node is not followed (--extended follows it)");
        return nullptr;
    }
    ELEMENT node = ResolveUrl(child);
    if (!ElementIs(node, "node"))
    {
        ReportSkipped(what, "the url names no node in the document");
        return nullptr;
    }
    if (std::find(g_Walk.path.begin(), g_Walk.path.end(), node) != g_Walk.path.end())
    {
        ReportSkipped(what, "cycle: the node it names contains this reference");
        return nullptr;
    }
    // The walk's depth is bounded by the document's nesting; references could stack subtrees on one another, so
    // none is followed where the walk already stands that deep (the model tree stays within twice the limit).
    if (g_Walk.instanceDepth >= kMaxInstanceDepth || g_Walk.instancesFollowed >= kMaxInstancesPerLoad ||
        g_Walk.path.size() >= size_t(kMaxElementDepth))
    {
        ReportSkipped(what, "more than " + std::to_string(kMaxInstanceDepth) + " references deep, " +
                                std::to_string(kMaxInstancesPerLoad) + " in one document or " +
                                std::to_string(kMaxElementDepth) + " nodes deep");
        return nullptr;
    }
    return node;
}

// Whether a child of the walk becomes a model: default, when its first instance_geometry (breadth-first) is
// importable or, having none, when it has an instance_controller; extended, when any importable geometry or any
// controller is reachable below it.
bool Qualifies(ELEMENT node)
{
    if (!g_ImportOptions.extended)
    {
        ELEMENT geometry = FirstGeometryBelow(node);
        return geometry ? GeometryImportable(geometry) : ControllerBelow(node);
    }
    return ImportableGeometryBelow(node) || ControllerBelow(node);
}

// Whether a node that qualifies carries a mesh of its own making (else a skin controller): default, when its
// first instance_geometry is importable; extended, when any importable one is reachable.
bool IsGeometryNode(ELEMENT node)
{
    return g_ImportOptions.extended ? ImportableGeometryBelow(node) : GeometryImportable(FirstGeometryBelow(node));
}

// The mesh of an instance_geometry: the one already made for the same geometry and material binding, now held by
// one more model, or a new one while the load's budget lasts. Null when the budget refused it.
MESH* MeshOfInstance(ELEMENT instance, ELEMENT node)
{
    ELEMENT geometry = ResolveUrl(instance);
    GEOMETRY_MESHES& made = g_Walk.meshes[geometry];
    const bool first = !made.unsignedInstance && made.bySignature.empty();
    std::string signature;
    if (!first)
    {
        if (made.unsignedInstance)
        {
            made.bySignature.emplace(BindingSignature(made.unsignedInstance), made.unsignedMesh);
            made.unsignedInstance = nullptr;
        }
        signature = BindingSignature(instance);
        const auto known = made.bySignature.find(signature);
        if (known != made.bySignature.end())
        {
            if (known->second)
            {
                ++known->second->owners;
            }
            return known->second;
        }
    }
    MESH* mesh = nullptr;
    if (MeshBudgetLeft([&]
                       { return "geometry " + Quoted(ElementAttribute(geometry, "id")) + " of " + NodeLabel(node); }))
    {
        mesh = new MESH;
        mesh->skinned = false;
        ImportMesh(geometry, mesh, instance);
        CountMesh(mesh);
    }
    if (first)
    {
        made.unsignedInstance = instance;
        made.unsignedMesh = mesh;
    }
    else
    {
        made.bySignature.emplace(std::move(signature), mesh);
    }
    return mesh;
}

// Why an instance_geometry gives no mesh, in plain words.
std::string GeometryProblem(ELEMENT instance)
{
    ELEMENT geometry = ResolveUrl(instance);
    if (!geometry)
    {
        return "unresolved url " + Quoted(ElementAttribute(instance, "url"));
    }
    const std::string label = "geometry " + Quoted(ElementAttribute(geometry, "id"));
    ELEMENT mesh = ChildElement(geometry, "mesh");
    if (!mesh)
    {
        return label + " holds no mesh";
    }
    if (ChildElement(mesh, "triangles"))
    {
        return label + ": no counted triangles (its first triangles has count 0)";
    }
    std::string kinds;
    for (const char* kind : {"polylist", "polygons", "trifans", "tristrips", "lines", "linestrips"})
    {
        if (ChildElement(mesh, kind))
        {
            kinds += (kinds.empty() ? "" : ", ") + std::string(kind);
        }
    }
    return label + ": no counted triangles" + (kinds.empty() ? std::string() : " (holds " + kinds + ")");
}

// Says why a child element of the walk made no model. Only nodes that hold something are named: empty, light
// and joint-only nodes lose nothing (lights are read by the light step, joints with their skin).
void ReportNodeNotImported(ELEMENT node)
{
    if (!ElementIs(node, "node"))
    {
        return;
    }
    if (ELEMENT geometry = FindBelow(node, "instance_geometry"))
    {
        const bool hasChildNodes = ChildElement(node, "node") || ChildElement(node, "instance_node");
        ReportSkipped(NodeLabel(node),
                      GeometryProblem(geometry) + (hasChildNodes ? "; its subtree is skipped with it" : ""));
    }
    else if (FindBelow(node, "instance_camera"))
    {
        if (!ImportsCameras())
        {
            ReportSkipped(NodeLabel(node), "camera node: cameras are not imported");
        }
    }
    else if (!g_ImportOptions.extended && DescendantElement(node, "instance_node"))
    {
        ReportSkipped(NodeLabel(node), "holds an instance_node, which is not followed (--extended follows it)");
    }
}

} // namespace

// The visual scene a load imports: the first one; in the extended import the one the document's `scene` element
// instances, when its url names a visual scene. The others are reported.
static ELEMENT ChooseVisualScene()
{
    const IMPORT_CONTEXT& context = g_ImportContext;
    ELEMENT first = DescendantElement(context.libraryVisualScenes, "visual_scene");
    ELEMENT instance = ChildElement(ChildElement(context.root, "scene"), "instance_visual_scene");
    ELEMENT named = ResolveUrl(instance);
    if (!ElementIs(named, "visual_scene"))
    {
        named = nullptr;
    }
    ELEMENT chosen = (g_ImportOptions.extended && named) ? named : first;
    if (instance && !named && first)
    {
        ReportSkipped("instance_visual_scene " + Quoted(ElementAttribute(instance, "url")),
                      "the url names no visual scene; the first visual scene is imported");
    }
    for (ELEMENT scene : ChildElements(context.libraryVisualScenes))
    {
        if (ElementIs(scene, "visual_scene") && scene != chosen)
        {
            ReportSkipped("visual scene " + Quoted(ElementAttribute(scene, "id")),
                          scene == named ? "the document's scene names it, but the first visual scene is imported "
                                           "(--extended imports the one named)"
                                         : "not the visual scene imported");
        }
    }
    return chosen;
}

// Fills the context's library fields: for each library, the first element of its name below the root,
// breadth-first (as DescendantElement finds it), from the reader's list of library elements instead of a walk of
// the whole document whenever one library is missing.
static void FindLibraries(IMPORT_CONTEXT* context)
{
    struct LIBRARY
    {
        const char* name; // after "library_"
        ELEMENT* field;
    };
    const LIBRARY libraries[] = {
        {"visual_scenes", &context->libraryVisualScenes},
        {"geometries", &context->libraryGeometries},
        {"effects", &context->libraryEffects},
        {"materials", &context->libraryMaterials},
        {"images", &context->libraryImages},
        {"controllers", &context->libraryControllers},
        {"animations", &context->libraryAnimations},
        {"lights", &context->libraryLights},
        {"cameras", &context->libraryCameras},
    };
    for (const LIBRARY& library : libraries)
    {
        *library.field = nullptr;
    }
    constexpr std::string_view kPrefix = "library_";
    for (ELEMENT element : LibraryElements())
    {
        const std::string_view name = ElementName(element).substr(kPrefix.size());
        for (const LIBRARY& library : libraries)
        {
            if (!*library.field && name == library.name)
            {
                *library.field = element;
            }
        }
    }
}

bool OpenDocument(const std::string& path)
{
    IMPORT_CONTEXT& context = g_ImportContext;
    context.failureDetail.clear();
    context.lookups = LOAD_LOOKUPS();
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
    if (!upAxis && !g_ImportOptions.extended)
    {
        context.lastFailure = kImportNoUpAxis;
        return false;
    }
    // COLLADA's own default: a document that does not say which axis is up is Y-up.
    const std::string_view axis = upAxis ? TrimmedText(ElementText(upAxis)) : std::string_view("Y_UP");
    if (!g_ImportOptions.extended)
    {
        context.upAxisX = false;
    }
    if (axis == "X_UP")
    {
        if (!g_ImportOptions.extended)
        {
            context.lastFailure = kImportXUp;
            return false;
        }
        context.upAxisX = true;
        context.upAxisZ = false;
    }
    else if (axis == "Y_UP")
    {
        context.upAxisZ = false;
        context.upAxisX = false;
    }
    else if (axis == "Z_UP")
    {
        context.upAxisZ = true;
        context.upAxisX = false;
    }

    ForgetWalkSearches();
    FindLibraries(&context);
    // The extended import also opens documents without geometry, effects or materials (lights or cameras only).
    const bool librariesPresent = context.libraryGeometries && context.libraryEffects && context.libraryMaterials;
    if (!context.libraryVisualScenes || (!librariesPresent && !g_ImportOptions.extended))
    {
        context.lastFailure = kImportMissingLibrary;
        return false;
    }
    context.jointNameArray = nullptr;
    context.lastFailure = kImportOk;
    return true;
}

bool LoadModelFile(MODEL3D* root)
{
    return LoadModelFileFrom(root, kModelFile);
}

// The first steps of both loads: open and check the document, then find the visual scene to import.
static bool OpenDocumentScene(const std::string& path)
{
    if (!OpenDocument(path))
    {
        return false;
    }
    g_Walk = WALK_STATE();
    ResetSkeletalLoad();
    g_ImportContext.visualScene = ChooseVisualScene();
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
    ImportDocumentAnimations(root);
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
    ImportCameras(g_ImportContext.visualScene, scene);
    return true;
}

void ImportNodeChildren(ELEMENT element, MODEL3D* parent, bool topLevel)
{
    for (ELEMENT child : ChildElements(element))
    {
        if (g_Walk.modelsSpent)
        {
            return;
        }
        ELEMENT node = FollowInstance(child);
        if (!node)
        {
            continue;
        }
        if (!Qualifies(node))
        {
            ReportNodeNotImported(node);
            continue;
        }
        if (g_Walk.models >= kMaxModelsPerLoad)
        {
            ReportSkipped(NodeLabel(node), "the load's budget of " + std::to_string(kMaxModelsPerLoad) +
                                               " models is spent: neither this node nor any the walk meets after it "
                                               "is imported");
            g_Walk.modelsSpent = true;
            return;
        }
        ++g_Walk.models;
        MODEL3D* model = new MODEL3D(parent->scene);
        parent->AddChild(model);
        model->SetName(std::string(ElementAttribute(node, "name")).c_str());
        const bool instanced = node != child;
        if (instanced)
        {
            ++g_Walk.instanceDepth;
            ++g_Walk.instancesFollowed;
        }
        ImportNode(model, topLevel, node);
        if (instanced)
        {
            --g_Walk.instanceDepth;
        }
    }
}

void ImportNode(MODEL3D* model, bool topLevel, ELEMENT node)
{
    if (ElementAttribute(node, "type") == "JOINT")
    {
        ReportSkipped(NodeLabel(node), "JOINT node: the geometry and nodes below it are not imported");
        return;
    }
    NoteModelNode(model, node, topLevel);
    if (IsGeometryNode(node))
    {
        ImportGeometryNode(model, topLevel, node);
    }
    else if (ImportsMorph(node))
    {
        if (MeshBudgetLeft([&] { return "morph controller of " + NodeLabel(node); }))
        {
            ImportMorphNode(model, topLevel, node);
            if (model->mesh)
            {
                CountMesh(model->mesh);
            }
        }
    }
    else if (ControllerBelow(node) && MeshBudgetLeft([&] { return "skin controller of " + NodeLabel(node); }))
    {
        ImportControllerNode(model, topLevel, node);
        if (model->mesh)
        {
            CountMesh(model->mesh);
        }
    }
    g_Walk.path.push_back(node);
    ImportNodeChildren(node, model, false);
    g_Walk.path.pop_back();
}

bool IsImportableGeometry(ELEMENT instance)
{
    return GeometryImportable(instance);
}

void ImportGeometryNode(MODEL3D* model, bool topLevel, ELEMENT node)
{
    // One mesh per model: the first direct instance_geometry (in the extended import the first importable one);
    // any other is reported.
    ELEMENT instance = nullptr;
    for (ELEMENT child : ChildElements(node))
    {
        if (!ElementIs(child, "instance_geometry"))
        {
            continue;
        }
        if (!instance && (!g_ImportOptions.extended || IsImportableGeometry(child)))
        {
            instance = child;
        }
        else
        {
            const bool importable = !g_ImportOptions.extended || IsImportableGeometry(child);
            ReportSkipped("instance_geometry " + Quoted(ElementAttribute(child, "url")) + " of " + NodeLabel(node),
                          importable ? "a node gets one mesh: the first instance_geometry is imported"
                                     : GeometryProblem(child));
        }
    }
    if (instance)
    {
        model->mesh = MeshOfInstance(instance, node);
    }
    ReadNodeTransform(node, topLevel, &model->nodeMatrix);
}

// UploadMeshes over one tree, each mesh once however many models hold it.
static void UploadMeshesOnce(MODEL3D* model, std::unordered_set<const MESH*>* uploaded)
{
    MESH* mesh = model->mesh;
    if (mesh && uploaded->insert(mesh).second)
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
        UploadMeshesOnce(child, uploaded);
    }
}

void UploadMeshes(MODEL3D* model)
{
    std::unordered_set<const MESH*> uploaded;
    UploadMeshesOnce(model, &uploaded);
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
