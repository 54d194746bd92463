// A generated document far beyond what the demo loads: thousands of nodes, a chain 100 nodes deep, a mesh of
// 65,536 vertices, indices out of range, counts far larger than their lists, and sources without numbers. It
// must load without crash or out-of-bounds access (the sanitizer build runs it too) and keep what is valid.
#include <gtest/gtest.h>

#include <string>

#include "import/document.h"
#include "import/import_context.h"
#include "math/matrix_stack.h"
#include "render/render_pass.h"
#include "scene/scene.h"
#include "scene/scene_globals.h"
#include "tests/gl_test_support.h"
#include "tests/import_test_support.h"
#include "tests/render_fixtures.h"

namespace
{

constexpr int kFlatNodes = 3000;
constexpr int kChainDepth = 100;
constexpr int kBigVertices = 65536;

std::string BigGeometry()
{
    std::string positions;
    positions.reserve(kBigVertices * 12);
    for (int i = 0; i < kBigVertices; ++i)
    {
        positions += std::to_string(i % 256) + " " + std::to_string(i / 256) + " 0 ";
    }
    // Valid triangles up to the last vertex, 1000 more, then one naming 65536 (no 16-bit index: the list ends
    // there), and after it numbers beyond 16 bits, negative ones and a token that is not a number; the count
    // claims far more triangles than the list holds.
    std::string indices = "0 1 2 65533 65534 65535 ";
    for (int i = 0; i < 1000; ++i)
    {
        indices += std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + 256) + " ";
    }
    indices += "65535 0 65536 1 2 70000 3 -4 5 oops 1 2 3";
    return "<geometry id=\"big\"><mesh><source id=\"big-positions\"><float_array id=\"bp\" count=\"" +
           std::to_string(kBigVertices * 3) + "\">" + positions +
           "</float_array></source>"
           "<source id=\"big-normals\"><float_array id=\"bn\" count=\"99999999999999\">0 0 1</float_array></source>"
           "<source id=\"big-UV0\"/>"
           "<vertices id=\"bv\"><input semantic=\"POSITION\" source=\"#big-positions\"/></vertices>"
           "<triangles count=\"4294967295\"><input semantic=\"VERTEX\" source=\"#bv\" offset=\"0\"/><p>" +
           indices + "</p></triangles></mesh></geometry>";
}

std::string HugeCountGeometry()
{
    return "<geometry id=\"huge\"><mesh><source id=\"huge-positions\"><float_array id=\"hp\" "
           "count=\"18446744073709551615\">1 2 3 4 5 6 7 8 9</float_array></source>"
           "<vertices id=\"hv\"><input semantic=\"POSITION\" source=\"#huge-positions\"/></vertices>"
           "<triangles count=\"2147483647\"><input semantic=\"VERTEX\" source=\"#hv\" offset=\"0\"/><p>0 1 2</p>"
           "</triangles></mesh></geometry>"
           "<geometry id=\"hollow\"><mesh><source id=\"hollow-positions\"/>"
           "<vertices id=\"hov\"><input semantic=\"POSITION\" source=\"#hollow-positions\"/></vertices>"
           "<triangles count=\"5\"><input semantic=\"VERTEX\" source=\"#hov\" offset=\"0\"/><p>0 1 2</p></triangles>"
           "</mesh></geometry>";
}

std::string Chain(int depth)
{
    std::string open;
    std::string close;
    for (int i = 0; i < depth; ++i)
    {
        open += "<node name=\"c" + std::to_string(i) +
                "\"><translate>0 1 0</translate>"
                "<instance_geometry url=\"#tri\"/>";
        close += "</node>";
    }
    return open + close;
}

std::string StressDocument(int chainDepth)
{
    std::string nodes = "<node name=\"big\"><instance_geometry url=\"#big\"/></node>"
                        "<node name=\"huge\"><instance_geometry url=\"#huge\"/></node>"
                        "<node name=\"hollow\"><instance_geometry url=\"#hollow\"/></node>" +
                        Chain(chainDepth);
    for (int i = 0; i < kFlatNodes; ++i)
    {
        nodes += (i % 2 == 0) ? "<node name=\"f\"><instance_geometry url=\"#tri\"/></node>"
                              : "<node name=\"e\"><node/></node>";
    }
    return ColladaDocument("Z_UP", RequiredLibraries(StandardGeometries() + BigGeometry() + HugeCountGeometry(),
                                                     "<visual_scene>" + nodes + "</visual_scene>"));
}

int ChainLength(const MODEL3D* model)
{
    int length = 0;
    for (; model; model = model->firstChild)
    {
        ++length;
    }
    return length;
}

TEST(ImportStress, ALargeHostileDocumentLoadsAndKeepsWhatIsValid)
{
    EnsureGlWindow();
    SCENE scene;
    MODEL3D* root = scene.AddModel(&scene.models);
    ASSERT_TRUE(LoadModelFileFrom(root, WriteFixture("stress.dae", StressDocument(kChainDepth))));
    EXPECT_EQ(root->childCount, 4 + kFlatNodes / 2);

    MESH* big = ChildAt(root, 0)->mesh;
    ASSERT_NE(big, nullptr);
    ASSERT_EQ(big->vertices.count, kBigVertices);
    EXPECT_EQ(big->vertices.Vertices()[kBigVertices - 1].position[0], 255.0f);
    EXPECT_EQ(big->vertices.Vertices()[kBigVertices - 1].position[1], 255.0f);
    // The lone normal fills vertex 0 only.
    EXPECT_EQ(big->vertices.Vertices()[0].normal[2], 1.0f);
    EXPECT_EQ(big->vertices.Vertices()[1].normal[2], 0.0f);
    // Kept: the two valid triangles and the 1000 after them, up to the first number that is no 16-bit index.
    const INDEXBUFFER& indices = big->parts.first->indices;
    ASSERT_EQ(indices.count, (2 + 1000) * 3);
    EXPECT_EQ(indices.Indices()[5], 65535);
    for (int i = 0; i < indices.count; ++i)
    {
        ASSERT_LT(indices.Indices()[i], big->vertices.count);
    }

    MESH* huge = ChildAt(root, 1)->mesh;
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(huge->vertices.count, 3);
    EXPECT_EQ(huge->parts.first->indices.count, 3);
    MESH* hollow = ChildAt(root, 2)->mesh;
    ASSERT_NE(hollow, nullptr);
    EXPECT_EQ(hollow->vertices.count, 0);
    EXPECT_EQ(hollow->parts.first->indices.count, 0);

    const MODEL3D* chain = ChildAt(root, 3);
    EXPECT_EQ(ChainLength(chain), kChainDepth);
    // Only the top of the chain is turned to Y-up; every link below keeps its own translate.
    EXPECT_FLOAT_EQ(chain->nodeMatrix[14], -1.0f);
    EXPECT_FLOAT_EQ(chain->firstChild->nodeMatrix[13], 1.0f);
}

std::string DeepDocument(int depth)
{
    return ColladaDocument(
        "Y_UP", RequiredLibraries(StandardGeometries(), "<visual_scene>" + Chain(depth) + "</visual_scene>"));
}

TEST(ImportStress, AChainFarDeeperThanTheMatrixStacksLoadsWhole)
{
    EnsureGlWindow();
    SCENE scene;
    MODEL3D* root = scene.AddModel(&scene.models);
    // Each link nests its instance one level deeper still; the deepest element sits just within the reader's
    // nesting limit (COLLADA, library, visual scene, the chain, the last instance).
    const int depth = kMaxElementDepth - 4;
    ASSERT_TRUE(LoadModelFileFrom(root, WriteFixture("deep.dae", DeepDocument(depth))));
    EXPECT_EQ(ChainLength(root->firstChild), depth);
    // Every link has its mesh and its own translate, the top one turned by nothing (Y-up).
    const MODEL3D* link = root->firstChild;
    for (int i = 0; i < depth; ++i, link = link->firstChild)
    {
        ASSERT_NE(link->mesh, nullptr) << i;
        ASSERT_EQ(link->mesh->parts.first->indices.count, 3) << i;
        ASSERT_FLOAT_EQ(link->nodeMatrix[13], 1.0f) << i;
    }
    // Updating and queueing the whole tree stays within the model matrix stack (the sanitizer build watches).
    EnsureRenderEngine();
    scene.Tick();
    Submit(root, &scene.renderQueue, 1.0f, kUseOwnMode, kUseOwnMode, kUseOwnMode);
    EXPECT_EQ(g_ModelMatrixStack->depth, 0);
}

TEST(ImportStress, NestingBeyondTheReadersLimitIsRefusedWithItsReason)
{
    EnsureGlWindow();
    for (int depth : {kMaxElementDepth - 3, 100000})
    {
        SCENE scene;
        MODEL3D* root = scene.AddModel(&scene.models);
        EXPECT_FALSE(LoadModelFileFrom(root, WriteFixture("deeper.dae", DeepDocument(depth)))) << depth;
        EXPECT_EQ(root->childCount, 0);
        EXPECT_EQ(g_ImportContext.lastFailure, kImportUnreadable);
        EXPECT_NE(g_ImportContext.failureDetail.find("nested deeper than"), std::string::npos)
            << g_ImportContext.failureDetail;
    }
}

} // namespace
