// The demo's two scene files loaded the way the demo loads them (32 teapots, then the room with its lights), checked
// against what the documents hold. The expected counts and numbers are read from the files by a plain text scan
// here, independent of the DOM and of the import; the node layout, image files and light values are those the
// generators (tools/gen_teapot.py, tools/gen_room.py) write.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "import/document.h"
#include "import/import_context.h"
#include "render/texture.h"
#include "scene/scene.h"
#include "tests/gl_test_support.h"
#include "tests/import_test_support.h"

namespace
{

// Flat copies of one geometry's arrays, filled by ReadGeometries and compared index by index in
// ExpectMeshMatches. That comparison relies on one index serving position, normal and texture
// coordinate alike.
struct GEOMETRY_FACTS
{
    std::vector<float> positions; // 3 per vertex
    std::vector<float> normals;
    std::vector<float> texCoords; // texStride per vertex
    // 3 when the coordinates come from a "-map1" source, 2 for "-UV0". Only the first two numbers
    // of each group are compared, so the stride serves to step over the third.
    int texStride = 0;
    // A vector rather than a map, because the entries are walked in step with the mesh's parts and
    // a symbol used twice must keep both entries.
    std::vector<std::pair<std::string, int>> triangles; // material symbol, count, in document order
};

// A file that can't be opened gives an empty string, which shows up later as a geometry count of
// zero.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Returns what lies between the first open at or after from and the next close behind it. Without
// open the result is empty and *end is left untouched; without close, the rest of the text is
// returned.
std::string Between(const std::string& text, size_t from, const std::string& open, const std::string& close,
                    size_t* end = nullptr)
{
    size_t start = text.find(open, from);
    if (start == std::string::npos)
    {
        return std::string();
    }
    start += open.size();
    size_t stop = text.find(close, start);
    if (end)
    {
        *end = stop;
    }
    return text.substr(start, stop - start);
}

std::vector<float> Numbers(const std::string& text)
{
    std::vector<float> numbers;
    const char* p = text.c_str();
    char* end = nullptr;
    // strtof skips leading white space and leaves end equal to p when nothing converts, so the
    // loop stops at the end of the text or at the first thing that is not a number. "1 -2.5" gives
    // two values.
    for (float v = std::strtof(p, &end); end != p; v = std::strtof(p, &end))
    {
        numbers.push_back(v);
        p = end;
    }
    return numbers;
}

// The float_array of the source whose id ends with suffix, inside one geometry's text.
std::vector<float> SourceNumbers(const std::string& geometry, const std::string& id, const std::string& suffix)
{
    // The closing quote makes the id match exactly, so a longer id that starts the same way is not
    // taken.
    size_t at = geometry.find("<source id=\"" + id + suffix + "\"");
    if (at == std::string::npos)
    {
        return {};
    }
    std::string array = Between(geometry, at, "<float_array", "</float_array>");
    // The cut text still begins with the attributes of the opening tag, whose count would
    // otherwise stand before the data; reading starts behind the first '>'. With no array found,
    // npos + 1 wraps to 0 and the empty text yields no numbers.
    return Numbers(array.substr(array.find('>') + 1));
}

std::map<std::string, GEOMETRY_FACTS> ReadGeometries(const std::string& path)
{
    std::string text = ReadFile(path);
    std::map<std::string, GEOMETRY_FACTS> geometries;
    for (size_t at = text.find("<geometry id=\""); at != std::string::npos; at = text.find("<geometry id=\"", at + 1))
    {
        std::string id = Between(text, at, "<geometry id=\"", "\"");
        std::string body = Between(text, at, ">", "</geometry>");
        // The reference stays valid while the triangles are appended, since nothing else is
        // inserted into the map during this pass.
        GEOMETRY_FACTS& facts = geometries[id];
        facts.positions = SourceNumbers(body, id, "-positions");
        facts.normals = SourceNumbers(body, id, "-normals");
        facts.texCoords = SourceNumbers(body, id, "-map1");
        facts.texStride = 3;
        // An empty result means the geometry has no "-map1" source, so the two-component name is
        // tried and the stride changes with it.
        if (facts.texCoords.empty())
        {
            facts.texCoords = SourceNumbers(body, id, "-UV0");
            facts.texStride = 2;
        }
        // The trailing space keeps the search to elements with attributes; material and count are
        // then looked up from this tag onwards.
        for (size_t t = body.find("<triangles "); t != std::string::npos; t = body.find("<triangles ", t + 1))
        {
            std::string symbol = Between(body, t, "material=\"", "\"");
            int count = std::atoi(Between(body, t, "count=\"", "\"").c_str());
            facts.triangles.emplace_back(symbol, count);
        }
    }
    return geometries;
}

// Image file of each material symbol, as the generators bind them.
const std::map<std::string, std::string> kSymbolImages = {
    {"body", "teapot.png"},        {"lid", "teapot_lid.png"},       {"floor", "floor_checker.tga"},
    {"bricks", "wall_bricks.bmp"}, {"stripes", "wall_stripes.bmp"}, {"marble", "pillar_marble.tga"},
    {"crate", "crate.bmp"},        {"hazard", "ramp_hazard.tga"},   {"glow", "pillar_marble.tga"},
};

// A failed ASSERT here leaves only this helper, so the calling test goes on with its next model.
void ExpectMeshMatches(const MODEL3D* model, const GEOMETRY_FACTS& facts, const std::string& what)
{
    ASSERT_NE(model->mesh, nullptr) << what;
    const MESH* mesh = model->mesh;
    EXPECT_FALSE(mesh->skinned);
    int vertexCount = static_cast<int>(facts.positions.size() / 3);
    // The sizes are asserted before the loop because it indexes the mesh's vertices and the file's
    // normals by the position count.
    ASSERT_EQ(mesh->vertices.count, vertexCount) << what;
    ASSERT_EQ(facts.normals.size(), facts.positions.size()) << what;
    const VERTEX* v = mesh->vertices.Vertices();
    for (int i = 0; i < vertexCount; ++i)
    {
        for (int k = 0; k < 3; ++k)
        {
            ASSERT_FLOAT_EQ(v[i].position[k], facts.positions[i * 3 + k]) << what << " vertex " << i;
            ASSERT_FLOAT_EQ(v[i].normal[k], facts.normals[i * 3 + k]) << what << " vertex " << i;
        }
        ASSERT_EQ(v[i].position[3], 1.0f);
        // With stride 3, vertex 2 reads its pair at 6 and 7; with stride 2, at 4 and 5.
        ASSERT_FLOAT_EQ(v[i].texCoord0[0], facts.texCoords[i * facts.texStride]) << what << " vertex " << i;
        // The import flips the vertical coordinate: 0.25 in the file must arrive as 0.75.
        ASSERT_FLOAT_EQ(v[i].texCoord0[1], 1.0f - facts.texCoords[i * facts.texStride + 1]) << what << " vertex " << i;
        // The files' single coordinate set is expected in both texture coordinate slots.
        ASSERT_EQ(v[i].texCoord1[0], v[i].texCoord0[0]);
        ASSERT_EQ(v[i].texCoord1[1], v[i].texCoord0[1]);
    }

    // Equal counts are required before the walk below, which follows part->next once per entry
    // without testing for the end of the list.
    ASSERT_EQ(mesh->parts.count, static_cast<int>(facts.triangles.size())) << what;
    const SUBMESH* part = mesh->parts.first;
    for (const auto& [symbol, count] : facts.triangles)
    {
        // Every index of the shipped files fits its mesh, so every triangle is kept.
        EXPECT_EQ(part->indices.count, count * 3) << what << " " << symbol;
        ASSERT_NE(part->material, nullptr) << what << " " << symbol;
        const MATERIAL* material = part->material;
        ASSERT_EQ(material->textureCount, 1) << what << " " << symbol;
        EXPECT_EQ(std::string(material->textures[0]->fullPath), "data/" + kSymbolImages.at(symbol)) << symbol;
        // The image was decoded; all shipped images are opaque.
        EXPECT_GT(material->textures[0]->image->width, 0) << symbol;
        EXPECT_FALSE(material->hasAlpha) << symbol;
        part = part->next;
    }
}

// An absolute tolerance, for values that pass through the axis turn: a result expected to be 0 may
// carry a tiny rounding error that EXPECT_FLOAT_EQ would reject.
void ExpectNear(float actual, float expected, const std::string& what)
{
    EXPECT_NEAR(actual, expected, 1e-5f) << what;
}

TEST(ImportDemoFiles, TheDemoScenesLoadWithWhatTheFilesHold)
{
    EnsureGlWindow();
    std::map<std::string, GEOMETRY_FACTS> teapotFacts = ReadGeometries("data/teapot.DAE");
    std::map<std::string, GEOMETRY_FACTS> roomFacts = ReadGeometries("data/PruebaLuces.DAE");
    ASSERT_EQ(teapotFacts.size(), 1u);
    ASSERT_EQ(roomFacts.size(), 6u);

    SCENE scene;
    // Created before the first load, so its count covers the teapots and the room together and can
    // be compared with the uploads total.
    GlCallRecorder recorder;
    for (int i = 0; i < 32; ++i)
    {
        ASSERT_TRUE(LoadModelFile(scene.AddModel(&scene.models))) << i;
    }
    ASSERT_TRUE(LoadLightsFile(&scene));
    ASSERT_EQ(scene.models.count, 33);

    // Teapots: one node each, its own copy of the mesh, placed by its translate (Y-up: no turn).
    const GEOMETRY_FACTS& teapot = teapotFacts.at("teapot-mesh");
    int uploads = 0;
    MODEL3D* model = scene.models.first;
    // model is declared outside the loop on purpose: after 32 steps it points at the 33rd entry,
    // the room's root.
    for (int i = 0; i < 32; ++i, model = NextInList(model))
    {
        ASSERT_EQ(ModelTreeShape(model), "Teapot");
        ExpectMeshMatches(model->firstChild, teapot, "teapot " + std::to_string(i));
        EXPECT_FLOAT_EQ(model->firstChild->nodeMatrix[13], -18.1125f);
        // One upload for the vertex array plus one per index list, so a mesh with two triangles
        // elements adds 3.
        uploads += 1 + static_cast<int>(teapot.triangles.size());
    }
    const MATERIAL* lid = scene.models.first->firstChild->mesh->parts.first->next->material;
    EXPECT_FLOAT_EQ(lid->emission.r, 0.05f);
    EXPECT_FLOAT_EQ(lid->emission.g, 0.03f);
    EXPECT_EQ(lid->blendMode, 0);

    // The room: every node with geometry, the group "Boxes" without, lights and camera nodes left out.
    MODEL3D* mapRoot = model;
    EXPECT_STREQ(mapRoot->name, "Map root");
    // Parentheses enclose the children of the node before them: BoxC hangs below BoxB, not beside
    // it.
    EXPECT_EQ(ModelTreeShape(mapRoot), "Floor,Walls,Pillar01,Pillar02,Boxes(BoxA,BoxB(BoxC)),Ramp,GlowOrb");
    const std::pair<MODEL3D*, const char*> placed[] = {
        {ChildAt(mapRoot, 0), "floor-mesh"},
        {ChildAt(mapRoot, 1), "walls-mesh"},
        {ChildAt(mapRoot, 2), "pillar-mesh"},
        {ChildAt(mapRoot, 3), "pillar-mesh"},
        {ChildAt(ChildAt(mapRoot, 4), 0), "box-mesh"},
        {ChildAt(ChildAt(mapRoot, 4), 1), "box-mesh"},
        {ChildAt(ChildAt(ChildAt(mapRoot, 4), 1), 0), "box-mesh"},
        {ChildAt(mapRoot, 5), "ramp-mesh"},
        {ChildAt(mapRoot, 6), "orb-mesh"},
    };
    // The nodes that instance one geometry with one material binding share its mesh, uploaded once.
    std::map<std::string, const MESH*> meshOfGeometry;
    for (const auto& [node, geometry] : placed)
    {
        ExpectMeshMatches(node, roomFacts.at(geometry), node->name);
        // emplace stores the mesh only for a geometry not met before. Pillar01 puts its mesh in
        // the map, then Pillar02 finds that entry and must hold the same pointer. The nine nodes
        // thus add uploads for just six geometries.
        const auto [shared, first] = meshOfGeometry.emplace(geometry, node->mesh);
        EXPECT_EQ(shared->second, node->mesh) << node->name;
        if (first)
        {
            uploads += 1 + static_cast<int>(roomFacts.at(geometry).triangles.size());
        }
    }
    EXPECT_EQ(ChildAt(mapRoot, 4)->mesh, nullptr);
    // All vertex arrays and index lists reached GL.
    EXPECT_EQ(recorder.Count("glBufferSubData"), uploads);

    // Z-up document: top-level nodes are turned, nested ones are not.
    const MODEL3D* floor = ChildAt(mapRoot, 0);
    // Elements 12 to 14 of a node matrix hold the translation. The turn takes (x, y, z) to (x, z,
    // -y), so the -8 expected in z stands for 8 along the document's y.
    ExpectNear(floor->nodeMatrix[12], 0.0f, "floor x");
    ExpectNear(floor->nodeMatrix[13], 0.0f, "floor y");
    ExpectNear(floor->nodeMatrix[14], -8.0f, "floor z");
    const MODEL3D* walls = ChildAt(mapRoot, 1);
    ExpectNear(walls->nodeMatrix[14], -8.0f, "walls z");
    const MODEL3D* boxes = ChildAt(mapRoot, 4);
    ExpectNear(boxes->nodeMatrix[12], 10.5f, "boxes x");
    ExpectNear(boxes->nodeMatrix[13], 0.0f, "boxes y");
    ExpectNear(boxes->nodeMatrix[14], -10.0f, "boxes z");
    const MODEL3D* boxA = ChildAt(boxes, 0);
    // A nested translate stays in the document's own axes, relative to the turned parent, so a
    // height of 1 remains in z. Turning it again would move it to y.
    ExpectNear(boxA->nodeMatrix[14], 1.0f, "box A z");
    const MODEL3D* boxB = ChildAt(boxes, 1);
    ExpectNear(boxB->nodeMatrix[12], 0.5f, "box B x");
    ExpectNear(boxB->nodeMatrix[13], 2.6f, "box B y");
    ExpectNear(boxB->nodeMatrix[14], 0.75f, "box B z");

    // The glowing orb: transparency 0.5 and a bright emission.
    const MATERIAL* glow = ChildAt(mapRoot, 6)->mesh->parts.first->material;
    EXPECT_EQ(glow->blendMode, 1);
    EXPECT_FLOAT_EQ(glow->alpha, 0.5f);
    EXPECT_FLOAT_EQ(glow->emission.r, 0.75f);
    EXPECT_FLOAT_EQ(glow->emission.g, 0.6375f);
    EXPECT_FLOAT_EQ(glow->emission.b, 0.375f);
    EXPECT_FLOAT_EQ(glow->emission.a, 1.0f);
    const MATERIAL* hazard = ChildAt(mapRoot, 5)->mesh->parts.first->material;
    EXPECT_EQ(hazard->blendMode, 0);
    EXPECT_FLOAT_EQ(hazard->emission.g, 0.08f);

    // Lights: the ambient colour, then Omni01, Spot01 and Omni02 in node order (the Sun is directional).
    EXPECT_FLOAT_EQ(scene.ambient.r, 0.15f);
    EXPECT_FLOAT_EQ(scene.ambient.a, 1.0f);
    // Asserted because the loop below steps through exactly three lights.
    ASSERT_EQ(scene.lights.count, 3);
    struct LIGHT_CASE
    {
        int type;
        VECTOR3 position;
        COLOR4 color;
        float multiplier, start, end, hotspot, falloff;
    };
    // Positions are given after the turn: (-8, 9, -4) corresponds to (-8, 4, 9) in Z-up axes. Type
    // 2 is the spot, the one row with a hotspot and falloff; the others expect 0 there.
    const LIGHT_CASE expected[] = {
        {1, {-8, 9, -4}, {1, 0.85f, 0.7f, 1}, 1.2f, 8, 30, 0, 0},
        {2, {6, 11, 0}, {0.7f, 0.8f, 1, 1}, 1.5f, 12, 40, 35, 50},
        {1, {0, 3, -21}, {0.3f, 0.5f, 1, 1}, 0.6f, 0, 0, 0, 0},
    };
    const LIGHT* light = scene.lights.first;
    for (int i = 0; i < 3; ++i, light = NextInList(light))
    {
        std::string what = "light " + std::to_string(i);
        const LIGHT_CASE& e = expected[i];
        // Slots follow list order from 0, so the skipped directional light must not leave a gap.
        EXPECT_EQ(light->slot, i);
        EXPECT_EQ(light->type, e.type) << what;
        ExpectNear(light->position.x, e.position.x, what);
        ExpectNear(light->position.y, e.position.y, what);
        ExpectNear(light->position.z, e.position.z, what);
        // Exact equality is wanted here: the matrix translation and the position must be the same
        // numbers, not merely close.
        EXPECT_EQ(light->matrix[12], light->position.x);
        EXPECT_EQ(light->matrix[13], light->position.y);
        EXPECT_EQ(light->matrix[14], light->position.z);
        EXPECT_FLOAT_EQ(light->color.r, e.color.r) << what;
        EXPECT_FLOAT_EQ(light->color.g, e.color.g) << what;
        EXPECT_FLOAT_EQ(light->color.b, e.color.b) << what;
        EXPECT_FLOAT_EQ(light->color.a, 1.0f) << what;
        EXPECT_FLOAT_EQ(light->multiplier, e.multiplier) << what;
        EXPECT_FLOAT_EQ(light->attenuationStart, e.start) << what;
        EXPECT_FLOAT_EQ(light->attenuationEnd, e.end) << what;
        EXPECT_FLOAT_EQ(light->hotspot, e.hotspot) << what;
        EXPECT_FLOAT_EQ(light->falloff, e.falloff) << what;
    }
    // The spot aims at Spot01.Target, translated (2, 10, 0) in the Z-up document.
    const LIGHT* spot = NextInList(scene.lights.first);
    // The target gets the same turn as the positions: 10 along y becomes -10 along z, and the
    // height of 0 lands in y.
    ExpectNear(spot->target.x, 2.0f, "spot target");
    ExpectNear(spot->target.y, 0.0f, "spot target");
    ExpectNear(spot->target.z, -10.0f, "spot target");
    // A non-null stack would mean that some matrix pushed during the loads was never popped.
    EXPECT_EQ(g_ImportContext.matrixStack, nullptr);
}

} // namespace
