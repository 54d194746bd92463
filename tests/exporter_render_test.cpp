// Documents laid out as common exporters write them (tests/data/exporters/), loaded through the import and drawn
// through the engine's frame pass, judged pixel by pixel: each face where the camera projects it in its own
// flat colour, nothing where no face may be, the faces turned to the camera lit by a light beside it (so their
// winding and normals came through), and an image named by a document opened by its bare file name decoded
// and shown. Frames are saved as test-artifacts/exporter_*.png in the build directory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "import/import_report.h"
#include "math/matrix_stack.h"
#include "platform/window.h"
#include "render/image.h"
#include "render/texture.h"
#include "scene/scene.h"
#include "scene/scene_globals.h"
#include "tests/render_fixtures.h"
#include "tools/tool_support.h"

namespace
{

const std::string kExporters = std::string(TARN_SOURCE_DIR) + "/tests/data/exporters/";

// The world matrix of the (first) model that carries a mesh.
class MESH_MATRIX_VISITOR : public MODEL_VISITOR
{
public:
    MATRIX4 world;
    bool found = false;

    bool Enter(MODEL3D* model) override
    {
        if (model->mesh && !found)
        {
            world = *g_ModelMatrixStack->top;
            found = true;
        }
        return true;
    }
};

class ExporterRenderTest : public ::testing::Test
{
protected:
    SCENE scene;
    MODEL3D* root = nullptr;
    CAMERA3D* camera = nullptr;
    VECTOR3 eye = {0.0f, 0.0f, 0.0f};

    void SetUp() override
    {
        EnsureRenderEngine();
        scene.ambient = {0.0f, 0.0f, 0.0f, 0.0f};
        g_Scene = &scene;
    }
    void TearDown() override
    {
        g_ImportOptions.extended = false;
        g_Scene = nullptr;
        g_LitScene = nullptr;
        g_ActiveCamera = g_DefaultCamera;
    }

    // Loads the document (extended import or not), keeping only its geometry: the tests light it themselves.
    void Load(const std::string& path, bool extended)
    {
        g_ImportOptions.extended = extended;
        root = scene.AddModel(&scene.models);
        ASSERT_TRUE(LoadModelFileFrom(root, path)) << path << ": " << ImportFailureReason();
    }

    // The camera at (0, eyeY, eyeZ) looking at the origin. Without a light the scene lights nothing: each
    // face shows its emission alone.
    void Look(float eyeY, float eyeZ)
    {
        camera = scene.AddCamera();
        PlaceCamera(camera, eyeY, eyeZ);
        eye = {0.0f, eyeY, eyeZ};
    }
    // A light at the camera.
    void LightUp() { AddPointLight(&scene, eye.x, eye.y, eye.z, 0.6f, 0.6f, 0.6f); }

    MATRIX4 MeshWorldMatrix()
    {
        scene.Tick(); // the camera's matrices and the models' transforms as they are drawn
        MESH_MATRIX_VISITOR visitor;
        g_ModelMatrixStack->LoadTop(scene.rootMatrix);
        WalkModels(scene.models.first, &visitor);
        EXPECT_TRUE(visitor.found);
        return visitor.world;
    }

    // Where the camera puts a world point, in window pixels (y up).
    PIXEL Project(const VECTOR3& p) const { return ProjectToWindow(camera, p); }
};

VECTOR3 Transform(const MATRIX4& m, float x, float y, float z)
{
    const VECTOR4 local = {x, y, z, 1.0f};
    VECTOR4 world;
    TransformVector4(&world, &m, &local);
    return {world.x, world.y, world.z};
}

float Dot(const VECTOR3& a, const VECTOR3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

VECTOR3 Minus(const VECTOR3& a, const VECTOR3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// The faces of tests/data/exporters/cube_multi_offset.dae (half-size 1 about the origin): outward normal and
// emission colour.
struct CUBE_FACE
{
    const char* name;
    float normal[3];
    RGB colour;
};

const CUBE_FACE kCubeFaces[] = {
    {"+x", {1, 0, 0}, Colour255(0.9f, 0.1f, 0.1f)}, {"-x", {-1, 0, 0}, Colour255(0.1f, 0.9f, 0.9f)},
    {"+y", {0, 1, 0}, Colour255(0.1f, 0.9f, 0.1f)}, {"-y", {0, -1, 0}, Colour255(0.9f, 0.1f, 0.9f)},
    {"+z", {0, 0, 1}, Colour255(0.1f, 0.1f, 0.9f)}, {"-z", {0, 0, -1}, Colour255(0.9f, 0.9f, 0.1f)},
};

} // namespace

// Triangles whose inputs use three offsets (positions, normals and texture coordinates each through their own
// index): the default import must de-index them into the cube as written.
TEST_F(ExporterRenderTest, MultiOffsetCubeShowsEachFaceInItsColour)
{
    Load(kExporters + "cube_multi_offset.dae", false);
    Look(3.0f, 6.0f);
    root->rotation = {0.0f, 35.0f, 0.0f}; // three faces toward the camera
    const MATRIX4 world = MeshWorldMatrix();
    const FRAME frame = TickRenderAndReadBack(&scene);
    SaveArtifact(frame, "exporter_cube.png");

    int facing = 0;
    for (const CUBE_FACE& face : kCubeFaces)
    {
        const VECTOR3 centre = Transform(world, face.normal[0], face.normal[1], face.normal[2]);
        const VECTOR3 outward = Minus(centre, Transform(world, 0, 0, 0));
        if (Dot(outward, Minus(eye, centre)) <= 0.1f)
        {
            continue;
        }
        ++facing;
        const PIXEL at = Project(centre);
        EXPECT_LT(Difference(frame.At(at.x, at.y), face.colour), 30.0f)
            << "face " << face.name << " at " << at.x << ", " << at.y;
    }
    EXPECT_EQ(facing, 3);

    // Around the cube's projected outline, nothing is drawn.
    int left = frame.width, right = 0, bottom = frame.height, top = 0;
    for (int corner = 0; corner < 8; ++corner)
    {
        const PIXEL p =
            Project(Transform(world, corner & 1 ? 1.0f : -1.0f, corner & 2 ? 1.0f : -1.0f, corner & 4 ? 1.0f : -1.0f));
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        bottom = std::min(bottom, p.y);
        top = std::max(top, p.y);
    }
    const int middleX = (left + right) / 2, middleY = (bottom + top) / 2;
    for (const PIXEL outside : {PIXEL{left - 12, middleY}, PIXEL{right + 12, middleY}, PIXEL{middleX, top + 12},
                                PIXEL{middleX, bottom - 12}, PIXEL{left - 12, top + 12}})
    {
        EXPECT_LT(Difference(frame.At(outside.x, outside.y), Background()), 6.0f)
            << "outside the cube at " << outside.x << ", " << outside.y;
    }

    // A light beside the camera brightens every face turned to the camera: their windings survived culling and
    // their normals (listed in an order of their own) point outward.
    LightUp();
    const FRAME lit = TickRenderAndReadBack(&scene);
    SaveArtifact(lit, "exporter_cube_lit.png");
    for (const CUBE_FACE& face : kCubeFaces)
    {
        const VECTOR3 centre = Transform(world, face.normal[0], face.normal[1], face.normal[2]);
        if (Dot(Minus(centre, Transform(world, 0, 0, 0)), Minus(eye, centre)) <= 0.1f)
        {
            continue;
        }
        const PIXEL at = Project(centre);
        const RGB before = frame.At(at.x, at.y);
        const RGB after = lit.At(at.x, at.y);
        EXPECT_GT((after.r + after.g + after.b) - (before.r + before.g + before.b), 60.0f) << "face " << face.name;
    }
}

// Polylists of quads, triangles and an eight-sided polygon, sources named "...-map-0", a Z-up document: the
// extended import draws the duck upright (turned to Y up) with its body, head and beak where they belong.
TEST_F(ExporterRenderTest, PolylistDuckIsDrawnUprightWithBodyHeadAndBeak)
{
    Load(kExporters + "duck_polylist.dae", true);
    Look(1.0f, 7.0f);
    const MATRIX4 world = MeshWorldMatrix();
    const FRAME frame = TickRenderAndReadBack(&scene);
    SaveArtifact(frame, "exporter_duck.png");

    const RGB body = Colour255(0.95f, 0.8f, 0.1f);
    const RGB beak = Colour255(0.95f, 0.35f, 0.0f);
    // Points of the document (x forward, z up) on the surfaces seen from the camera, and where nothing is.
    struct PROBE
    {
        const char* what;
        VECTOR3 document;
        bool drawn;
        RGB colour;
    };
    const PROBE probes[] = {
        {"body", {0.0f, -0.7f, 0.0f}, true, body},           {"head", {0.9f, -0.45f, 1.0f}, true, body},
        {"tail", {-1.15f, -0.3f, 0.35f}, true, body},        {"beak", {1.55f, -0.05f, 0.91f}, true, beak},
        {"above the back", {-0.8f, 0.0f, 1.3f}, false, {}},  {"below the belly", {0.0f, 0.0f, -1.2f}, false, {}},
        {"past the beak", {2.2f, 0.0f, 0.9f}, false, {}},    {"under the beak", {1.6f, 0.0f, 0.4f}, false, {}},
        {"behind the tail", {-1.8f, 0.0f, 0.3f}, false, {}},
    };
    for (const PROBE& probe : probes)
    {
        const PIXEL at = Project(Transform(world, probe.document.x, probe.document.y, probe.document.z));
        const RGB seen = frame.At(at.x, at.y, 1);
        if (probe.drawn)
        {
            EXPECT_LT(Difference(seen, probe.colour), 30.0f) << probe.what << " at " << at.x << ", " << at.y;
        }
        else
        {
            EXPECT_LT(Difference(seen, Background()), 6.0f) << probe.what << " at " << at.x << ", " << at.y;
        }
    }
    // Up is up: the head is drawn above the body's centre.
    EXPECT_GT(Project(Transform(world, 0.9f, 0.0f, 1.0f)).y, Project(Transform(world, 0.0f, 0.0f, 0.0f)).y + 40);

    LightUp();
    const FRAME lit = TickRenderAndReadBack(&scene);
    SaveArtifact(lit, "exporter_duck_lit.png");
    for (const PROBE& probe : probes)
    {
        if (!probe.drawn)
        {
            continue;
        }
        const PIXEL at = Project(Transform(world, probe.document.x, probe.document.y, probe.document.z));
        const RGB before = frame.At(at.x, at.y, 1);
        const RGB after = lit.At(at.x, at.y, 1);
        EXPECT_GT((after.r + after.g + after.b) - (before.r + before.g + before.b), 40.0f) << probe.what;
    }
}

namespace
{
// The four cells of the exporter documents' textures, at the centres of a 2 x 2 square's quarters (model units
// from the square's centre) and in the image's colours.
struct QUARTER
{
    float x, y;
    RGB colour;
};
const QUARTER kQuarters[] = {{-0.5f, 0.5f, {220, 30, 30}},
                             {0.5f, 0.5f, {30, 200, 40}},
                             {-0.5f, -0.5f, {40, 60, 220}},
                             {0.5f, -0.5f, {240, 240, 240}}};

struct TEXTURED_CASE
{
    const char* name;
    const char* directory; // the test changes into it before the load; empty: stays at the repository root
    const char* path;      // as given to the load; without a directory, below the repository root
};

void PrintTo(const TEXTURED_CASE& c, std::ostream* out)
{
    *out << c.name;
}

class TexturedDocument : public ExporterRenderTest, public ::testing::WithParamInterface<TEXTURED_CASE>
{
};
} // namespace

// The image is named by its bare file name, so it resolves against the document's directory: "./" for a
// document opened by its bare file name, a directory with dots in it otherwise. Either way it must decode and
// show: the square's four quarters in the image's four colours.
TEST_P(TexturedDocument, ImageDecodesAndShows)
{
    const TEXTURED_CASE& c = GetParam();
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    if (*c.directory)
    {
        ASSERT_EQ(chdir((std::string(TARN_SOURCE_DIR) + "/" + c.directory).c_str()), 0);
    }
    const std::string path = *c.directory ? std::string(c.path) : std::string(TARN_SOURCE_DIR) + "/" + c.path;
    root = scene.AddModel(&scene.models);
    const bool loaded = LoadModelFileFrom(root, path);
    ASSERT_EQ(chdir(previous), 0);
    ASSERT_TRUE(loaded) << ImportFailureReason();

    ASSERT_NE(root->firstChild, nullptr);
    const MESH* mesh = root->firstChild->mesh;
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(mesh->parts.first, nullptr);
    const MATERIAL* material = mesh->parts.first->material;
    ASSERT_NE(material, nullptr);
    ASSERT_EQ(material->textureCount, 1);
    const TEXTURE* texture = material->textures[0];
    ASSERT_NE(texture->image, nullptr);
    EXPECT_EQ(texture->image->width, 16) << texture->fullPath;
    EXPECT_EQ(texture->image->height, 16) << texture->fullPath;

    // The texture as it is: white ambient light, which reaches the shaders only from a scene with a light (here
    // a dark one).
    scene.ambient = {1.0f, 1.0f, 1.0f, 0.0f};
    Look(0.0f, 3.0f);
    AddPointLight(&scene, eye.x, eye.y, eye.z, 0.0f, 0.0f, 0.0f);
    const FRAME frame = TickRenderAndReadBack(&scene);
    SaveArtifact(frame, std::string("exporter_textured_") + c.name + ".png");
    for (const QUARTER& quarter : kQuarters)
    {
        const PIXEL at = Project({quarter.x, quarter.y, 0.0f});
        EXPECT_LT(Difference(frame.At(at.x, at.y), quarter.colour), 40.0f)
            << "quarter at " << quarter.x << ", " << quarter.y;
    }
}

INSTANTIATE_TEST_SUITE_P(OpenedBy, TexturedDocument,
                         ::testing::Values(TEXTURED_CASE{"bare_name", "tests/data/exporters", "textured_plane.dae"},
                                           TEXTURED_CASE{"dotted_directory", "",
                                                         "tests/data/../data/exporters/textured_plane.dae"}),
                         [](const ::testing::TestParamInfo<TEXTURED_CASE>& info)
                         { return std::string(info.param.name); });

// TGA files as exporters write them (tests/data/exporters/textured_tga.dae): a 24-bit file stored bottom row
// first, a run-length encoded one stored top row first, and one that does not exist. The extended import shows
// both images the right way up, the four quarters in the image's four colours, and draws the square whose image
// is missing with the material's own colour (white under an ambient light its ambient reflectance turns white)
// instead of black. The default import reads none of them: all three squares sample an empty texture and stay
// black.
TEST_F(ExporterRenderTest, ExporterTgaTexturesShowInTheExtendedImport)
{
    const float squareCentres[] = {-2.2f, 0.0f, 2.2f};
    const char* squareNames[] = {"24-bit", "run-length", "missing"};
    const RGB white = {255, 255, 255};
    const RGB black = {0, 0, 0};
    for (bool extended : {true, false})
    {
        SCOPED_TRACE(extended ? "extended import" : "default import");
        SCENE drawn;
        // The textures as they are: the extended import reads the effects' ambient reflectance of 0.2, which
        // an ambient light of 5 makes white; the default import leaves it white.
        const float ambient = extended ? 5.0f : 1.0f;
        drawn.ambient = {ambient, ambient, ambient, 0.0f};
        g_Scene = &drawn;
        g_ImportOptions.extended = extended;
        MODEL3D* loaded = drawn.AddModel(&drawn.models);
        ASSERT_TRUE(LoadModelFileFrom(loaded, kExporters + "textured_tga.dae")) << ImportFailureReason();
        const IMPORT_REPORT report = g_ImportReport;
        camera = drawn.AddCamera();
        PlaceCamera(camera, 0.0f, 6.0f);
        AddPointLight(&drawn, 0.0f, 0.0f, 6.0f, 0.0f, 0.0f, 0.0f);
        const FRAME frame = TickRenderAndReadBack(&drawn);
        SaveArtifact(frame, std::string("exporter_textured_tga_") + (extended ? "extended" : "default") + ".png");

        for (int square = 0; square < 3; ++square)
        {
            for (const QUARTER& quarter : kQuarters)
            {
                const PIXEL at = Project({squareCentres[square] + quarter.x, quarter.y, 0.0f});
                const RGB expected = !extended ? black : square == 2 ? white : quarter.colour;
                EXPECT_LT(Difference(frame.At(at.x, at.y), expected), 40.0f)
                    << squareNames[square] << " square, quarter at " << quarter.x << ", " << quarter.y;
            }
        }
        // The missing file is named among what the import left out, with its reason; in the default import the
        // two TGA files are too, as variants the engine's own reader does not take.
        std::vector<std::string> skipped;
        for (const IMPORT_SKIP& skip : report.skipped)
        {
            skipped.push_back(skip.what + ": " + skip.reason);
        }
        const std::string missing = "texture \"textured_tga_missing.tga\" of material \"missing-material\": missing "
                                    "file";
        const std::string unsupported = "texture \"textured_tga_24bit.tga\" of material \"uncompressed-material\": "
                                        "unsupported TGA variant";
        auto listed = [&](const std::string& start)
        {
            return std::any_of(skipped.begin(), skipped.end(),
                               [&](const std::string& s) { return s.compare(0, start.size(), start) == 0; });
        };
        EXPECT_TRUE(listed(missing)) << ::testing::PrintToString(skipped);
        EXPECT_EQ(listed(unsupported), !extended) << ::testing::PrintToString(skipped);
        EXPECT_EQ(skipped.size(), extended ? 1u : 3u) << ::testing::PrintToString(skipped);
        g_Scene = &scene;
    }
}

namespace
{
// A world point (the documents below are Y-up with identity node transforms) and what must be drawn there.
struct POINT_PROBE
{
    const char* what;
    VECTOR3 at;
    bool drawn;
    RGB colour; // when drawn
};

struct PROBED_CASE
{
    const char* name;
    bool extended;
    std::vector<POINT_PROBE> probes;
};
} // namespace

// Exporters write an empty material group (a triangles element of count 0, no p) for a material no face uses,
// often first (tests/data/exporters/empty_material_group.dae). The extended import leaves out only that group,
// and says so, and draws both panels of the mesh in their colours; the default import still drops the whole
// mesh by its first triangles element.
TEST_F(ExporterRenderTest, EmptyFirstMaterialGroupLeavesTheRestOfTheMeshDrawn)
{
    const RGB left = Colour255(0.9f, 0.5f, 0.1f);
    const RGB right = Colour255(0.1f, 0.6f, 0.9f);
    const PROBED_CASE cases[] = {
        {"extended",
         true,
         {{"left panel", {-1.0f, 0.0f, 0.0f}, true, left},
          {"right panel", {1.0f, 0.0f, 0.0f}, true, right},
          {"above the panels", {0.0f, 1.5f, 0.0f}, false, {}}}},
        {"default",
         false,
         {{"left panel", {-1.0f, 0.0f, 0.0f}, false, {}}, {"right panel", {1.0f, 0.0f, 0.0f}, false, {}}}},
    };
    for (const PROBED_CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        SCENE drawn;
        drawn.ambient = {0.0f, 0.0f, 0.0f, 0.0f};
        g_Scene = &drawn;
        g_ImportOptions.extended = c.extended;
        ASSERT_TRUE(LoadModelFileFrom(drawn.AddModel(&drawn.models), kExporters + "empty_material_group.dae"))
            << ImportFailureReason();
        const IMPORT_REPORT report = g_ImportReport;
        camera = drawn.AddCamera();
        PlaceCamera(camera, 0.0f, 5.0f);
        const FRAME frame = TickRenderAndReadBack(&drawn);
        SaveArtifact(frame, std::string("exporter_empty_group_") + c.name + ".png");
        for (const POINT_PROBE& probe : c.probes)
        {
            const PIXEL at = Project(probe.at);
            EXPECT_LT(Difference(frame.At(at.x, at.y), probe.drawn ? probe.colour : Background()), 30.0f)
                << probe.what << " at " << at.x << ", " << at.y;
        }
        const bool groupReported = std::any_of(report.skipped.begin(), report.skipped.end(),
                                               [](const IMPORT_SKIP& s) {
                                                   return s.what == "triangles of geometry \"Panels-mesh\"" &&
                                                          s.reason.find("empty group") != std::string::npos;
                                               });
        EXPECT_EQ(groupReported, c.extended);
        g_Scene = &scene;
    }
}

// A morph controller (tests/data/exporters/morph_base.dae) over a square whose right edge one target pulls out
// to x = 3 at weight 0.5 and whose top edge another raises to y = 3 at weight 0: the extended import draws the
// base square with the first target half applied (the right edge at x = 2) and the second not at all; the base
// lists its corners out of position order, so a blend that took vertices for positions would move the wrong
// corners. The default import draws nothing of it.
TEST_F(ExporterRenderTest, MorphControllerDrawsItsBaseMeshAtTheTargetsWeights)
{
    const RGB flag = Colour255(0.1f, 0.7f, 0.6f);
    const PROBED_CASE cases[] = {
        {"extended",
         true,
         {{"base centre", {0.0f, 0.0f, 0.0f}, true, flag},
          {"the half-pulled right part", {1.7f, 0.0f, 0.0f}, true, flag},
          {"lower right corner", {1.8f, -0.8f, 0.0f}, true, flag},
          {"past the blended right edge", {2.4f, 0.0f, 0.0f}, false, {}},
          {"where the weightless target would reach", {0.0f, 1.5f, 0.0f}, false, {}},
          {"left of the base", {-1.4f, 0.0f, 0.0f}, false, {}}}},
        {"default", false, {{"base centre", {0.0f, 0.0f, 0.0f}, false, {}}}},
    };
    for (const PROBED_CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        SCENE drawn;
        drawn.ambient = {0.0f, 0.0f, 0.0f, 0.0f};
        g_Scene = &drawn;
        g_ImportOptions.extended = c.extended;
        ASSERT_TRUE(LoadModelFileFrom(drawn.AddModel(&drawn.models), kExporters + "morph_base.dae"))
            << ImportFailureReason();
        camera = drawn.AddCamera();
        PlaceCamera(camera, 0.0f, 6.0f);
        const FRAME frame = TickRenderAndReadBack(&drawn);
        SaveArtifact(frame, std::string("exporter_morph_") + c.name + ".png");
        for (const POINT_PROBE& probe : c.probes)
        {
            const PIXEL at = Project(probe.at);
            EXPECT_LT(Difference(frame.At(at.x, at.y), probe.drawn ? probe.colour : Background()), 30.0f)
                << probe.what << " at " << at.x << ", " << at.y;
        }
        g_Scene = &scene;
    }
}
