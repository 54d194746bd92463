// Geometry import of documents with one index per corner: sources recognised by id, the vertex fields each one
// fills (and the zeros of fields nobody fills), one submesh per triangles element, and index lists that do not
// fit their mesh. Several offsets: import_geometry_offsets_test.cpp.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "import/document.h"
#include "import/element.h"
#include "import/geometry.h"
#include "import/import_context.h"
#include "scene/scene.h"
#include "tests/gl_test_support.h"
#include "tests/import_test_support.h"

namespace
{

// Grows buffers like realloc but fills every byte it hands out with garbage, so that a field the import does not
// write cannot pass for zero by luck.
void* DirtyRealloc(void* block, size_t bytes)
{
    void* grown = std::realloc(block, bytes);
    if (grown && !block)
    {
        std::memset(grown, 0xCD, bytes);
    }
    return grown;
}

// Loads a document with one node instancing the geometry "g" given by its mesh contents; returns the mesh.
MESH* LoadMesh(SCENE& scene, const std::string& meshContents, const std::string& extraGeometry = "")
{
    EnsureGlWindow();
    std::string geometries = "<geometry id=\"g\"><mesh>" + meshContents + "</mesh></geometry>" + extraGeometry;
    std::string text = ColladaDocument(
        "Y_UP", RequiredLibraries(geometries, R"(<visual_scene><node name="n"><instance_geometry url="#g"/></node>
                                                 </visual_scene>)"));
    MODEL3D* root = scene.AddModel(&scene.models);
    EXPECT_TRUE(LoadModelFileFrom(root, WriteFixture("mesh.dae", text)));
    return root->firstChild ? root->firstChild->mesh : nullptr;
}

std::string Source(const std::string& id, int count, const std::string& numbers)
{
    return "<source id=\"" + id + "\"><float_array id=\"" + id + "-array\" count=\"" + std::to_string(count) + "\">" +
           numbers + "</float_array></source>";
}

std::string Triangles(int count, const std::string& indices, const std::string& material = "")
{
    std::string attribute = material.empty() ? "" : " material=\"" + material + "\"";
    return "<triangles count=\"" + std::to_string(count) + "\"" + attribute +
           "><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>" + indices + "</p></triangles>";
}

const char* kVertices = R"(<vertices id="v"><input semantic="POSITION" source="#Box-mesh-positions"/></vertices>)";
const char* kCube = "0 0 0 1 0 0 1 1 0 0 1 0 0 0 1 1 0 1 1 1 1 0 1 1";

TEST(ImportGeometry, SourcesAreRecognisedById)
{
    g_BufferRealloc = DirtyRealloc;
    SCENE scene;
    MESH* mesh =
        LoadMesh(scene, Source("Box-mesh-normals-early", 24, "9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9") +
                            Source("Box-mesh-positions", 24, kCube) +
                            Source("Box-mesh-map1", 24, "0 0.25 7 1 0 7 0 0 7 0 0 7 0 0 7 0 0 7 0 0 7 0.5 1 7") +
                            Source("Box-mesh-map1-tangents", 24, "5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5") +
                            Source("Box-mesh-map1-binormals", 24, "6 6 6 6 6 6 6 6 6 6 6 6 6 6 6 6 6 6 6 6 6 6 6 6") +
                            kVertices + Triangles(1, "0 1 2"));
    g_BufferRealloc = std::realloc;
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->vertices.count, 8);
    const VERTEX* v = mesh->vertices.Vertices();
    EXPECT_EQ(v[1].position[0], 1.0f);
    EXPECT_EQ(v[7].position[2], 1.0f);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(v[i].position[3], 1.0f) << i;
        // The normal source came before the positions and is not read: the mesh has no normals, and gets smooth
        // ones from its triangle (+z for its corners 0, 1, 2; zero for the vertices no triangle uses). Nothing
        // fills the joint fields or reserved bytes, which are zero.
        for (int a = 0; a < 3; ++a)
        {
            EXPECT_EQ(v[i].normal[a], i < 3 && a == 2 ? 1.0f : 0.0f) << i;
        }
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ(v[i].jointIndices[k], 0.0f);
            EXPECT_EQ(v[i].jointWeights[k], 0.0f);
        }
        EXPECT_EQ(v[i].reserved[0], 0);
    }
    // map1 holds three numbers per entry; v is flipped; the tangent and binormal sources change nothing.
    EXPECT_EQ(v[0].texCoord0[0], 0.0f);
    EXPECT_EQ(v[0].texCoord0[1], 0.75f);
    EXPECT_EQ(v[1].texCoord0[0], 1.0f);
    EXPECT_EQ(v[1].texCoord0[1], 1.0f);
    EXPECT_EQ(v[7].texCoord0[0], 0.5f);
    EXPECT_EQ(v[7].texCoord0[1], 0.0f);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(v[i].texCoord1[0], v[i].texCoord0[0]);
        EXPECT_EQ(v[i].texCoord1[1], v[i].texCoord0[1]);
    }
}

TEST(ImportGeometry, NormalsAndTwoComponentCoordinatesFollowThePositions)
{
    SCENE scene;
    MESH* mesh = LoadMesh(scene, Source("Box-mesh-positions", 9, "0 0 0 1 0 0 0 1 0") +
                                     Source("Box-mesh-normals", 9, "0 0 2 0 0 1 1 0 0") +
                                     Source("Box-UV0", 6, "0.5 0.25 1 1") + kVertices + Triangles(1, "0 1 2"));
    ASSERT_NE(mesh, nullptr);
    const VERTEX* v = mesh->vertices.Vertices();
    ASSERT_EQ(mesh->vertices.count, 3);
    // Normals as written, not normalised.
    EXPECT_EQ(v[0].normal[2], 2.0f);
    EXPECT_EQ(v[2].normal[0], 1.0f);
    EXPECT_EQ(v[0].texCoord0[0], 0.5f);
    EXPECT_EQ(v[0].texCoord0[1], 0.75f);
    EXPECT_EQ(v[1].texCoord1[1], 0.0f);
    // The coordinates ran out after two vertices: the third keeps its cleared fields.
    EXPECT_EQ(v[2].texCoord0[0], 0.0f);
    EXPECT_EQ(v[2].texCoord0[1], 0.0f);
}

TEST(ImportGeometry, EachTrianglesElementIsOneSubmesh)
{
    SCENE scene;
    MESH* mesh = LoadMesh(scene, Source("Box-mesh-positions", 24, kCube) + kVertices + Triangles(2, "0 1 2 2 3 0") +
                                     "<polylist count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
                                     "<vcount>3</vcount><p>4 5 6</p></polylist>" +
                                     Triangles(0, "") + Triangles(1, "4 5 6"));
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->parts.count, 3);
    SUBMESH* first = mesh->parts.first;
    SUBMESH* empty = first->next;
    SUBMESH* last = empty->next;
    EXPECT_EQ(last->next, nullptr);
    ASSERT_EQ(first->indices.count, 6);
    const uint16_t expected[6] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(first->indices.Indices()[i], expected[i]);
    }
    // count 0: no indices and no GL buffer.
    EXPECT_EQ(empty->indices.count, 0);
    EXPECT_EQ(empty->indices.glSlot, -1);
    ASSERT_EQ(last->indices.count, 3);
    EXPECT_EQ(last->indices.Indices()[0], 4);
    // No material attribute: no MATERIAL.
    EXPECT_EQ(first->material, nullptr);
}

// A triangle naming a vertex the mesh does not have is left out on its own; a number that is not an unsigned
// 16-bit integer ends the whole list there (the triangle it starts or belongs to is not kept either).
TEST(ImportGeometry, IndexListsKeepTheirFittingTrianglesUpToTheFirstNumberThatIsNoIndex)
{
    struct CASE
    {
        const char* what;
        int count;
        const char* indices;
        std::vector<uint16_t> kept;
    };
    // The mesh has 8 vertices.
    const CASE cases[] = {
        {"in range", 2, "0 1 2 5 6 7", {0, 1, 2, 5, 6, 7}},
        {"index at the vertex count", 3, "0 1 2 0 8 1 3 4 5", {0, 1, 2, 3, 4, 5}},
        {"index beyond 16 bits", 3, "0 1 2 70000 1 2 3 4 5", {0, 1, 2}},
        {"index 65536", 2, "65536 1 2 3 4 5", {}},
        {"negative index", 3, "5 6 7 0 -1 2 3 4 5", {5, 6, 7}},
        {"count beyond the list", 5, "0 1 2 3 4 5", {0, 1, 2, 3, 4, 5}},
        {"incomplete last triangle", 3, "0 1 2 3 4 5 6", {0, 1, 2, 3, 4, 5}},
        {"list longer than count", 1, "0 1 2 3 4 5", {0, 1, 2}},
        {"huge count", 2147483647, "7 6 5", {7, 6, 5}},
    };
    for (const CASE& c : cases)
    {
        SCENE scene;
        MESH* mesh =
            LoadMesh(scene, Source("Box-mesh-positions", 24, kCube) + kVertices + Triangles(c.count, c.indices));
        ASSERT_NE(mesh, nullptr) << c.what;
        const INDEXBUFFER& indices = mesh->parts.first->indices;
        ASSERT_EQ(indices.count, static_cast<int>(c.kept.size())) << c.what;
        for (size_t i = 0; i < c.kept.size(); ++i)
        {
            EXPECT_EQ(indices.Indices()[i], c.kept[i]) << c.what << " index " << i;
        }
        EXPECT_LE(indices.capacityBytes, static_cast<int>(c.kept.size() * 2)) << c.what;
    }
}

TEST(ImportGeometry, CountsAreBoundedByTheNumbersPresent)
{
    SCENE scene;
    // A position count far beyond its nine numbers gives three vertices, not billions.
    MESH* mesh = LoadMesh(scene, "<source id=\"Box-mesh-positions\"><float_array id=\"a\" count=\"4000000000\">"
                                 "0 0 0 1 0 0 0 1 0</float_array></source>" +
                                     std::string(kVertices) + Triangles(1, "0 1 2"));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->vertices.count, 3);
    EXPECT_EQ(mesh->vertices.capacityBytes, 3 * 88);

    // A smaller count than the numbers: only count / 3 vertices (rounded down).
    SCENE scene2;
    mesh = LoadMesh(scene2, Source("Box-mesh-positions", 7, kCube) + kVertices + Triangles(2, "0 1 1 0 1 2"));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->vertices.count, 2);
    // The triangle naming vertex 2 no longer fits.
    EXPECT_EQ(mesh->parts.first->indices.count, 3);

    // A position source without float_array is ignored: no vertices, so no triangle fits.
    SCENE scene3;
    mesh = LoadMesh(scene3, "<source id=\"Box-mesh-positions\"/>" + std::string(kVertices) + Triangles(1, "0 1 2"));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->vertices.count, 0);
    EXPECT_EQ(mesh->parts.first->indices.count, 0);
}

TEST(ImportGeometry, ImportMeshWithoutMeshElementLeavesTheMeshEmpty)
{
    EnsureGlWindow();
    std::string text = ColladaDocument(
        "Y_UP", RequiredLibraries("<geometry id=\"s\"><spline><source id=\"s-positions\"><float_array id=\"sa\" "
                                  "count=\"3\">1 2 3</float_array></source></spline></geometry>",
                                  ""));
    ASSERT_TRUE(OpenDocument(WriteFixture("spline.dae", text)));
    MESH mesh;
    ImportMesh(DescendantElement(g_ImportContext.root, "geometry"), &mesh, nullptr);
    ImportMesh(nullptr, &mesh, nullptr);
    EXPECT_EQ(mesh.vertices.count, 0);
    EXPECT_EQ(mesh.vertices.glSlot, -1);
    EXPECT_EQ(mesh.parts.count, 0);
}

} // namespace
