// Geometry as exporters write it: triangles whose inputs use several offsets (de-indexed into shared vertices),
// meshes without normals (smooth normals), the 65,536-vertex limit, and, in the extended import, polylist,
// polygons (concave outlines), trifans and tristrips; what is left out is reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "import/document.h"
#include "import/import_report.h"
#include "render/vertex.h"
#include "scene/model.h"
#include "scene/scene.h"
#include "tests/gl_test_support.h"
#include "tests/import_test_support.h"

namespace
{

// Loads a document with one node instancing geometry "g" made of meshContents; returns its mesh (or null).
MESH* LoadMesh(SCENE& scene, const std::string& meshContents, bool extended, const char* fixture = "offsets.dae")
{
    // Done here so that the tests which load through this function need no call of their own.
    EnsureGlWindow();
    // The mode lasts for this call only. The mesh belongs to the caller's scene, so that scene
    // must outlive each use of the returned pointer.
    IMPORT_MODE mode(extended);
    const std::string text = ColladaDocument(
        "Y_UP", RequiredLibraries("<geometry id=\"g\"><mesh>" + meshContents + "</mesh></geometry>",
                                  "<visual_scene><node name=\"n\"><instance_geometry url=\"#g\"/></node>"
                                  "</visual_scene>"));
    MODEL3D* root = scene.AddModel(&scene.models);
    // A non-fatal check, since the fatal ones of the test framework can't be used in a function
    // that returns a value.
    EXPECT_TRUE(LoadModelFileFrom(root, WriteFixture(fixture, text)));
    // A geometry that can't be imported leaves the root without a child, and that comes back as
    // null; callers assert on it before they read the mesh.
    return root->firstChild ? root->firstChild->mesh : nullptr;
}

// Writes with %g, thus with six significant digits. The coordinates that are later compared
// exactly, such as 0.125 or 0.625, are short enough to survive the way through text unchanged. The
// blank behind each number separates it from the next.
std::string Numbers(const std::vector<float>& values)
{
    std::string text;
    for (float value : values)
    {
        char buffer[32];
        snprintf(buffer, sizeof(buffer), "%g ", static_cast<double>(value));
        text += buffer;
    }
    return text;
}

// A source with an accessor of the given stride (and offset) listing `params` params.
std::string Source(const std::string& id, const std::vector<float>& values, int stride, int params, int offset = 0)
{
    // The accessor's count is derived from what remains behind the offset: 13 values with offset 1
    // and stride 4 give (13 - 1) / 4 = 3 elements. The array's own count stays the full number of
    // values.
    std::string text = "<source id=\"" + id + "\"><float_array id=\"" + id + "-array\" count=\"" +
                       std::to_string(values.size()) + "\">" + Numbers(values) +
                       "</float_array><technique_common><accessor source=\"#" + id + "-array\" count=\"" +
                       std::to_string((static_cast<int>(values.size()) - offset) / stride) + "\" stride=\"" +
                       std::to_string(stride) + "\" offset=\"" + std::to_string(offset) + "\">";
    // The number of params may be smaller than the stride. They are written without names, so a
    // reader has to go by their position.
    for (int i = 0; i < params; ++i)
    {
        text += "<param type=\"float\"/>";
    }
    return text + "</accessor></technique_common></source>";
}

// The offset says which number of each index tuple belongs to this input; inputs may share one. A
// negative set leaves the attribute out, as for semantics that have no sets.
std::string Input(const std::string& semantic, const std::string& source, int offset, int set = -1)
{
    return "<input semantic=\"" + semantic + "\" source=\"#" + source + "\" offset=\"" + std::to_string(offset) + "\"" +
           (set >= 0 ? " set=\"" + std::to_string(set) + "\"" : std::string()) + "/>";
}

// The ids are fixed: primitives refer to "v" in their VERTEX input, and the mesh must have a
// source called "m-positions". Further inputs given here are indexed along with the position.
std::string Vertices(const std::string& extraInputs = "")
{
    return "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#m-positions\"/>" + extraInputs + "</vertices>";
}

// The count is taken from the caller and not checked against the body, so a test can state one
// that is zero, too large or too small for the list that follows.
std::string Primitive(const std::string& kind, int count, const std::string& inputs, const std::string& body)
{
    return "<" + kind + " count=\"" + std::to_string(count) + "\">" + inputs + body + "</" + kind + ">";
}

// Every triangle of every submesh, as its three vertex records.
std::vector<std::array<VERTEX, 3>> TrianglesOf(const MESH* mesh)
{
    // The triangles of all parts go into one list, in the order of the parts and then of their
    // indices. The tests compare against expected corners in that order.
    std::vector<std::array<VERTEX, 3>> triangles;
    for (const SUBMESH* part = mesh->parts.first; part; part = part->next)
    {
        // Takes whole triples only, so one or two indices at the end of a list would give no
        // triangle.
        for (int i = 0; i + 2 < part->indices.count; i += 3)
        {
            std::array<VERTEX, 3> triangle;
            for (int k = 0; k < 3; ++k)
            {
                // Indices are 16 bits wide, which is where the limit of 65,536 vertices for one
                // mesh comes from.
                const uint16_t index = part->indices.Indices()[i + k];
                EXPECT_LT(index, mesh->vertices.count);
                triangle[static_cast<size_t>(k)] = mesh->vertices.Vertices()[index];
            }
            triangles.push_back(triangle);
        }
    }
    return triangles;
}

// What one corner's vertex must hold.
struct CORNER
{
    float position[3];
    float normal[3];
    float texCoord0[2];
    float texCoord1[2];
};

// The corners 0 to 3 go round the square at z = 0 and 4 to 7 round the one at z = 1 in the same
// order.
const std::vector<float> kCubePositions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
// In order: -z, +z, -y, +x, +y, -x, matching the order of the faces below.
const std::vector<float> kCubeNormals = {0, 0, -1, 0, 0, 1, 0, -1, 0, 1, 0, 0, 0, 1, 0, -1, 0, 0};
// Corners (position index) of each face, counter-clockwise seen from outside; face f uses normal f.
const int kCubeFaces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};

// A mesh as text and what its corners must be after the import. Corners are compared through the
// index list, so the order of the vertices in the buffer is left open and only their number is
// fixed.
struct DEINDEX_CASE
{
    const char* what;
    std::string mesh;
    int vertexCount;
    std::vector<CORNER> corners; // in triangle order
    // Set for input the default import doesn't read; the test then skips that mode.
    bool extendedOnly = false;
};

// Builds the document's index list and the expected corners in the same loop, so the two can't
// drift apart. Each face has four distinct combinations of position, normal and texture
// coordinate, and faces share none because their normals differ: 6 * 4 = 24 vertices for 36
// corners.
DEINDEX_CASE CubeCase()
{
    DEINDEX_CASE c{"cube: 8 positions, 6 normals, 4 texture coordinates", "", 24, {}};
    const std::vector<float> uvs = {0, 0, 1, 0, 1, 1, 0, 1};
    std::string p;
    for (int f = 0; f < 6; ++f)
    {
        // Cuts the face into two triangles from its first corner. Corners 0 and 2 occur twice with
        // equal indices and must reuse their vertices.
        const int order[6] = {0, 1, 2, 0, 2, 3};
        for (int k : order)
        {
            const int position = kCubeFaces[f][k];
            // One tuple in the order of the offsets: position, normal, texture coordinate. For
            // face 1, corner 2 it is "6 1 2".
            p += std::to_string(position) + " " + std::to_string(f) + " " + std::to_string(k) + " ";
            CORNER corner{};
            for (int a = 0; a < 3; ++a)
            {
                corner.position[a] = kCubePositions[static_cast<size_t>(position * 3 + a)];
                corner.normal[a] = kCubeNormals[static_cast<size_t>(f * 3 + a)];
            }
            // With a single texture set the second unit gets the same coordinates as the first.
            corner.texCoord0[0] = corner.texCoord1[0] = uvs[static_cast<size_t>(k * 2)];
            // v is turned over on import, so (1, 1) in the document becomes (1, 0) in the vertex.
            corner.texCoord0[1] = corner.texCoord1[1] = 1.0f - uvs[static_cast<size_t>(k * 2 + 1)];
            c.corners.push_back(corner);
        }
    }
    c.mesh = Source("m-positions", kCubePositions, 3, 3) + Source("m-normals", kCubeNormals, 3, 3) +
             Source("m-UV0", uvs, 2, 2) + Vertices() +
             Primitive("triangles", 12,
                       Input("VERTEX", "v", 0) + Input("NORMAL", "m-normals", 1) + Input("TEXCOORD", "m-UV0", 2, 0),
                       "<p>" + p + "</p>");
    return c;
}

// Each case has one way for a corner to go wrong. Where strides exceed the components, the fillers
// 9 and 7 would show up in a vertex if the step or the start were off: from 9 | 0 0 0 7 | 2 0 0 7
// | 0 3 0 7 the positions are (0, 0, 0), (2, 0, 0) and (0, 3, 0). Its texture inputs are listed
// with set 1 first, so the set has to decide on the unit, not the order.
std::vector<DEINDEX_CASE> DeIndexCases()
{
    // The vertex counts follow from the distinct tuples. In the case with normals in the vertices
    // element the list reads (0,0) (1,0) (2,1) (2,1) (1,0) (0,1): six corners, four different
    // pairs, four vertices. The normals there have lengths 2, 3 and 4, which shows that given
    // normals are kept as they are and not normalised.
    std::vector<DEINDEX_CASE> cases;
    cases.push_back(CubeCase());
    // Formerly read as one stream of vertex indices ("0 0 1 1 2 2" as a triangle of vertices 0, 0, 1).
    cases.push_back({"two offsets, every combination new",
                     Source("m-positions", kCubePositions, 3, 3) + Source("m-normals", kCubeNormals, 3, 3) +
                         Vertices() +
                         Primitive("triangles", 2, Input("VERTEX", "v", 0) + Input("NORMAL", "m-normals", 1),
                                   "<p>0 0 1 1 2 2 3 3 4 4 5 5</p>"),
                     6,
                     {{{0, 0, 0}, {0, 0, -1}, {0, 0}, {0, 0}},
                      {{1, 0, 0}, {0, 0, 1}, {0, 0}, {0, 0}},
                      {{1, 1, 0}, {0, -1, 0}, {0, 0}, {0, 0}},
                      {{0, 1, 0}, {1, 0, 0}, {0, 0}, {0, 0}},
                      {{0, 0, 1}, {0, 1, 0}, {0, 0}, {0, 0}},
                      {{1, 0, 1}, {-1, 0, 0}, {0, 0}, {0, 0}}}});
    // Positions four numbers apart after one leading number, map channel 1 coordinates three apart; the second
    // set fills texture unit 1.
    cases.push_back({"strides beyond the components, two texture sets",
                     Source("m-positions", {9, 0, 0, 0, 7, 2, 0, 0, 7, 0, 3, 0, 7}, 4, 4, 1) +
                         Source("m-map1", {0.5f, 0.25f, 9, 1, 1, 9}, 3, 3) +
                         Source("m-UV0-second", {0.125f, 0.5f}, 2, 2) + Vertices() +
                         Primitive("triangles", 1,
                                   Input("VERTEX", "v", 0) + Input("TEXCOORD", "m-UV0-second", 2, 1) +
                                       Input("TEXCOORD", "m-map1", 1, 0),
                                   "<p>0 0 0 1 1 0 2 0 0</p>"),
                     3,
                     {{{0, 0, 0}, {0, 0, 1}, {0.5f, 0.75f}, {0.125f, 0.5f}},
                      {{2, 0, 0}, {0, 0, 1}, {1, 0}, {0.125f, 0.5f}},
                      {{0, 3, 0}, {0, 0, 1}, {0.5f, 0.75f}, {0.125f, 0.5f}}}});
    // Inputs of the vertices element sit at the VERTEX offset; one texture set: unit 1 copies unit 0.
    cases.push_back({"normals in the vertices element",
                     Source("m-positions", {0, 0, 0, 1, 0, 0, 0, 1, 0}, 3, 3) +
                         Source("m-normals", {0, 0, 2, 0, 0, 3, 0, 0, 4}, 3, 3) + Source("m-UV0", {0, 0, 1, 1}, 2, 2) +
                         Vertices(Input("NORMAL", "m-normals", 0)) +
                         Primitive("triangles", 2, Input("VERTEX", "v", 0) + Input("TEXCOORD", "m-UV0", 1),
                                   "<p>0 0 1 0 2 1 2 1 1 0 0 1</p>"),
                     4,
                     {{{0, 0, 0}, {0, 0, 2}, {0, 1}, {0, 1}},
                      {{1, 0, 0}, {0, 0, 3}, {0, 1}, {0, 1}},
                      {{0, 1, 0}, {0, 0, 4}, {1, 0}, {1, 0}},
                      {{0, 1, 0}, {0, 0, 4}, {1, 0}, {1, 0}},
                      {{1, 0, 0}, {0, 0, 3}, {0, 1}, {0, 1}},
                      {{0, 0, 0}, {0, 0, 2}, {1, 0}, {1, 0}}}});
    // Two sides of a card through the same offsets but sources of their own: equal index tuples of the two
    // primitives are different corners.
    cases.push_back({"two primitives, sources of their own through the same offsets",
                     Source("m-positions", {0, 0, 0, 1, 0, 0, 0, 1, 0}, 3, 3) +
                         Source("m-normals-front", {0, 0, 1}, 3, 3) + Source("m-normals-back", {0, 0, -1}, 3, 3) +
                         Source("m-UV0-front", {0, 0, 1, 0, 0, 1}, 2, 2) +
                         Source("m-UV0-back", {0.25f, 0.25f, 0.75f, 0.25f, 0.25f, 0.75f}, 2, 2) + Vertices() +
                         Primitive("triangles", 1,
                                   Input("VERTEX", "v", 0) + Input("NORMAL", "m-normals-front", 1) +
                                       Input("TEXCOORD", "m-UV0-front", 2),
                                   "<p>0 0 0 1 0 1 2 0 2</p>") +
                         Primitive("triangles", 1,
                                   Input("VERTEX", "v", 0) + Input("NORMAL", "m-normals-back", 1) +
                                       Input("TEXCOORD", "m-UV0-back", 2),
                                   "<p>0 0 0 2 0 2 1 0 1</p>"),
                     6,
                     {{{0, 0, 0}, {0, 0, 1}, {0, 1}, {0, 1}},
                      {{1, 0, 0}, {0, 0, 1}, {1, 1}, {1, 1}},
                      {{0, 1, 0}, {0, 0, 1}, {0, 0}, {0, 0}},
                      {{0, 0, 0}, {0, 0, -1}, {0.25f, 0.75f}, {0.25f, 0.75f}},
                      {{0, 1, 0}, {0, 0, -1}, {0.25f, 0.25f}, {0.25f, 0.25f}},
                      {{1, 0, 0}, {0, 0, -1}, {0.75f, 0.75f}, {0.75f, 0.75f}}}});
    // One index per corner, through sources whose ids name no field: the extended import reads them by their
    // semantics, texture coordinates flipped like any others (the default import leaves such sources unread).
    cases.push_back(
        {"one offset, source ids that name no field",
         Source("m-positions", {0, 0, 0, 2, 0, 0, 0, 3, 0}, 3, 3) +
             Source("m-dirs", {0, 0, 2, 0, 0, 3, 0, 0, 4}, 3, 3) +
             Source("m-st", {0.125f, 0.25f, 0.5f, 0.625f, 1, 0}, 2, 2) + Vertices() +
             Primitive("triangles", 1,
                       Input("VERTEX", "v", 0) + Input("NORMAL", "m-dirs", 0) + Input("TEXCOORD", "m-st", 0),
                       "<p>0 1 2</p>"),
         3,
         {{{0, 0, 0}, {0, 0, 2}, {0.125f, 0.75f}, {0.125f, 0.75f}},
          {{2, 0, 0}, {0, 0, 3}, {0.5f, 0.375f}, {0.5f, 0.375f}},
          {{0, 3, 0}, {0, 0, 4}, {1, 1}, {1, 1}}},
         true});
    return cases;
}

// Both modes must give the same result, for documents both can read, in vertex count as well as in
// the contents of each corner.
TEST(ImportGeometryOffsets, EachDistinctIndexCombinationBecomesOneVertexInBothModes)
{
    for (const DEINDEX_CASE& c : DeIndexCases())
    {
        for (bool extended : {false, true})
        {
            if (c.extendedOnly && !extended)
            {
                continue;
            }
            SCOPED_TRACE(std::string(c.what) + (extended ? ", extended" : ", default"));
            SCENE scene;
            const MESH* mesh = LoadMesh(scene, c.mesh, extended);
            ASSERT_NE(mesh, nullptr);
            // Too many vertices would mean that equal tuples weren't shared, too few that
            // different ones were merged.
            EXPECT_EQ(mesh->vertices.count, c.vertexCount);
            const std::vector<std::array<VERTEX, 3>> triangles = TrianglesOf(mesh);
            // Fatal, because the loop below uses the expected corners to index into the triangles.
            ASSERT_EQ(triangles.size() * 3, c.corners.size());
            for (size_t i = 0; i < c.corners.size(); ++i)
            {
                // Corner i belongs to triangle i / 3 and is its vertex i % 3: corner 7 is the
                // second corner of the third triangle.
                const VERTEX& v = triangles[i / 3][i % 3];
                const CORNER& want = c.corners[i];
                for (int a = 0; a < 3; ++a)
                {
                    // Exact comparison is possible because the import copies these values without
                    // arithmetic. Where a case has no normals they are computed, but for triangles
                    // in the xy plane that gives a plain (0, 0, 1).
                    EXPECT_EQ(v.position[a], want.position[a]) << "corner " << i;
                    EXPECT_EQ(v.normal[a], want.normal[a]) << "corner " << i;
                }
                // The fourth component isn't in the document; the import has to set it to 1.
                EXPECT_EQ(v.position[3], 1.0f);
                for (int a = 0; a < 2; ++a)
                {
                    EXPECT_EQ(v.texCoord0[a], want.texCoord0[a]) << "corner " << i;
                    EXPECT_EQ(v.texCoord1[a], want.texCoord1[a]) << "corner " << i;
                }
            }
        }
    }
}

// The demo's documents lie within the engine's own subset: the extended import must build them byte for byte
// as the default one does.
TEST(ImportGeometryOffsets, DemoDocumentsLoadTheSameInBothModes)
{
    EnsureGlWindow();
    // The paths are relative, so the test has to run from the directory that holds "data".
    for (const char* path : {"data/teapot.DAE", "data/PruebaLuces.DAE"})
    {
        SCOPED_TRACE(path);
        // Indexed by the mode: 0 takes what the default import built, 1 what the extended one did.
        // Vertex and index arrays are copied out because the scene is gone before the comparison.
        std::vector<std::vector<uint8_t>> arrays[2];
        for (bool extended : {false, true})
        {
            IMPORT_MODE mode(extended);
            SCENE scene;
            MODEL3D* root = scene.AddModel(&scene.models);
            ASSERT_TRUE(LoadModelFileFrom(root, path));
            // Walks the tree with a stack of its own. The order is the same for equal trees, so
            // the arrays of both loads line up, and a different tree leads to a different list.
            std::vector<MODEL3D*> pending = {root};
            while (!pending.empty())
            {
                MODEL3D* model = pending.back();
                pending.pop_back();
                for (MODEL3D* child = model->firstChild; child; child = NextInList(child))
                {
                    pending.push_back(child);
                }
                // Grouping nodes and the root may have no mesh; their children are already on the
                // stack at this point.
                if (!model->mesh)
                {
                    continue;
                }
                const uint8_t* bytes = reinterpret_cast<const uint8_t*>(model->mesh->vertices.Vertices());
                // Whole records are taken as raw bytes, which is stricter than comparing floats:
                // even 0 and -0 would count as different.
                arrays[extended].emplace_back(bytes, bytes + model->mesh->vertices.count * sizeof(VERTEX));
                for (const SUBMESH* part = model->mesh->parts.first; part; part = part->next)
                {
                    const uint8_t* indices = reinterpret_cast<const uint8_t*>(part->indices.Indices());
                    // Two bytes for each index, as they are 16 bits wide.
                    arrays[extended].emplace_back(indices, indices + part->indices.count * 2);
                }
            }
        }
        // Two empty lists would be equal as well, so without this a document that gave no meshes
        // would pass.
        ASSERT_FALSE(arrays[0].empty());
        EXPECT_TRUE(arrays[0] == arrays[1]);
    }
}

// Without a normal source every vertex gets the normalised sum of the normals of the triangles around its
// position, each weighted by its area: here a triangle of area 1/2 facing +z and one of area 1 facing +x share
// an edge.
TEST(ImportGeometryOffsets, MeshesWithoutNormalsGetSmoothAreaWeightedNormals)
{
    // Vertices 0 and 1 form the shared edge along y. The triangle 0 2 1 has the cross product (0,
    // 0, 1) and the triangle 0 1 3 has (2, 0, 0), each as long as twice the triangle's area. The
    // sum (2, 0, 1) has the length sqrt(5).
    const std::vector<float> positions = {0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 2};
    const float s = 1.0f / std::sqrt(5.0f);
    // About (0.894, 0, 0.447). Without the weights both components would be equal, at 0.707.
    const float shared[3] = {2 * s, 0, s};
    // The second mesh names the positions 0 and 1 with texture coordinate 0 in one triangle and 1
    // in the other, so each becomes two vertices. The normals must still be summed by position:
    // summed by vertex, the edge would come out as (0, 0, 1) on one side and (1, 0, 0) on the
    // other. The first mesh has a source without an accessor, which has to be read as plain
    // triples.
    struct CASE
    {
        const char* what;
        std::string mesh;
    } cases[] = {
        {"one index per corner, sources by id",
         "<source id=\"m-positions\"><float_array id=\"a\" count=\"12\">" + Numbers(positions) +
             "</float_array></source>" + Vertices() +
             Primitive("triangles", 2, Input("VERTEX", "v", 0), "<p>0 2 1 0 1 3</p>")},
        {"texture coordinates at a second offset split the shared positions",
         Source("m-positions", positions, 3, 3) + Source("m-UV0", {0, 0, 1, 1}, 2, 2) + Vertices() +
             Primitive("triangles", 2, Input("VERTEX", "v", 0) + Input("TEXCOORD", "m-UV0", 1),
                       "<p>0 0 2 0 1 0 0 1 1 1 3 1</p>")},
    };
    for (const CASE& c : cases)
    {
        for (bool extended : {false, true})
        {
            SCOPED_TRACE(std::string(c.what) + (extended ? ", extended" : ", default"));
            SCENE scene;
            const MESH* mesh = LoadMesh(scene, c.mesh, extended);
            ASSERT_NE(mesh, nullptr);
            const std::vector<std::array<VERTEX, 3>> triangles = TrianglesOf(mesh);
            ASSERT_EQ(triangles.size(), 2u);
            for (const std::array<VERTEX, 3>& triangle : triangles)
            {
                for (const VERTEX& v : triangle)
                {
                    // Only the vertices 0 and 1 have x and z both zero. The other two belong to
                    // one triangle each and keep its normal: (0, 0, 1) for the one at x = 1 and
                    // (1, 0, 0) for the one at z = 2.
                    const bool onSharedEdge = v.position[0] == 0.0f && v.position[2] == 0.0f;
                    const float expected[3] = {onSharedEdge            ? shared[0]
                                               : v.position[2] != 0.0f ? 1.0f
                                                                       : 0.0f,
                                               0,
                                               onSharedEdge            ? shared[2]
                                               : v.position[0] != 0.0f ? 1.0f
                                                                       : 0.0f};
                    for (int a = 0; a < 3; ++a)
                    {
                        EXPECT_NEAR(v.normal[a], expected[a], 1e-6f)
                            << "vertex at " << v.position[0] << " " << v.position[1] << " " << v.position[2];
                    }
                }
            }
        }
    }
}

// Substring match on both fields of one entry. Calls must come after the load in question, as
// opening the next document empties the report.
bool Reported(const std::string& whatPart, const std::string& reasonPart)
{
    for (const IMPORT_SKIP& skip : g_ImportReport.skipped)
    {
        if (skip.what.find(whatPart) != std::string::npos && skip.reason.find(reasonPart) != std::string::npos)
        {
            return true;
        }
    }
    return false;
}

// Triangles that would take a mesh past 65,536 vertices are dropped and counted; those that reuse vertices, or
// need no more than the room left, still fit.
TEST(ImportGeometryOffsets, TrianglesBeyondTheVertexLimitAreDroppedAndCounted)
{
    // De-indexed: every triangle of the first 22,000 brings three new (position 0, normal k) combinations.
    const int fresh = 22000;
    std::string p;
    // Three pairs such as "0 65999 " take 24 characters for a triangle, so the estimate of 40
    // keeps the string from growing step by step.
    p.reserve(fresh * 40);
    // Goes through the normals 0 to 65999 in turn with the same position, so no corner of these
    // triangles can share a vertex with another.
    for (int k = 0; k < fresh * 3; ++k)
    {
        p += "0 " + std::to_string(k) + " ";
    }
    p += "0 0 0 1 0 2 ";         // all three known
    p += "0 0 0 1 0 66000 ";     // one new: exactly the last vertex
    p += "0 2 0 66001 0 66002 "; // two new: no room
    // One more than the highest index used, 66002. The values don't matter here: vertices are told
    // apart by index, not by content.
    std::vector<float> normals(3 * 66003, 0.0f);
    const std::string deIndexed =
        Source("m-positions", {0, 0, 0}, 3, 3) + Source("m-normals", normals, 3, 3) + Vertices() +
        Primitive("triangles", fresh + 3, Input("VERTEX", "v", 0) + Input("NORMAL", "m-normals", 1),
                  "<p>" + p + "</p>");
    // One index per corner: positions beyond 65,536 are not kept, and the index list ends at the first index
    // that no longer fits 16 bits.
    std::vector<float> positions(3 * 65537, 0.0f);
    const std::string directSources = "<source id=\"m-positions\"><float_array id=\"a\" count=\"" +
                                      std::to_string(positions.size()) + "\">" + Numbers(positions) +
                                      "</float_array></source>" + Vertices();
    // The second triangle uses 65535, the highest index 16 bits can hold, and must be kept. The
    // third begins with 65536, which would wrap round to 0 if it were merely cut to size.
    const std::string directList = "<p>0 1 2 65535 0 1 65536 0 1</p>";
    const std::string direct = directSources + Primitive("triangles", 3, Input("VERTEX", "v", 0), directList);
    // A count beyond the list: only the triangles its numbers make were meant, and one of them is dropped.
    const std::string countBeyondTheList =
        directSources + Primitive("triangles", 7, Input("VERTEX", "v", 0), directList);
    // 21845 triangles with three new vertices each fill 65535 places. The next fresh one needs
    // three and finds one, so it and the 154 after it are dropped. The triangle of known corners
    // still fits, the one with a single new corner takes the last place, and the one with two is
    // dropped: 21847 kept, 156 dropped.
    struct CASE
    {
        const char* what;
        // A reference, so that the very long texts aren't copied; they are declared above and
        // outlive the table.
        const std::string& mesh;
        int vertices;
        int triangles;
        int dropped;
    } cases[] = {
        {"de-indexed", deIndexed, 65536, 21845 + 2, fresh - 21845 + 1},
        {"one index per corner", direct, 65536, 2, 1},
        {"one index per corner, counting more triangles than the list holds", countBeyondTheList, 65536, 2, 1},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        SCENE scene;
        // Only the default import is loaded here.
        const MESH* mesh = LoadMesh(scene, c.mesh, false);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->vertices.count, c.vertices);
        // All three meshes have a single triangles element, so the first part holds the whole
        // index list.
        EXPECT_EQ(mesh->parts.first->indices.count, c.triangles * 3);
        // In the last case this must be 1 and not 5: of the seven triangles the count claims, the
        // list has numbers for three, and two of those are kept.
        EXPECT_EQ(g_ImportReport.droppedTriangles, c.dropped);
        // The number in the text has to agree with the counter, and the reason must name the
        // limit.
        EXPECT_TRUE(Reported(std::to_string(c.dropped) + " triangles of geometry \"g\"", "65,536"));
    }
}

// A polygon outline in its own plane coordinates.
struct OUTLINE
{
    const char* what;
    std::vector<std::array<double, 2>> points;
};

// The result is signed: positive for a counter-clockwise outline and negative for the same points
// in reverse. That lets the tests check winding and size with one value. The modulo joins the last
// point to the first. For the arrow head the terms are 0 + 4 - 1 + 0 = 3, so its area is 1.5.
double ShoelaceArea(const std::vector<std::array<double, 2>>& points)
{
    double twice = 0.0;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const std::array<double, 2>& a = points[i];
        const std::array<double, 2>& b = points[(i + 1) % points.size()];
        twice += a[0] * b[1] - b[0] * a[1];
    }
    return twice / 2.0;
}

// Counts how many edges a ray from the point towards +x crosses; an odd number means inside. This
// holds for concave outlines and for either direction of travel. A point exactly on an edge may
// fall on either side, so callers should use points off the outline.
bool InsidePolygon(const std::vector<std::array<double, 2>>& points, double x, double y)
{
    bool inside = false;
    // j trails i by one and starts at the last point, so the closing edge is included.
    for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++)
    {
        const std::array<double, 2>& a = points[i];
        const std::array<double, 2>& b = points[j];
        // The first half is true only if the edge has one end above y and the other not. It keeps
        // the division from meeting a level edge, and a corner touched by the ray is counted by a
        // fixed rule instead of twice.
        if ((a[1] > y) != (b[1] > y) && x < (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]) + a[0])
        {
            inside = !inside;
        }
    }
    return inside;
}

// Concave outlines (and convex ones) become n - 2 triangles in the outline's winding that cover exactly its
// area and nothing outside it, in any plane, whether the outline runs one way or the other, through polygons
// and polylist alike.
TEST(ImportGeometryOffsets, PolygonsAreCutIntoTrianglesCoveringExactlyTheirOutline)
{
    // The first four can't all be cut by a simple fan from their first corner. For the arrow head
    // that would give triangles of area 2 and -0.5: their sum is the right 1.5, but one of them
    // lies in the notch with the wrong winding. Hence winding and position are checked below
    // besides the sum.
    const OUTLINE outlines[] = {
        {"L", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}},
        {"arrow head", {{0, 0}, {2, 1}, {0, 2}, {0.5, 1}}},
        {"U", {{0, 0}, {3, 0}, {3, 2}, {2, 2}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}},
        {"arrow", {{0, 1}, {2, 1}, {2, 0}, {3, 1.5}, {2, 3}, {2, 2}, {0, 2}}},
        {"convex pentagon", {{0, 0}, {2, 0}, {3, 1}, {1, 2}, {-1, 1}}},
    };
    // Plane axes u, v (orthonormal) in world space.
    const struct
    {
        const char* what;
        // u and v have length 1 and are at right angles, so a point set up as x*u + y*v is brought
        // back by two dot products, and areas are the same in the plane as in the flat outline.
        double u[3];
        double v[3];
    } planes[] = {
        {"xy", {1, 0, 0}, {0, 1, 0}},
        {"tilted", {1, 0, 0}, {0, 0.6, 0.8}},
        {"facing -x", {0, 0, 1}, {0, 1, 0}},
    };
    for (const OUTLINE& outline : outlines)
    {
        for (bool reversed : {false, true})
        {
            std::vector<std::array<double, 2>> points = outline.points;
            if (reversed)
            {
                // Reversing turns the polygon over. The triangles must then face the other way as
                // well.
                std::reverse(points.begin(), points.end());
            }
            // Taken after the reversal, so its sign tells the winding this run has to keep.
            const double signedArea = ShoelaceArea(points);
            for (const auto& plane : planes)
            {
                for (const char* kind : {"polygons", "polylist"})
                {
                    SCOPED_TRACE(std::string(outline.what) + (reversed ? " reversed" : "") + " in plane " + plane.what +
                                 " as " + kind);
                    std::vector<float> positions;
                    std::string p;
                    for (size_t i = 0; i < points.size(); ++i)
                    {
                        for (int a = 0; a < 3; ++a)
                        {
                            // In the tilted plane the outline point (2, 1) becomes (2, 0.6, 0.8).
                            positions.push_back(
                                static_cast<float>(points[i][0] * plane.u[a] + points[i][1] * plane.v[a]));
                        }
                        p += std::to_string(i) + " 0 ";
                    }
                    const std::string inputs = Input("VERTEX", "v", 0) + Input("NORMAL", "m-normals", 1);
                    // The same index list serves both kinds: polygons has one p for each polygon,
                    // whereas polylist puts all corners into one p and needs the vcount to divide
                    // it.
                    const std::string body =
                        std::string(kind) == "polygons"
                            ? "<p>" + p + "</p>"
                            : "<vcount>" + std::to_string(points.size()) + "</vcount><p>" + p + "</p>";
                    SCENE scene;
                    // The normal is (0, 0, 1) in every plane and for both directions, and in the
                    // plane facing -x it even lies within the surface. The cut therefore can't
                    // rest on the normals given; it has to take the plane from the outline itself.
                    const MESH* mesh =
                        LoadMesh(scene,
                                 Source("m-positions", positions, 3, 3) + Source("m-normals", {0, 0, 1}, 3, 3) +
                                     Vertices() + Primitive(kind, 1, inputs, body),
                                 true);
                    ASSERT_NE(mesh, nullptr);
                    const std::vector<std::array<VERTEX, 3>> triangles = TrianglesOf(mesh);
                    // A simple polygon of n corners always splits into n - 2 triangles when no
                    // corners are added: four for the L, six for the U.
                    ASSERT_EQ(triangles.size(), points.size() - 2);
                    double covered = 0.0;
                    for (const std::array<VERTEX, 3>& triangle : triangles)
                    {
                        std::array<double, 2> flat[3];
                        for (int k = 0; k < 3; ++k)
                        {
                            const float* q = triangle[static_cast<size_t>(k)].position;
                            // Back into the plane's own coordinates, where the flat helpers can be
                            // used.
                            flat[k] = {q[0] * plane.u[0] + q[1] * plane.u[1] + q[2] * plane.u[2],
                                       q[0] * plane.v[0] + q[1] * plane.v[1] + q[2] * plane.v[2]};
                        }
                        const double area = ShoelaceArea({flat[0], flat[1], flat[2]});
                        // The outline's winding, never the other.
                        EXPECT_GE(area * signedArea, -1e-9);
                        covered += area;
                        // Barycentric weights, each row adding up to 1: the centre, a point near
                        // each corner and one near the middle of each side. None is zero, so all
                        // the points lie strictly inside their triangle and, if the cut is right,
                        // off the outline.
                        const double weights[][3] = {
                            {1 / 3.0, 1 / 3.0, 1 / 3.0}, {0.8, 0.1, 0.1},   {0.1, 0.8, 0.1},  {0.1, 0.1, 0.8},
                            {0.45, 0.45, 0.1},           {0.1, 0.45, 0.45}, {0.45, 0.1, 0.45}};
                        for (const double* w : weights)
                        {
                            const double x = w[0] * flat[0][0] + w[1] * flat[1][0] + w[2] * flat[2][0];
                            const double y = w[0] * flat[0][1] + w[1] * flat[1][1] + w[2] * flat[2][1];
                            EXPECT_TRUE(InsidePolygon(points, x, y)) << "point " << x << " " << y << " outside";
                        }
                    }
                    // The areas are added with their signs. Together with the winding check and
                    // the sample points this rules out gaps, overlaps and triangles in a notch.
                    // The tolerance allows for positions stored as floats.
                    EXPECT_NEAR(covered, signedArea, 1e-5);
                }
            }
        }
    }
}

// A polylist of a triangle, a quad and a pentagon gives 1 + 2 + 3 triangles; trifans and tristrips keep one
// winding (every other triangle of a strip has its first two corners swapped).
TEST(ImportGeometryOffsets, ExtendedPrimitivesBecomeTrianglesInOneWinding)
{
    // By index: 0 (0,0), 1 (1,0), 2 (0,1), 3 (1,1), 4 (0,2), 5 (1,2), 6 (2,1), 7 (2,0), all at z =
    // 0. The indices in the cases below are chosen so that every polygon runs counter-clockwise.
    const std::vector<float> grid = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 2, 0, 1, 2, 0, 2, 1, 0, 2, 0, 0};
    const std::string sources = Source("m-positions", grid, 3, 3) + Source("m-normals", {0, 0, 1}, 3, 3) + Vertices();
    const std::string single = Input("VERTEX", "v", 0);
    const std::string twoOffsets = Input("VERTEX", "v", 0) + Input("NORMAL", "m-normals", 1);
    // Strips and fans have one possible result, so their corners are listed. The strip 0 1 2 3 4 5
    // gives 0 1 2, 2 1 3, 2 3 4 and 4 3 5; without the swap the second and fourth would face away.
    // The fan 0 7 6 3 gives 0 7 6 and 0 6 3. In the last polylist the polygon of two corners draws
    // nothing, yet its two tuples must be stepped over, or the following triangle would begin at
    // the wrong corner.
    struct CASE
    {
        const char* what;
        std::string mesh;
        std::vector<std::array<float, 2>> corners; // x, y of each corner in triangle order
        // Or, where the cut of a polygon is the triangulation's choice: each polygon's outline (x, y), whose
        // n - 2 triangles follow in turn and must use its corners, all of them, and cover its area.
        std::vector<std::vector<std::array<double, 2>>> polygons = {};
    } cases[] = {
        {"tristrips, one offset",
         sources + Primitive("tristrips", 1, single, "<p>0 1 2 3 4 5</p>"),
         {{0, 0}, {1, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 1}, {0, 1}, {1, 1}, {0, 2}, {0, 2}, {1, 1}, {1, 2}}},
        {"tristrips, two offsets",
         sources + Primitive("tristrips", 1, twoOffsets, "<p>0 0 1 0 2 0 3 0</p>"),
         {{0, 0}, {1, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 1}}},
        {"trifans, two fans",
         sources + Primitive("trifans", 2, twoOffsets, "<p>0 0 7 0 6 0 3 0</p><p>2 0 3 0 5 0 4 0</p>"),
         {{0, 0}, {2, 0}, {2, 1}, {0, 0}, {2, 1}, {1, 1}, {0, 1}, {1, 1}, {1, 2}, {0, 1}, {1, 2}, {0, 2}}},
        {"polylist with vcount 3, 4 and 5",
         sources + Primitive("polylist", 3, single, "<vcount>3 4 5</vcount><p>0 1 2  1 7 6 3  0 7 6 5 4</p>"),
         {},
         {{{0, 0}, {1, 0}, {0, 1}}, {{1, 0}, {2, 0}, {2, 1}, {1, 1}}, {{0, 0}, {2, 0}, {2, 1}, {1, 2}, {0, 2}}}},
        {"polylist with a quad before a triangle: the quad's triangles come first",
         sources + Primitive("polylist", 2, single, "<vcount>4 3</vcount><p>1 7 6 3  0 1 2</p>"),
         {},
         {{{1, 0}, {2, 0}, {2, 1}, {1, 1}}, {{0, 0}, {1, 0}, {0, 1}}}},
        {"polylist of triangles alone, a two-corner polygon between them left out",
         sources +
             Primitive("polylist", 3, twoOffsets, "<vcount>3 2 3</vcount><p>0 0 1 0 2 0  4 0 5 0  1 0 3 0 2 0</p>"),
         {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}}},
    };
    for (const CASE& c : cases)
    {
        {
            SCOPED_TRACE(c.what);
            SCENE scene;
            const MESH* mesh = LoadMesh(scene, c.mesh, true);
            ASSERT_NE(mesh, nullptr);
            const std::vector<std::array<VERTEX, 3>> triangles = TrianglesOf(mesh);
            // A case fills either corners or polygons. With polygons the total is checked at the
            // end, once all of them have been counted.
            if (!c.corners.empty())
            {
                ASSERT_EQ(triangles.size() * 3, c.corners.size());
            }
            // Index of the first triangle of the polygon in turn. For the sizes 3, 4 and 5 it goes
            // 0, 1, 3 and ends at 6.
            size_t next = 0;
            for (const std::vector<std::array<double, 2>>& outline : c.polygons)
            {
                SCOPED_TRACE("polygon of " + std::to_string(outline.size()) + " corners");
                // Fatal, so that the loop below doesn't read past the list when triangles are
                // missing.
                ASSERT_LE(next + outline.size() - 2, triangles.size());
                std::vector<std::array<double, 2>> used;
                double area = 0.0;
                for (size_t t = next; t < next + outline.size() - 2; ++t)
                {
                    std::array<double, 2> flat[3];
                    for (size_t k = 0; k < 3; ++k)
                    {
                        // z is left out, as the whole grid lies in the xy plane.
                        flat[k] = {triangles[t][k].position[0], triangles[t][k].position[1]};
                        used.push_back(flat[k]);
                    }
                    area += ShoelaceArea({flat[0], flat[1], flat[2]});
                }
                next += outline.size() - 2;
                // Sorted and without repeats, the corners used form a set that must equal the
                // outline's. That catches a corner left out as well as one borrowed from a
                // neighbouring polygon, which the area alone might not show.
                std::sort(used.begin(), used.end());
                used.erase(std::unique(used.begin(), used.end()), used.end());
                std::vector<std::array<double, 2>> corners = outline;
                std::sort(corners.begin(), corners.end());
                EXPECT_EQ(used, corners);
                // Signed on both sides, so a polygon cut in the wrong winding fails here too.
                EXPECT_NEAR(area, ShoelaceArea(outline), 1e-9);
            }
            if (c.corners.empty())
            {
                // No triangles may be left over behind the last polygon.
                EXPECT_EQ(triangles.size(), next);
            }
            for (size_t t = 0; t < triangles.size(); ++t)
            {
                const float* a = triangles[t][0].position;
                const float* b = triangles[t][1].position;
                const float* cc = triangles[t][2].position;
                // Every triangle faces +z.
                EXPECT_GE((b[0] - a[0]) * (cc[1] - a[1]) - (b[1] - a[1]) * (cc[0] - a[0]), 0.0f) << "triangle " << t;
                // The exact order of corners is compared only where the case lists it; the facing
                // check above applies to all cases.
                for (size_t k = 0; k < 3 && !c.corners.empty(); ++k)
                {
                    EXPECT_EQ(triangles[t][k].position[0], c.corners[t * 3 + k][0]) << "triangle " << t;
                    EXPECT_EQ(triangles[t][k].position[1], c.corners[t * 3 + k][1]) << "triangle " << t;
                }
            }
        }
    }
}

// Whatever the import does not read is reported with the reason; the default import reads only triangles.
TEST(ImportGeometryOffsets, PrimitivesAndGeometriesNotImportedAreReported)
{
    // The cube's corners serve as a ready set of eight positions; the primitives use the first
    // four, a square at z = 0.
    const std::string sources = Source("m-positions", kCubePositions, 3, 3) + Vertices();
    const std::string vertex = Input("VERTEX", "v", 0);
    const std::string triangles = Primitive("triangles", 1, vertex, "<p>0 1 2</p>");
    // One quad, which counts as two triangles wherever it is imported.
    const std::string polylist = Primitive("polylist", 1, vertex, "<vcount>4</vcount><p>0 1 2 3</p>");
    const std::string lines = Primitive("lines", 1, vertex, "<p>0 1</p>");
    // States for a mesh whether a model comes out of it, how many triangles it has and the
    // complete list of reports. The same mesh appears in both modes where they differ: triangles
    // beside a polylist give 1 triangle by default and 1 + 2 = 3 extended, with one report fewer.
    // A leading group with count 0 costs the default import the whole geometry, and the extended
    // one only that group.
    struct CASE
    {
        const char* what;
        std::string mesh;
        bool extended;
        bool imported;
        int triangles;
        std::vector<std::array<const char*, 2>> reports; // parts of `what` and `reason`
        // Shows that an empty group doesn't leave an empty part behind in the mesh.
        int submeshes = -1;                              // -1: not checked
    } cases[] = {
        {"polylist beside triangles, default",
         sources + triangles + polylist + lines,
         false,
         true,
         1,
         {{"polylist of geometry \"g\"", "extended import"}, {"lines of geometry \"g\"", "not drawn"}}},
        {"polylist beside triangles, extended",
         sources + triangles + polylist + lines,
         true,
         true,
         3,
         {{"lines of geometry \"g\"", "not drawn"}}},
        {"polylist only, default", sources + polylist, false, false, 0, {{"geometry \"g\"", "polylist only"}}},
        {"polylist only, extended", sources + polylist, true, true, 2, {}},
        {"lines only, extended", sources + lines, true, false, 0, {{"geometry \"g\"", "no triangles"}}},
        {"triangles count 0 first, default",
         sources + Primitive("triangles", 0, vertex, "") + triangles,
         false,
         false,
         0,
         {{"geometry \"g\"", "counts no triangles"}}},
        // An exporter's empty material group: only the group is left out, not the mesh.
        {"triangles count 0 first, extended",
         sources + Primitive("triangles", 0, vertex, "") + triangles,
         true,
         true,
         1,
         {{"triangles of geometry \"g\"", "empty group (count 0)"}},
         1},
        {"polylist count 0 first, extended",
         sources + Primitive("polylist", 0, vertex, "") + polylist,
         true,
         true,
         2,
         {{"polylist of geometry \"g\"", "empty group (count 0)"}},
         1},
        {"every group count 0, extended",
         sources + Primitive("triangles", 0, vertex, "") + Primitive("polylist", 0, vertex, ""),
         true,
         false,
         0,
         {{"geometry \"g\"", "none of its triangles, polylist"}}},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        EnsureGlWindow();
        IMPORT_MODE mode(c.extended);
        // The geometry sits one level down, in a node inside a node, so that the import has to
        // judge it more than once: for the outer node to know whether its subtree is worth
        // building, and for the inner one itself.
        const std::string text = ColladaDocument(
            "Y_UP", RequiredLibraries("<geometry id=\"g\"><mesh>" + c.mesh + "</mesh></geometry>",
                                      "<visual_scene><node name=\"n\"><node name=\"m\"><instance_geometry "
                                      "url=\"#g\"/></node></node></visual_scene>"));
        SCENE scene;
        MODEL3D* root = scene.AddModel(&scene.models);
        ASSERT_TRUE(LoadModelFileFrom(root, WriteFixture("reports.dae", text)));
        // Null at either level if nothing was built, which is the expected outcome in the cases
        // that aren't imported.
        const MODEL3D* model = root->firstChild ? root->firstChild->firstChild : nullptr;
        ASSERT_EQ(model != nullptr && model->mesh != nullptr, c.imported);
        if (c.imported)
        {
            EXPECT_EQ(TrianglesOf(model->mesh).size(), static_cast<size_t>(c.triangles));
            if (c.submeshes >= 0)
            {
                EXPECT_EQ(model->mesh->parts.count, c.submeshes);
            }
        }
        for (const auto& report : c.reports)
        {
            EXPECT_TRUE(Reported(report[0], report[1])) << report[0] << ": " << report[1];
        }
        // Checked once for the grouping node and once for its child, reported once.
        size_t aboutTheGeometry = 0;
        for (const IMPORT_SKIP& skip : g_ImportReport.skipped)
        {
            // Matches entries about the geometry as a whole as well as those about one of its
            // primitives, since both name it.
            aboutTheGeometry += skip.what.find("geometry \"g\"") != std::string::npos ? 1 : 0;
        }
        // Equality makes the list of expected reports complete: a duplicate fails the test, and so
        // does an entry about this geometry that no case foresees, as with the empty list of the
        // polylist in the extended import.
        EXPECT_EQ(aboutTheGeometry, c.reports.size());
    }
}

} // namespace

// A polylist keeps its polygons up to the first whose size does not read (or is negative) or whose corners are not
// all in `p`, and never more than its count: with one index offset and with two, and with sizes no text could fill.
TEST(ImportGeometryOffsets, APolylistKeepsTheWholePolygonsItsTextHolds)
{
    // Eight positions, so the indices 0 to 7 are valid; the cases vary the sizes and the length of
    // the list, never the range of the indices.
    const std::vector<float> grid = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 2, 0, 1, 2, 0, 2, 1, 0, 2, 0, 0};
    const std::string sources = Source("m-positions", grid, 3, 3) + Source("m-normals", {0, 0, 1}, 3, 3) + Vertices();
    // With sizes 3 4 3 and ten corners all is kept: 1 + 2 + 1 = 4. One corner fewer costs the last
    // triangle, and six corners leave the quad short, which ends the list after the first polygon.
    // The sizes 0 and 2 don't end it: they give no triangles, but the two corners are consumed, so
    // "3 0 2 3" still yields 2. A count of 2 with three sizes stops at two polygons, and a count
    // of 3 with two sizes does the same.
    const struct
    {
        // May disagree with the number of sizes in either direction; the smaller of the two limits
        // the polygons. The last case gives the largest int, so it can't be used as it stands to
        // reserve memory.
        int count;
        const char* vcount;
        std::vector<std::string> p; // one index per corner
        // Polygons of n corners contribute n - 2 each, and those below three corners nothing.
        size_t triangles;
    } cases[] = {
        {3, "3 4 3", {"0", "1", "2", "1", "7", "6", "3", "0", "1", "2"}, 4},
        {3, "3 4 3", {"0", "1", "2", "1", "7", "6", "3", "0", "1"}, 3},
        {3, "3 4 3", {"0", "1", "2", "1", "7", "6"}, 1},
        {3, "3 4 3", {"0", "1", "2", "1", "7", "6", "3", "0", "1", "x"}, 3},
        {3, "3 -1 3", {"0", "1", "2", "0", "1", "2"}, 1},
        {3, "3 x 3", {"0", "1", "2", "0", "1", "2"}, 1},
        {2, "3 3 3", {"0", "1", "2", "0", "1", "2", "0", "1", "2"}, 2},
        {4, "3 0 2 3", {"0", "1", "2", "3", "5", "1", "7", "6"}, 2},
        {3, "3 3", {"0", "1", "2", "0", "1", "2", "0", "1", "2"}, 2},
        {1, "2147483647", {"0", "1", "2"}, 0},
        {2147483647, "3 2147483647 3", {"0", "1", "2", "0", "1", "2"}, 1},
    };
    for (const auto& c : cases)
    {
        // Two offsets double the numbers each polygon takes from the list. For a size of
        // 2147483647 that product no longer fits an int, so the check against the remaining text
        // has to hold without wrapping round.
        for (bool twoOffsets : {false, true})
        {
            std::string p;
            for (const std::string& index : c.p)
            {
                // The second index is a constant 0 and refers to the only normal, so the outcome
                // must be the same as with one offset.
                p += index + (twoOffsets ? " 0 " : " ");
            }
            const std::string inputs =
                Input("VERTEX", "v", 0) + (twoOffsets ? Input("NORMAL", "m-normals", 1) : std::string());
            SCOPED_TRACE(std::string(c.vcount) + " / " + p);
            // The document reader comparison reads the lists holding a word under a name of their own.
            const bool word = p.find('x') != std::string::npos || std::string(c.vcount).find('x') != std::string::npos;
            SCENE scene;
            const MESH* mesh =
                LoadMesh(scene,
                         sources + Primitive("polylist", c.count, inputs,
                                             "<vcount>" + std::string(c.vcount) + "</vcount><p>" + p + "</p>"),
                         true, word ? "polylist-word.dae" : "offsets.dae");
            // Holds for the case with no triangles too: a polylist with a count above zero still
            // gives a mesh, even if none of its polygons is complete.
            ASSERT_NE(mesh, nullptr);
            EXPECT_EQ(TrianglesOf(mesh).size(), c.triangles);
        }
    }
}
