// Hostile documents (tests/hostile_documents.h) at their worst: each must end in a bounded outcome (so many models,
// so many vertices, the report entry that says what was left out and why), keep what it could read, and leave the
// engine ready for the next load. Also the sharing of one mesh by every instance of a geometry and material
// binding, in the import, the render path and the frees, and the refusal of paths that are not regular files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "import/document.h"
#include "import/import_context.h"
#include "import/import_report.h"
#include "math/matrix_stack.h"
#include "platform/render_state.h"
#include "render/draw.h"
#include "render/render_pass.h"
#include "render/shader_program.h"
#include "scene/scene.h"
#include "scene/scene_globals.h"
#include "tests/gl_test_support.h"
#include "tests/hostile_documents.h"
#include "tests/import_test_support.h"
#include "tests/render_fixtures.h"

namespace
{

// What a load built below its root: models, and the distinct meshes with their vertices and triangles.
struct BUILT
{
    long long models = 0;
    std::set<const MESH*> meshes;
    long long vertices = 0;
    long long triangles = 0;
};

void Count(const MODEL3D* model, BUILT* built)
{
    for (const MODEL3D* child = model->firstChild; child; child = NextInList(child))
    {
        ++built->models;
        if (child->mesh && built->meshes.insert(child->mesh).second)
        {
            built->vertices += child->mesh->vertices.count;
            for (const SUBMESH* part = child->mesh->parts.first; part; part = part->next)
            {
                built->triangles += part->indices.count / 3;
            }
        }
        Count(child, built);
    }
}

// Report entries whose what and reason contain the given texts.
long long Entries(const std::string& what, const std::string& reason)
{
    long long found = 0;
    for (const IMPORT_SKIP& skip : g_ImportReport.skipped)
    {
        found += skip.what.find(what) != std::string::npos && skip.reason.find(reason) != std::string::npos;
    }
    return found;
}

std::string ReportText()
{
    std::string text;
    for (size_t i = 0; i < g_ImportReport.skipped.size() && i < 20; ++i)
    {
        text += g_ImportReport.skipped[i].what + ": " + g_ImportReport.skipped[i].reason + "\n";
    }
    return text;
}

// After any load: a plain document loads whole, in the default import.
void ExpectReadyForTheNextLoad()
{
    IMPORT_MODE mode(false);
    const std::string path = WriteFixture(
        "plain.dae", hostile::Document(hostile::TriangleGeometry("tri"), hostile::GeometryNode("plain", "tri")));
    SCENE scene;
    MODEL3D* root = scene.AddModel(&scene.models);
    ASSERT_TRUE(LoadModelFileFrom(root, path));
    BUILT built;
    Count(root, &built);
    EXPECT_EQ(built.models, 1);
    EXPECT_EQ(built.vertices, 3);
    EXPECT_EQ(built.triangles, 1);
    EXPECT_TRUE(g_ImportReport.skipped.empty()) << ReportText();
    EXPECT_EQ(g_ImportContext.matrixStack, nullptr);
}

struct BOUND_CASE
{
    const char* name;
    std::function<std::string()> document;
    bool extended;
    long long models;
    long long meshes;
    long long vertices;
    long long triangles;
    std::string reportWhat; // an entry whose what and reason contain these, reportCount times
    std::string reportReason;
    long long reportCount;
};

std::vector<BOUND_CASE> BoundCases()
{
    const auto offsets = [] { return hostile::OffsetOverflow(); };
    const auto negative = [] { return hostile::OffsetOverflow("-2147483648"); };
    const auto amplification = [] { return hostile::InstanceNodeAmplification(4096, 1000); };
    const auto rings = [] { return hostile::EarClippingWorstCase(600, 512); };
    const auto empty = [] { return hostile::ManyEmptyGeometries(50000); };
    const auto chain = [] { return hostile::DeepChainWithSiblings(1000, 500); };
    const auto bindings = [] { return hostile::ManyBindings(65536, 40); };
    const auto references = [] { return hostile::ReferenceChain(100000); };
    const auto materials = [] { return hostile::ManyMaterials(2000); };
    const auto oneImageId = [] { return hostile::ManyMaterials(2000, true); };
    const auto jointOffset = [] { return hostile::SkinWeights("-1", "1"); };
    const auto influences = [] { return hostile::SkinWeights("0", "2000000000"); };
    const auto unknownJoints = [] { return hostile::SkinOfUnknownJoints(100000); };
    const long long fullMeshes = kMaxVerticesPerLoad / 65536;
    const std::string vertexBudget = "budget of " + std::to_string(kMaxVerticesPerLoad) + " vertices";
    return {
        // The geometry with the huge offset keeps its positions but neither primitive; the sound one is whole.
        {"offset overflow, default", offsets, false, 2, 2, 6, 1, "triangles of geometry \"offsets\"",
         "input offset outside 0 to 63", 1},
        {"offset overflow, extended", offsets, true, 2, 2, 6, 1, "polylist of geometry \"offsets\"",
         "input offset outside 0 to 63", 1},
        {"negative offset, default", negative, false, 2, 2, 6, 1, "triangles of geometry \"offsets\"",
         "input offset outside 0 to 63", 1},
        {"negative offset, extended", negative, true, 2, 2, 6, 1, "polylist of geometry \"offsets\"",
         "input offset outside 0 to 63", 1},
        // The default import does not follow references; the extended one shares the one triangle mesh and stops
        // at the model budget.
        {"instance_node amplification, default", amplification, false, 0, 0, 0, 0, "node \"Holder\"",
         "instance_node, which is not followed", 1},
        {"instance_node amplification, extended", amplification, true, kMaxModelsPerLoad, 1, 3, 1, "node \"",
         "budget of " + std::to_string(kMaxModelsPerLoad) + " models is spent", 1},
        // Every polygon still gives its 510 triangles; those past the mesh's ear-clipping budget as fans.
        {"ear-clipping worst case, default", rings, false, 0, 0, 0, 0, "geometry \"rings\"",
         "polygons only: read by the extended import", 1},
        {"ear-clipping worst case, extended", rings, true, 1, 1, 512, 600 * 510, "polygons of polygons of geometry",
         "cut as fans", 1},
        {"many empty geometries, default", empty, false, 0, 0, 0, 0, "geometry \"empty",
         "first triangles element counts no triangles", 50000},
        {"many empty geometries, extended", empty, true, 0, 0, 0, 0, "geometry \"empty",
         "none of its triangles, polylist, polygons, trifans or tristrips counts anything", 50000},
        {"deep chain with siblings, default", chain, false, 1000, 1, 3, 1, "", "", 0},
        {"deep chain with siblings, extended", chain, true, 1000, 1, 3, 1, "", "", 0},
        // The walk follows 16 references deep, whatever the search for geometry beyond it saw.
        {"reference chain, default", references, false, 0, 0, 0, 0, "node \"Holder\"",
         "instance_node, which is not followed", 1},
        {"reference chain, extended", references, true, 17, 0, 0, 0, "instance_node \"#r16\"", "references deep", 1},
        // The skinned triangle is made either way: without influences when an offset is out of range, and the
        // claim of two billion influences for one vertex ends with the list.
        {"skin joint offset, extended", jointOffset, true, 1, 1, 3, 1, "vertex_weights", "input offset outside 0 to 63",
         1},
        {"skin influence count, extended", influences, true, 1, 1, 3, 1, "", "", 0},
        // Joints that name no node: the first sixteen by name, the others in one entry.
        {"skin unknown joints named, extended", unknownJoints, true, 1, 1, 3, 1, "controller", "names no node", 16},
        {"skin unknown joints counted, extended", unknownJoints, true, 1, 1, 3, 1, "controller",
         "99984 more joints name no node", 1},
        // One full mesh per binding until the vertex budget is spent; the nodes past it keep their models.
        {"many material bindings, default", bindings, false, 40, fullMeshes, kMaxVerticesPerLoad, fullMeshes * 65534,
         "geometry \"strip\" of node", vertexBudget, 40 - fullMeshes},
        {"many material bindings, extended", bindings, true, 40, fullMeshes, kMaxVerticesPerLoad, fullMeshes * 65534,
         "geometry \"strip\" of node", vertexBudget, 40 - fullMeshes},
        // Every triangle keeps its own material, each reported once for its missing image.
        {"many materials, default", materials, false, 1, 1, 3, 2000, "texture \"missing_", "missing file", 2000},
        {"many materials, extended", materials, true, 1, 1, 3, 2000, "texture \"missing_", "missing file", 2000},
        // The first image of the id with a file is the engine's reading's; the extended one takes the first of the
        // id, which names no file.
        {"many materials of one image id, default", oneImageId, false, 1, 1, 3, 2000, "texture \"missing_shared.png\"",
         "missing file", 2000},
        {"many materials of one image id, extended", oneImageId, true, 1, 1, 3, 2000, "", "", 0},
    };
}

// The document of a case is named for its kind ("deep chain with siblings, default": deep-chain-with-siblings.dae),
// so the reader comparison can name the kinds the COLLADA DOM reads otherwise.
std::string FixtureName(const std::string& caseName)
{
    std::string name = caseName.substr(0, caseName.find(','));
    std::replace(name.begin(), name.end(), ' ', '-');
    return name + ".dae";
}

TEST(ImportBounds, HostileDocumentsEndInABoundedOutcomeAndTheEngineLoadsOn)
{
    EnsureGlWindow();
    for (const BOUND_CASE& c : BoundCases())
    {
        SCOPED_TRACE(c.name);
        const std::string path = WriteFixture(FixtureName(c.name), c.document());
        {
            IMPORT_MODE mode(c.extended);
            SCENE scene;
            MODEL3D* root = scene.AddModel(&scene.models);
            ASSERT_TRUE(LoadModelFileFrom(root, path)) << c.name;
            BUILT built;
            Count(root, &built);
            EXPECT_EQ(built.models, c.models);
            EXPECT_EQ(static_cast<long long>(built.meshes.size()), c.meshes);
            EXPECT_EQ(built.vertices, c.vertices);
            EXPECT_EQ(built.triangles, c.triangles);
            if (c.reportCount > 0)
            {
                EXPECT_EQ(Entries(c.reportWhat, c.reportReason), c.reportCount) << ReportText();
            }
        }
        ExpectReadyForTheNextLoad();
    }
}

TEST(ImportBounds, InstancesOfOneGeometryAndBindingShareOneMeshAndEachDrawsWithItsOwnModes)
{
    EnsureRenderEngine();
    const std::string bind = "<bind_material><technique_common><instance_material symbol=\"m\" target=\"#red\"/>"
                             "</technique_common></bind_material>";
    const std::string other = "<bind_material><technique_common><instance_material symbol=\"m\" target=\"#blue\"/>"
                              "</technique_common></bind_material>";
    const std::string materials = "<material id=\"red\"><instance_effect url=\"#fx\"/></material>"
                                  "<material id=\"blue\"><instance_effect url=\"#fx\"/></material>";
    const std::string effect = "<effect id=\"fx\"><profile_COMMON><technique sid=\"c\"><phong><diffuse><color>1 1 1 1"
                               "</color></diffuse></phong></technique></profile_COMMON></effect>";
    const std::string path = WriteFixture(
        "shared.dae",
        hostile::Document(hostile::TriangleGeometry("tri"),
                          hostile::GeometryNode("a", "tri", bind) + hostile::GeometryNode("b", "tri", bind) +
                              hostile::GeometryNode("c", "tri", other) + hostile::GeometryNode("d", "tri", other),
                          "", materials, effect));
    for (bool extended : {false, true})
    {
        SCOPED_TRACE(extended ? "extended" : "default");
        IMPORT_MODE mode(extended);
        SCENE scene;
        PlaceCamera(scene.AddCamera(), 0.0f, 10.0f);
        g_ActiveCamera = scene.activeCamera;
        g_CurrentProgram = nullptr;
        SetIdentity(g_ModelMatrixStack->top);
        MODEL3D* root = scene.AddModel(&scene.models);
        ASSERT_TRUE(LoadModelFileFrom(root, path));
        MODEL3D* a = ChildAt(root, 0);
        MODEL3D* b = ChildAt(root, 1);
        MODEL3D* c = ChildAt(root, 2);
        MODEL3D* d = ChildAt(root, 3);
        ASSERT_TRUE(a && b && c && d && a->mesh && c->mesh);
        // d's binding is not the first one the geometry was made with: it finds c's among the others.
        EXPECT_EQ(a->mesh, b->mesh);
        EXPECT_NE(a->mesh, c->mesh);
        EXPECT_EQ(c->mesh, d->mesh);
        EXPECT_EQ(a->mesh->owners, 2);
        EXPECT_EQ(c->mesh->owners, 2);

        // Two models drawing the shared part with different depth modes: each draw takes its own item's.
        root->depthMode = kUseOwnMode;
        a->depthMode = 1; // test only, no writes
        b->depthMode = 3;
        Submit(root, &scene.renderQueue, 1.0f, kUseOwnMode, kUseOwnMode, kUseOwnMode);
        std::vector<RENDER_ITEM> items = scene.renderQueue.opaqueItems;
        ASSERT_EQ(items.size(), 4u);
        for (const RENDER_ITEM& item : items)
        {
            if (item.mesh != a->mesh)
            {
                continue;
            }
            DrawItem(&item);
            EXPECT_EQ((g_RenderState.depthFlags & 2) != 0, item.drawProperties.depthMode == 3);
        }
        ClearQueue(&scene.renderQueue);

        // Removing one holder leaves the mesh to the other; the scene frees it with the last.
        MODEL3D* detached = a;
        root->firstChild = NextInList(a);
        --root->childCount;
        detached->next = nullptr;
        delete detached;
        EXPECT_EQ(b->mesh->owners, 1);
        EXPECT_EQ(b->mesh->vertices.count, 3);
        g_ActiveCamera = g_DefaultCamera;
    }
}

TEST(ImportBounds, PathsThatAreNotRegularFilesAreRefusedWithTheirReason)
{
    EnsureGlWindow();
    const std::string directory = FixtureDirectory() + "a-directory.dae";
    mkdir(directory.c_str(), 0700);
    const std::string fifo = FixtureDirectory() + "a-fifo.dae";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct
    {
        std::string path;
        const char* reason;
    } cases[] = {{directory, "a directory"}, {fifo, "a fifo"}, {"/dev/zero", "a device"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        for (bool extended : {false, true})
        {
            IMPORT_MODE mode(extended);
            SCENE scene;
            MODEL3D* root = scene.AddModel(&scene.models);
            EXPECT_FALSE(LoadModelFileFrom(root, c.path));
            EXPECT_EQ(g_ImportContext.lastFailure, kImportUnreadable);
            EXPECT_NE(g_ImportContext.failureDetail.find(c.reason), std::string::npos) << g_ImportContext.failureDetail;
            EXPECT_EQ(root->childCount, 0);
            EXPECT_FALSE(LoadLightsFileFrom(&scene, c.path));
            EXPECT_EQ(scene.models.count, 1);
        }
        ExpectReadyForTheNextLoad();
    }
}

} // namespace
