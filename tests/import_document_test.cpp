// Document checks and the node walk of the scene import: which documents are refused, which nodes become models
// (the breadth-first first-geometry rule, JOINT and grouping nodes, controllers), how the tree is linked and
// named, the upload of the imported arrays, and the id search used by the skin import.
#include <gtest/gtest.h>

#include <unistd.h>

#include "import/document.h"
#include "import/element.h"
#include "import/import_context.h"
#include "scene/scene.h"
#include "tests/gl_test_support.h"
#include "tests/import_test_support.h"

namespace
{

std::string SceneWithNodes(const std::string& nodes, const std::string& upAxis = "Y_UP")
{
    return ColladaDocument(
        upAxis, RequiredLibraries(StandardGeometries(), "<visual_scene id=\"vs\">" + nodes + "</visual_scene>"));
}

const char* kOneNode = R"(<node name="n"><instance_geometry url="#tri"/></node>)";

TEST(ImportDocument, RefusedDocumentsCreateNothing)
{
    EnsureGlWindow();
    struct CASE
    {
        const char* what;
        std::string text;
    };
    std::string node = kOneNode;
    std::string scene = "<visual_scene id=\"vs\">" + node + "</visual_scene>";
    std::string geometries = "<library_geometries>" + StandardGeometries() + "</library_geometries>";
    std::string scenes = "<library_visual_scenes>" + scene + "</library_visual_scenes>";
    const CASE cases[] = {
        {"X_UP", ColladaDocument("X_UP", RequiredLibraries(StandardGeometries(), scene))},
        {"no up_axis", ColladaDocument("", RequiredLibraries(StandardGeometries(), scene))},
        {"no asset",
         "<?xml version=\"1.0\"?><COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">" +
             RequiredLibraries(StandardGeometries(), scene) + "</COLLADA>"},
        {"no library_materials", ColladaDocument("Y_UP", geometries + scenes + "<library_effects/>")},
        {"no library_effects", ColladaDocument("Y_UP", geometries + scenes + "<library_materials/>")},
        {"no library_geometries", ColladaDocument("Y_UP", scenes + "<library_effects/><library_materials/>")},
        {"no library_visual_scenes", ColladaDocument("Y_UP", geometries + "<library_effects/><library_materials/>")},
        {"no visual_scene", ColladaDocument("Y_UP", RequiredLibraries(StandardGeometries(), ""))},
        {"not COLLADA", "this is not a document"},
    };
    for (const CASE& c : cases)
    {
        std::string path = WriteFixture("refused.dae", c.text);
        SCENE scene;
        MODEL3D* root = scene.AddModel(&scene.models);
        EXPECT_FALSE(LoadModelFileFrom(root, path)) << c.what;
        EXPECT_EQ(root->childCount, 0) << c.what;
        EXPECT_EQ(root->firstChild, nullptr) << c.what;
        EXPECT_FALSE(LoadLightsFileFrom(&scene, path)) << c.what;
        // Not even the "Map root" model is created.
        EXPECT_EQ(scene.models.count, 1) << c.what;
        EXPECT_EQ(g_ImportContext.matrixStack, nullptr) << c.what;
    }
    SCENE other;
    EXPECT_FALSE(LoadModelFileFrom(other.AddModel(&other.models), FixtureDirectory() + "missing.dae"));
}

TEST(ImportDocument, OpenRecordsLibrariesUpAxisAndDirectory)
{
    std::string path =
        WriteFixture("sub/dir/open.dae", ColladaDocument("Z_UP", "<library_cameras/><library_lights/>" +
                                                                     RequiredLibraries(StandardGeometries(), "") +
                                                                     "<library_animations/>"));
    g_ImportContext.jointNameArray = reinterpret_cast<ELEMENT>(&g_ImportContext);
    ASSERT_TRUE(OpenDocument(path));
    const IMPORT_CONTEXT& c = g_ImportContext;
    EXPECT_TRUE(c.upAxisZ);
    EXPECT_EQ(c.baseDirectory, FixtureDirectory() + "sub/dir/");
    EXPECT_TRUE(ElementIs(c.libraryGeometries, "library_geometries"));
    EXPECT_TRUE(ElementIs(c.libraryVisualScenes, "library_visual_scenes"));
    EXPECT_TRUE(ElementIs(c.libraryEffects, "library_effects"));
    EXPECT_TRUE(ElementIs(c.libraryMaterials, "library_materials"));
    EXPECT_TRUE(ElementIs(c.libraryCameras, "library_cameras"));
    EXPECT_TRUE(ElementIs(c.libraryLights, "library_lights"));
    EXPECT_TRUE(ElementIs(c.libraryAnimations, "library_animations"));
    EXPECT_EQ(c.libraryImages, nullptr);
    EXPECT_EQ(c.libraryControllers, nullptr);
    EXPECT_EQ(c.jointNameArray, nullptr);
    EXPECT_TRUE(ElementIs(c.root, "COLLADA"));

    // A Y-up document turns the flag back; a path without separator has the current directory as its base.
    WriteFixture("plain.dae", ColladaDocument("Y_UP", RequiredLibraries("", "")));
    ASSERT_EQ(chdir(FixtureDirectory().c_str()), 0);
    ASSERT_TRUE(OpenDocument("plain.dae"));
    EXPECT_FALSE(g_ImportContext.upAxisZ);
    EXPECT_EQ(g_ImportContext.baseDirectory, "./");
    ASSERT_EQ(chdir(TARN_SOURCE_DIR), 0);
}

// The up_axis text is compared without the white space around it (pretty-printers put it on a line of its own),
// and case-sensitively: a text that is none of the three keeps the axis of the document opened before.
TEST(ImportDocument, UpAxisTextIsTrimmedAndAnyOtherTextKeepsThePreviousAxis)
{
    struct CASE
    {
        const char* before; // the up axis of the document opened first
        const char* text;
        bool upAxisZ;
        bool known; // the trimmed text is one of the three (the fixture is named for the readers' comparison)
    };
    const CASE cases[] = {
        {"Z_UP", "W_UP", true, false},       {"Y_UP", "W_UP", false, false},
        {"Z_UP", "y_up", true, false},       {"Y_UP", "z_up", false, false},
        {"Z_UP", " y_up ", true, false},     {"Z_UP", " Y_UP", false, true},
        {"Y_UP", "Z_UP ", true, true},       {"Y_UP", "\n      Z_UP\n    ", true, true},
        {"Z_UP", "\tY_UP\r\n", false, true},
    };
    for (const CASE& c : cases)
    {
        ASSERT_TRUE(OpenDocument(WriteFixture("before.dae", ColladaDocument(c.before, RequiredLibraries("", "")))));
        const std::string name = c.known ? "padded-axis.dae" : "unknown-axis.dae";
        EXPECT_TRUE(OpenDocument(WriteFixture(name, ColladaDocument(c.text, RequiredLibraries("", "")))))
            << c.before << " then '" << c.text << "'";
        EXPECT_EQ(g_ImportContext.upAxisZ, c.upAxisZ) << c.before << " then '" << c.text << "'";
    }
    // A padded X_UP is still refused by the default import.
    EXPECT_FALSE(
        OpenDocument(WriteFixture("padded-axis.dae", ColladaDocument("\n X_UP \n", RequiredLibraries("", "")))));
    EXPECT_EQ(g_ImportContext.lastFailure, kImportXUp);
}

// Every kind of top-level node the walk distinguishes, with the models it must produce.
const char* kWalkNodes = R"(
<node name="plain"><instance_geometry url="#tri"/></node>
<node name="lightOnly"><instance_light url="#nothing"/></node>
<node name="emptyGroup"><node name="inner"/></node>
<node name="group"><translate>1 2 3</translate>
  <node name="g1"><instance_geometry url="#tri"/></node>
  <node name="g2"><node name="g2a"><instance_geometry url="#quad"/></node></node>
</node>
<node name="polyFirst"><instance_geometry url="#poly"/><node name="deeper"><instance_geometry url="#tri"/></node></node>
<node name="polyShallower">
  <node name="a"><instance_geometry url="#poly"/></node>
  <node name="b"><node name="c"><instance_geometry url="#tri"/></node></node>
</node>
<node name="joint" type="JOINT"><translate>4 5 6</translate><instance_geometry url="#tri"/>
  <node name="under"><instance_geometry url="#tri"/></node></node>
<node name="two"><instance_geometry url="#tri"/><instance_geometry url="#quad"/></node>
<node name="controller"><instance_controller url="#skin"/></node>
<node name="controllerAndGeometry"><instance_controller url="#skin"/>
  <node name="inner"><instance_geometry url="#quad"/></node></node>
<node name="zeroCount"><instance_geometry url="#zero"/></node>
<node name="dangling"><instance_geometry url="#nothing"/></node>
<node name="viaInstanceNode"><instance_node url="#plainId"/></node>
<node><instance_geometry url="#tri"/></node>
)";

TEST(ImportDocument, WalkCreatesModelsForQualifyingNodes)
{
    EnsureGlWindow();
    SCENE scene;
    MODEL3D* root = scene.AddModel(&scene.models);
    ASSERT_TRUE(LoadModelFileFrom(root, WriteFixture("walk.dae", SceneWithNodes(kWalkNodes))));
    EXPECT_EQ(ModelTreeShape(root), "plain,group(g1,g2(g2a)),joint,two,controller,controllerAndGeometry(inner),");
    EXPECT_EQ(root->childCount, 7);
    EXPECT_EQ(g_ImportContext.matrixStack, nullptr);
    EXPECT_TRUE(ElementIs(g_ImportContext.visualScene, "visual_scene"));

    MODEL3D* plain = ChildAt(root, 0);
    ASSERT_NE(plain->mesh, nullptr);
    EXPECT_FALSE(plain->mesh->skinned);
    EXPECT_EQ(plain->mesh->vertices.count, 3);
    EXPECT_EQ(plain->scene, &scene);

    // A grouping node carries its transform but no mesh; g2 groups only a deeper node.
    MODEL3D* group = ChildAt(root, 1);
    EXPECT_EQ(group->mesh, nullptr);
    EXPECT_EQ(group->nodeMatrix[12], 1.0f);
    EXPECT_EQ(group->nodeMatrix[13], 2.0f);
    EXPECT_EQ(group->nodeMatrix[14], 3.0f);
    EXPECT_EQ(group->childCount, 2);
    EXPECT_EQ(ChildAt(group, 0)->scene, &scene);
    EXPECT_EQ(ChildAt(group, 1)->mesh, nullptr);
    ASSERT_NE(ChildAt(ChildAt(group, 1), 0)->mesh, nullptr);
    EXPECT_EQ(ChildAt(ChildAt(group, 1), 0)->mesh->vertices.count, 4);

    // A JOINT node stays empty and untransformed, and nothing below it is imported.
    MODEL3D* joint = ChildAt(root, 2);
    EXPECT_EQ(joint->mesh, nullptr);
    EXPECT_EQ(joint->childCount, 0);
    MATRIX4 identity;
    SetIdentity(&identity);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(joint->nodeMatrix[i], identity[i]) << i;
    }

    // Of two instance_geometry children only the first is imported.
    MODEL3D* two = ChildAt(root, 3);
    ASSERT_NE(two->mesh, nullptr);
    EXPECT_EQ(two->mesh->vertices.count, 3);
    EXPECT_EQ(two->mesh->parts.count, 1);

    // An instance_geometry deeper down makes a node with its own controller a geometry node.
    MODEL3D* mixed = ChildAt(root, 5);
    EXPECT_EQ(mixed->mesh, nullptr);
    EXPECT_EQ(mixed->childCount, 1);

    // A node without a name attribute is named with the empty text.
    ASSERT_NE(ChildAt(root, 6)->name, nullptr);
    EXPECT_STREQ(ChildAt(root, 6)->name, "");
}

TEST(ImportDocument, LoadingTwiceBuildsIndependentTrees)
{
    EnsureGlWindow();
    SCENE scene;
    MODEL3D* first = scene.AddModel(&scene.models);
    MODEL3D* second = scene.AddModel(&scene.models);
    std::string path = WriteFixture("twice.dae", SceneWithNodes(kWalkNodes));
    ASSERT_TRUE(LoadModelFileFrom(first, path));
    ASSERT_TRUE(LoadModelFileFrom(second, path));
    EXPECT_EQ(ModelTreeShape(first), ModelTreeShape(second));
    EXPECT_NE(ChildAt(first, 0)->mesh, ChildAt(second, 0)->mesh);
    EXPECT_NE(ChildAt(first, 0)->mesh->vertices.glSlot, ChildAt(second, 0)->mesh->vertices.glSlot);
}

TEST(ImportDocument, LightsFileGoesBelowMapRoot)
{
    EnsureGlWindow();
    SCENE scene;
    scene.AddModel(&scene.models);
    ASSERT_TRUE(LoadLightsFileFrom(&scene, WriteFixture("map.dae", SceneWithNodes(kOneNode))));
    ASSERT_EQ(scene.models.count, 2);
    MODEL3D* mapRoot = NextInList(scene.models.first);
    EXPECT_STREQ(mapRoot->name, "Map root");
    EXPECT_EQ(mapRoot->scene, &scene);
    EXPECT_EQ(ModelTreeShape(mapRoot), "n");
}

TEST(ImportDocument, UploadSendsEveryNonEmptyArrayOnce)
{
    EnsureGlWindow();
    // One mesh with a counted and an empty triangles element, below a grouping node with a second mesh.
    std::string geometry = R"(
<geometry id="parts"><mesh>
  <source id="parts-positions"><float_array id="pa" count="12">0 0 0 1 0 0 1 1 0 0 1 0</float_array></source>
  <vertices id="pv"><input semantic="POSITION" source="#parts-positions"/></vertices>
  <triangles count="2"><input semantic="VERTEX" source="#pv" offset="0"/><p>0 1 2 0 2 3</p></triangles>
  <triangles count="0"><input semantic="VERTEX" source="#pv" offset="0"/></triangles>
</mesh></geometry>)";
    std::string nodes = R"(<node name="top"><instance_geometry url="#parts"/>
        <node name="child"><instance_geometry url="#tri"/></node></node>)";
    std::string text = ColladaDocument(
        "Y_UP", RequiredLibraries(StandardGeometries() + geometry, "<visual_scene>" + nodes + "</visual_scene>"));
    SCENE scene;
    MODEL3D* root = scene.AddModel(&scene.models);
    GlCallRecorder recorder;
    ASSERT_TRUE(LoadModelFileFrom(root, WriteFixture("upload.dae", text)));
    MESH* top = ChildAt(root, 0)->mesh;
    ASSERT_EQ(top->parts.count, 2);
    EXPECT_EQ(top->parts.first->indices.count, 6);
    EXPECT_EQ(top->parts.first->next->indices.count, 0);
    // Two vertex arrays and two non-empty index lists: the empty list is not uploaded.
    EXPECT_EQ(recorder.Count("glBufferSubData"), 4);

    recorder.Clear();
    UploadMeshes(root);
    EXPECT_EQ(recorder.Count("glBufferSubData"), 4);
    // Two vertex and two index buffers alternate, so every upload binds.
    EXPECT_EQ(recorder.Count("glBindBuffer"), 4);
}

TEST(ImportDocument, FindElementByIdTestsDescendantsFirstInDocumentOrder)
{
    std::string nodes = R"(
<node id="self"><node id="other"/></node>
<node id="same" name="outer"><node id="same" name="inner"/></node>
<node id="a"><node id="t" name="first"/></node>
<node id="t" name="second"/>)";
    ASSERT_TRUE(OpenDocument(WriteFixture("ids.dae", SceneWithNodes(nodes))));
    ELEMENT scene = DescendantElement(g_ImportContext.root, "visual_scene");
    EXPECT_EQ(ElementAttribute(FindElementById(scene, "same"), "name"), "inner");
    EXPECT_EQ(ElementAttribute(FindElementById(scene, "t"), "name"), "first");
    EXPECT_EQ(FindElementById(scene, "missing"), nullptr);
    // The element itself is never tested.
    ELEMENT self = ChildElements(scene)[0];
    EXPECT_EQ(FindElementById(self, "self"), nullptr);
    EXPECT_EQ(ElementAttribute(FindElementById(self, "other"), "id"), "other");
    // The search covers the whole document below the element, libraries included.
    EXPECT_TRUE(ElementIs(FindElementById(g_ImportContext.root, "tri"), "geometry"));
}

} // namespace
