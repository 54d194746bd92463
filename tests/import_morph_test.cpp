// Morph controllers of the extended import: the node draws the morph's base geometry, its positions moved by
// the targets at the weights the controller lists (NORMALIZED: toward each target; RELATIVE: by each target as an
// offset). A target whose positions do not match the base's one for one is reported and left out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/document.h"
#include "import/import_report.h"
#include "scene/scene.h"
#include "tests/gl_test_support.h"
#include "tests/import_test_support.h"

namespace
{

// A triangle geometry of the given positions (one index per corner).
std::string Triangle(const std::string& id, const std::string& positions, int count = 9)
{
    return "<geometry id=\"" + id + "\"><mesh><source id=\"" + id + "-positions\"><float_array id=\"" + id +
           "-array\" count=\"" + std::to_string(count) + "\">" + positions + "</float_array></source><vertices id=\"" +
           id + "-vertices\"><input semantic=\"POSITION\" source=\"#" + id +
           "-positions\"/></vertices><triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#" + id +
           "-vertices\" offset=\"0\"/><p>0 1 2</p></triangles></mesh></geometry>";
}

std::string MorphDocument(const std::string& morphAttributes, const std::string& targets, const std::string& weights)
{
    const std::string geometries = Triangle("base", "0 0 0  1 0 0  0 1 0") + Triangle("t1", "0 0 0  3 0 0  0 1 0") +
                                   Triangle("t2", "0 0 0  1 0 0  0 5 0") +
                                   Triangle("odd", "0 0 0  1 0 0  0 1 0  9 9 9", 12);
    const std::string controller =
        "<library_controllers><controller id=\"m\"><morph " + morphAttributes +
        "><source id=\"m-targets\"><IDREF_array id=\"m-targets-array\">" + targets +
        "</IDREF_array></source><source id=\"m-weights\"><float_array id=\"m-weights-array\">" + weights +
        "</float_array></source><targets><input semantic=\"MORPH_TARGET\" source=\"#m-targets\"/>"
        "<input semantic=\"MORPH_WEIGHT\" source=\"#m-weights\"/></targets></morph></controller>"
        "</library_controllers>";
    return ColladaDocument("Y_UP", controller + RequiredLibraries(geometries, "<visual_scene id=\"vs\"><node "
                                                                              "name=\"M\"><instance_controller "
                                                                              "url=\"#m\"/></node></visual_scene>"));
}

bool Reported(const std::string& what, const std::string& reason)
{
    for (const IMPORT_SKIP& skip : g_ImportReport.skipped)
    {
        if (skip.what.find(what) != std::string::npos && skip.reason.find(reason) != std::string::npos)
        {
            return true;
        }
    }
    return false;
}

} // namespace

TEST(ImportMorph, BaseGeometryIsDrawnWithTheTargetsAtTheirWeights)
{
    struct CASE
    {
        const char* name;
        std::string attributes, targets, weights;
        float corner1x, corner2y;   // the triangle's second and third corners move along x and y only
        const char* reportedTarget; // empty: none reported
    };
    const CASE cases[] = {
        {"normalized", "source=\"#base\" method=\"NORMALIZED\"", "t1 t2", "0.5 0.25", 1.0f + 0.5f * 2.0f,
         1.0f + 0.25f * 4.0f, ""},
        {"normalized by default", "source=\"#base\"", "t1 t2", "0.5 0.25", 2.0f, 2.0f, ""},
        // Each target's corners all count as offsets: 1 + 0.5 * 3 + 0.25 * 1 and 1 + 0.5 * 1 + 0.25 * 5.
        {"relative: targets are offsets", "source=\"#base\" method=\"RELATIVE\"", "t1 t2", "0.5 0.25", 2.75f, 2.75f,
         ""},
        {"fewer weights than targets", "source=\"#base\"", "t1 t2", "0.5", 2.0f, 1.0f, ""},
        {"a target of another size", "source=\"#base\"", "odd t2", "1 0.25", 1.0f, 2.0f, "geometry \"odd\""},
        {"weights of zero", "source=\"#base\"", "odd t1", "0 0", 1.0f, 1.0f, ""},
    };
    EnsureGlWindow();
    IMPORT_MODE mode(true);
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        SCENE scene;
        MODEL3D* root = scene.AddModel(&scene.models);
        ASSERT_TRUE(
            LoadModelFileFrom(root, WriteFixture("morph.dae", MorphDocument(c.attributes, c.targets, c.weights))));
        const MODEL3D* model = ChildAt(root, 0);
        ASSERT_NE(model, nullptr);
        ASSERT_NE(model->mesh, nullptr);
        EXPECT_FALSE(model->mesh->skinned);
        ASSERT_EQ(model->mesh->vertices.count, 3);
        ASSERT_EQ(model->mesh->parts.count, 1);
        EXPECT_EQ(model->mesh->parts.first->indices.count, 3);
        const VERTEX* v = model->mesh->vertices.Vertices();
        EXPECT_FLOAT_EQ(v[0].position[0], 0.0f);
        EXPECT_FLOAT_EQ(v[0].position[1], 0.0f);
        EXPECT_FLOAT_EQ(v[1].position[0], c.corner1x);
        EXPECT_FLOAT_EQ(v[1].position[1], 0.0f);
        EXPECT_FLOAT_EQ(v[2].position[0], 0.0f);
        EXPECT_FLOAT_EQ(v[2].position[1], c.corner2y);
        EXPECT_EQ(Reported("morph target", "do not match"), *c.reportedTarget != '\0');
        if (*c.reportedTarget)
        {
            EXPECT_TRUE(Reported(c.reportedTarget, "do not match"));
        }
    }

    // A morph whose source names no geometry makes no mesh, and says so.
    SCENE scene;
    MODEL3D* root = scene.AddModel(&scene.models);
    ASSERT_TRUE(LoadModelFileFrom(root, WriteFixture("morph.dae", MorphDocument("source=\"#nothing\"", "t1", "1"))));
    ASSERT_NE(ChildAt(root, 0), nullptr);
    EXPECT_EQ(ChildAt(root, 0)->mesh, nullptr);
    EXPECT_TRUE(Reported("morph controller #m", "names no geometry"));
}
