// Materials as exporters write them (tests/data/exporters/, tools/gen_exporter_styles.py), loaded through the
// extended import and drawn through the engine's frame pass, judged pixel by pixel: colour-only lambert, phong,
// blinn and constant materials in their own colours (under ambient light alone and under a light), see-through
// ones blended over the background, a diffuse map drawn while the bump map declared before it is not, a texture
// on the coordinate set its instance binds, and a JPEG named by percent-encoded URIs. Frames are saved as
// test-artifacts/material_*.png in the build directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "import/import_report.h"
#include "platform/window.h"
#include "render/texture.h"
#include "scene/scene.h"
#include "scene/scene_globals.h"
#include "tests/render_fixtures.h"
#include "tools/tool_support.h"

namespace
{

const std::string kExporters = std::string(TARN_SOURCE_DIR) + "/tests/data/exporters/";

std::string Described(const RGB& c)
{
    return "(" + std::to_string(int(c.r)) + ", " + std::to_string(int(c.g)) + ", " + std::to_string(int(c.b)) + ")";
}

// The four cells of textured_plane_checker.png at the centres of a 2 x 2 square's quarters, in model units from
// the square's centre.
struct QUARTER
{
    float x, y;
    RGB colour;
};
const QUARTER kQuarters[] = {{-0.5f, 0.5f, {220, 30, 30}},
                             {0.5f, 0.5f, {30, 200, 40}},
                             {-0.5f, -0.5f, {40, 60, 220}},
                             {0.5f, -0.5f, {240, 240, 240}}};

class MaterialRenderTest : public ::testing::Test
{
protected:
    SCENE scene;
    CAMERA3D* camera = nullptr;
    MODEL3D* root = nullptr;

    void SetUp() override
    {
        EnsureRenderEngine();
        g_Scene = &scene;
        camera = scene.AddCamera();
        PlaceCamera(camera, 0.0f, 8.0f);
    }
    void TearDown() override
    {
        g_ImportOptions.extended = false;
        g_Scene = nullptr;
        g_LitScene = nullptr;
        g_ActiveCamera = g_DefaultCamera;
    }

    void Load(const std::string& file, bool extended = true)
    {
        g_ImportOptions.extended = extended;
        root = scene.AddModel(&scene.models);
        ASSERT_TRUE(LoadModelFileFrom(root, kExporters + file)) << file << ": " << ImportFailureReason();
    }

    // Ambient light alone: each surface shows its ambient reflectance times its texture, plus its emission. The
    // ambient colour reaches the shaders only from a scene with a light, here a dark one.
    void AmbientOnly(float level)
    {
        scene.ambient = {level, level, level, 0.0f};
        AddPointLight(&scene, 0.0f, 0.0f, 8.0f, 0.0f, 0.0f, 0.0f);
    }

    // Where the camera puts a point of the plane z = 0, in window pixels (y up).
    PIXEL Project(float x, float y) const { return ProjectToWindow(camera, {x, y, 0.0f}); }

    // The checker's four quarters on the square centred at (x, 0).
    void ExpectChecker(const FRAME& frame, float x, const char* what)
    {
        for (const QUARTER& quarter : kQuarters)
        {
            const PIXEL at = Project(x + quarter.x, quarter.y);
            const RGB seen = frame.At(at.x, at.y);
            EXPECT_LT(Difference(seen, quarter.colour), 40.0f)
                << what << ", quarter at " << quarter.x << ", " << quarter.y << ": " << Described(seen);
        }
    }

    std::vector<std::string> Reported() const
    {
        std::vector<std::string> lines;
        for (const IMPORT_SKIP& skip : g_ImportReport.skipped)
        {
            lines.push_back(skip.what + ": " + skip.reason);
        }
        return lines;
    }
};

// The squares of material_colours.dae: centre, colour under white ambient light alone, diffuse reflectance, and
// the opacity the document writes.
struct COLOUR_SQUARE
{
    const char* name;
    float x, y;
    RGB ambientOnly; // 0..1 per channel
    RGB diffuse;     // 0..1 per channel
    float opacity;
};

const COLOUR_SQUARE kColourSquares[] = {
    {"lambert", -2.4f, 1.2f, {0.1f, 0.2f, 0.9f}, {0.1f, 0.2f, 0.9f}, 1.0f},
    {"phong with its own ambient", 0.0f, 1.2f, {0.45f, 0.05f, 0.05f}, {0.9f, 0.1f, 0.1f}, 1.0f},
    {"blinn", 2.4f, 1.2f, {0.1f, 0.8f, 0.2f}, {0.1f, 0.8f, 0.2f}, 1.0f},
    {"constant", -2.4f, -1.2f, {0.9f, 0.8f, 0.1f}, {0.0f, 0.0f, 0.0f}, 1.0f},
    {"A_ONE, alpha 0.5", 0.0f, -1.2f, {0.9f, 0.9f, 0.9f}, {0.9f, 0.9f, 0.9f}, 0.5f},
    {"RGB_ZERO, opacity 0.7", 2.4f, -1.2f, {0.9f, 0.9f, 0.9f}, {0.9f, 0.9f, 0.9f}, 0.7f},
};

// What the frame shows for a square's colour (0..1) at the given opacity. The draw path sends the material's
// opacity times the queued item's opacity, which is the material's again: a see-through material is drawn with
// its opacity squared.
RGB OverBackground(const RGB& colour, float opacity, const RGB& background)
{
    const float a = opacity * opacity;
    return {colour.r * 255.0f * a + background.r * (1.0f - a), colour.g * 255.0f * a + background.g * (1.0f - a),
            colour.b * 255.0f * a + background.b * (1.0f - a)};
}

} // namespace

// Colour-only materials draw their colours: under ambient light alone each square shows its ambient reflectance
// (the diffuse colour when the document gives none, nothing but its emission for a constant one), the
// see-through ones blended over the background.
TEST_F(MaterialRenderTest, ColourMaterialsShowTheirColoursUnderAmbientLight)
{
    Load("material_colours.dae");
    AmbientOnly(1.0f);
    const FRAME frame = TickRenderAndReadBack(&scene);
    SaveArtifact(frame, "material_colours_ambient.png");
    for (const COLOUR_SQUARE& square : kColourSquares)
    {
        const PIXEL at = Project(square.x, square.y);
        const RGB expected = OverBackground(square.ambientOnly, square.opacity, Background());
        const RGB seen = frame.At(at.x, at.y);
        EXPECT_LT(Difference(seen, expected), 12.0f)
            << square.name << ": " << Described(seen) << ", expected " << Described(expected);
    }
}

// Under a white light at the camera and no ambient light, the diffuse colour scales the light by the angle of
// incidence; the phong square's white highlight (specular 1, shininess 20) whitens it where it faces the eye,
// while the lambert square, which has no specular colour, keeps its blue.
TEST_F(MaterialRenderTest, ColourMaterialsAreLitByTheirDiffuseColourAndPhongHasAHighlight)
{
    Load("material_colours.dae");
    scene.ambient = {0.0f, 0.0f, 0.0f, 0.0f};
    AddPointLight(&scene, 0.0f, 0.0f, 8.0f, 1.0f, 1.0f, 1.0f);
    const FRAME frame = TickRenderAndReadBack(&scene);
    SaveArtifact(frame, "material_colours_lit.png");
    const COLOUR_SQUARE& lambert = kColourSquares[0];
    const float toLight = std::sqrt(lambert.x * lambert.x + lambert.y * lambert.y + 64.0f);
    const float incidence = 8.0f / toLight;
    const RGB expected =
        Colour255(lambert.diffuse.r * incidence, lambert.diffuse.g * incidence, lambert.diffuse.b * incidence);
    const PIXEL centre = Project(lambert.x, lambert.y);
    const RGB seen = frame.At(centre.x, centre.y);
    EXPECT_LT(Difference(seen, expected), 12.0f)
        << "lambert: " << Described(seen) << ", expected " << Described(expected);

    // The phong square's edge nearest the eye's foot (0, 0) against its far corner.
    const PIXEL near = Project(0.0f, 0.35f);
    const PIXEL far = Project(-0.9f, 2.1f);
    const RGB highlight = frame.At(near.x, near.y);
    const RGB dimmer = frame.At(far.x, far.y);
    EXPECT_GT(highlight.g, 200.0f) << Described(highlight);
    EXPECT_GT(highlight.g - dimmer.g, 60.0f) << Described(highlight) << " against " << Described(dimmer);
    for (const QUARTER& quarter : kQuarters)
    {
        const PIXEL at = Project(lambert.x + quarter.x, lambert.y + quarter.y);
        EXPECT_LT(frame.At(at.x, at.y).r, 40.0f) << "lambert at " << quarter.x << ", " << quarter.y;
    }
}

// The bump map's surface comes first in the effect and its image is half see-through: the extended import draws
// the diffuse map (the checker) opaque and reports the bump map; the engine's own import takes the surfaces by
// position, as it always has, so there the bump image is texture 0 and the material see-through.
TEST_F(MaterialRenderTest, DiffuseMapIsDrawnAndTheBumpMapIsNot)
{
    Load("diffuse_and_bump.dae");
    const std::vector<std::string> reported = Reported();
    const MATERIAL* material = root->firstChild->mesh->parts.first->material;
    ASSERT_NE(material, nullptr);
    ASSERT_EQ(material->textureCount, 1);
    EXPECT_EQ(std::string(material->textures[0]->name), kExporters + "textured_plane_checker.png");
    EXPECT_FALSE(material->hasAlpha);
    EXPECT_NE(std::find(reported.begin(), reported.end(),
                        "texture \"diffuse_and_bump_normals.tga\" of material \"bumpy-material\": bump map, not "
                        "drawn"),
              reported.end())
        << ::testing::PrintToString(reported);

    AmbientOnly(1.0f);
    const FRAME frame = TickRenderAndReadBack(&scene);
    SaveArtifact(frame, "material_diffuse_and_bump.png");
    ExpectChecker(frame, 0.0f, "diffuse map");

    SCENE engine;
    g_ImportOptions.extended = false;
    MODEL3D* own = engine.AddModel(&engine.models);
    ASSERT_TRUE(LoadModelFileFrom(own, kExporters + "diffuse_and_bump.dae"));
    const MATERIAL* positional = own->firstChild->mesh->parts.first->material;
    ASSERT_EQ(positional->textureCount, 2);
    EXPECT_EQ(std::string(positional->textures[0]->name), "diffuse_and_bump_normals.tga");
    EXPECT_TRUE(positional->hasAlpha);
    g_Scene = &scene;
}

// One material on two squares, each with coordinate set 0 (every corner in the checker's red cell) and set 1 (the
// whole checker): the instance that binds the texture to set 1 shows the checker, the one that binds it to set 0
// is red all over.
TEST_F(MaterialRenderTest, TextureSamplesTheCoordinateSetItsInstanceBinds)
{
    Load("texcoord_set1.dae");
    AmbientOnly(1.0f);
    const FRAME frame = TickRenderAndReadBack(&scene);
    SaveArtifact(frame, "material_texcoord_sets.png");
    ExpectChecker(frame, -1.2f, "bound to set 1");
    for (const QUARTER& quarter : kQuarters)
    {
        const PIXEL at = Project(1.2f + quarter.x, quarter.y);
        const RGB seen = frame.At(at.x, at.y);
        EXPECT_LT(Difference(seen, kQuarters[0].colour), 40.0f)
            << "bound to set 0, quarter at " << quarter.x << ", " << quarter.y << ": " << Described(seen);
    }
}

// "textured photo.jpg", named as "textured%20photo.jpg" and as "file://maps\..\textured%20photo.jpg" (through a
// directory that does not exist): the extended import decodes the JPEG once and shows it on both squares. The
// engine's own import has no JPEG decoder: both squares stay black and the file is reported.
TEST_F(MaterialRenderTest, JpegNamedByEncodedUrisShows)
{
    Load("jpeg_texture.dae");
    EXPECT_EQ(Reported(), std::vector<std::string>());
    const MATERIAL* left = root->firstChild->mesh->parts.first->material;
    const MODEL3D* second = NextInList(root->firstChild);
    ASSERT_NE(second, nullptr);
    const MATERIAL* right = second->mesh->parts.first->material;
    ASSERT_EQ(left->textureCount, 1);
    ASSERT_EQ(right->textureCount, 1);
    EXPECT_EQ(left->textures[0], right->textures[0]);
    EXPECT_EQ(std::string(left->textures[0]->fullPath), kExporters + "textured photo.jpg");

    AmbientOnly(1.0f);
    const FRAME frame = TickRenderAndReadBack(&scene);
    SaveArtifact(frame, "material_jpeg.png");
    ExpectChecker(frame, -1.2f, "textured%20photo.jpg");
    ExpectChecker(frame, 1.2f, "file://maps\\..\\textured%20photo.jpg");

    SCENE engine;
    g_Scene = &engine;
    g_ImportOptions.extended = false;
    MODEL3D* own = engine.AddModel(&engine.models);
    ASSERT_TRUE(LoadModelFileFrom(own, kExporters + "jpeg_texture.dae"));
    const std::vector<std::string> reported = Reported();
    EXPECT_NE(std::find(reported.begin(), reported.end(),
                        "texture \"textured%20photo.jpg\" of material \"encoded-material\": no image decoder for its "
                        "extension: samples as an empty texture (black)"),
              reported.end())
        << ::testing::PrintToString(reported);
    CAMERA3D* ownCamera = engine.AddCamera();
    PlaceCamera(ownCamera, 0.0f, 8.0f);
    engine.ambient = {1.0f, 1.0f, 1.0f, 0.0f};
    AddPointLight(&engine, 0.0f, 0.0f, 8.0f, 0.0f, 0.0f, 0.0f);
    const FRAME black = TickRenderAndReadBack(&engine);
    SaveArtifact(black, "material_jpeg_default.png");
    for (float x : {-1.2f, 1.2f})
    {
        const PIXEL at = Project(x, 0.0f);
        EXPECT_LT(Difference(black.At(at.x, at.y), {0, 0, 0}), 12.0f) << "square at " << x;
    }
    g_Scene = &scene;
}
