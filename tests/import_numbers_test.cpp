// How the import reads the numbers of a document: straight from its text, where a malformed number ends the list
// it stands in (the fields it and the numbers after it were meant for keep their values), and index lists take
// only whole unsigned 16-bit integers; the extended import also reads a decimal comma in a list that writes no
// decimal point. Each document is named for the rule it shows (bad-float-N.dae, bad-index-N.dae): these are the
// documents on which the COLLADA DOM, which stores numbers in typed form and writes them out anew, reads
// otherwise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/document.h"
#include "scene/scene.h"
#include "tests/gl_test_support.h"
#include "tests/import_test_support.h"

namespace
{

MESH* LoadMesh(SCENE& scene, const std::string& name, const std::string& positions, const std::string& indices,
               int triangles)
{
    EnsureGlWindow();
    const std::string geometry =
        "<geometry id=\"g\"><mesh><source id=\"g-positions\"><float_array id=\"ga\" count=\"9\">" + positions +
        "</float_array></source><vertices id=\"v\"><input semantic=\"POSITION\" source=\"#g-positions\"/></vertices>"
        "<triangles count=\"" +
        std::to_string(triangles) + "\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>" + indices +
        "</p></triangles></mesh></geometry>";
    const std::string text = ColladaDocument(
        "Y_UP", RequiredLibraries(geometry, "<visual_scene><node name=\"n\"><instance_geometry url=\"#g\"/></node>"
                                            "</visual_scene>"));
    MODEL3D* root = scene.AddModel(&scene.models);
    EXPECT_TRUE(LoadModelFileFrom(root, WriteFixture(name, text)));
    return root->firstChild ? root->firstChild->mesh : nullptr;
}

TEST(ImportNumbers, AMalformedFloatEndsItsListWhereItStands)
{
    struct CASE
    {
        const char* positions;
        std::vector<float> xyz; // the nine coordinates of the three vertices
        bool extended = false;  // read by the extended import, which takes decimal commas where no point is written
    };
    const CASE cases[] = {
        {"1 2 3 4 5 6 7 8 9", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"1 2 3 4 1.5x 6 7 8 9", {1, 2, 3, 4, 0, 0, 0, 0, 0}},
        {"1 2 3 4 oops 6 7 8 9", {1, 2, 3, 4, 0, 0, 0, 0, 0}},
        {"1 2 3 0x10 5 6 7 8 9", {1, 2, 3, 0, 0, 0, 0, 0, 0}},
        {"1 2 3 4 5 2..5 7 8 9", {1, 2, 3, 4, 5, 0, 0, 0, 0}},
        {"+1 -2 3e1 .5 -.5e-1 6 7 8 1e", {1, -2, 30, 0.5f, -0.05f, 6, 7, 8, 0}},
        {"1 2 3 4 1,5 6 7 8 9", {1, 2, 3, 4, 0, 0, 0, 0, 0}},
        {"1 2 3 4 1,5 -6,25 +7,0 8 9", {1, 2, 3, 4, 1.5f, -6.25f, 7, 8, 9}, true},
        {"1 2 3 4 1,5 6 7 8 9.5", {1, 2, 3, 4, 0, 0, 0, 0, 0}, true},
        {"1 2 3 4 1,5,5 6 7 8 9", {1, 2, 3, 4, 0, 0, 0, 0, 0}, true},
        {"1 2 3 4 ,5 6 7 8 9", {1, 2, 3, 4, 0, 0, 0, 0, 0}, true},
        {"1 2 3 4 1, 6 7 8 9", {1, 2, 3, 4, 0, 0, 0, 0, 0}, true},
    };
    int n = 0;
    for (const CASE& c : cases)
    {
        IMPORT_MODE mode(c.extended);
        SCENE scene;
        MESH* mesh = LoadMesh(scene, "bad-float-" + std::to_string(n++) + ".dae", c.positions, "0 1 2", 1);
        ASSERT_NE(mesh, nullptr) << c.positions;
        ASSERT_EQ(mesh->vertices.count, 3) << c.positions;
        for (int i = 0; i < 9; ++i)
        {
            EXPECT_EQ(mesh->vertices.Vertices()[i / 3].position[i % 3], c.xyz[size_t(i)])
                << c.positions << ", coordinate " << i;
        }
    }
}

TEST(ImportNumbers, AnIndexListEndsAtTheFirstNumberThatIsNoUnsigned16BitInteger)
{
    struct CASE
    {
        const char* indices;
        std::vector<uint16_t> kept;
    };
    const CASE cases[] = {
        {"0 1 2 2 1 0", {0, 1, 2, 2, 1, 0}}, {"0 1 2 2 4.5 0", {0, 1, 2}},          {"0 1 2 -1 1 0", {0, 1, 2}},
        {"0 1 2 70000 1 0", {0, 1, 2}},      {"0 1 2 +2 1 0", {0, 1, 2}},           {"0 1 2 2x 1 0", {0, 1, 2}},
        {"0 1 2 2 1 0.0", {0, 1, 2}},        {"0 1 5 1 2 0 oops 2 1 0", {1, 2, 0}}, // a vertex the mesh lacks drops
                                                                                    // only its triangle
    };
    int n = 0;
    for (const CASE& c : cases)
    {
        SCENE scene;
        MESH* mesh = LoadMesh(scene, "bad-index-" + std::to_string(n++) + ".dae", "0 0 0 1 0 0 0 1 0", c.indices, 2);
        ASSERT_NE(mesh, nullptr) << c.indices;
        const INDEXBUFFER& indices = mesh->parts.first->indices;
        ASSERT_EQ(indices.count, int(c.kept.size())) << c.indices;
        for (size_t i = 0; i < c.kept.size(); ++i)
        {
            EXPECT_EQ(indices.Indices()[i], c.kept[i]) << c.indices << ", index " << i;
        }
    }
}

} // namespace
