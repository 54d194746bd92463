// Materials import: the two texture lookups (surface way from a given profile child on, diffuse-texture way, the
// "Map_" id rule, "file://" and "./" removal), the textures a submesh's MATERIAL receives and its hasAlpha, and
// the emission/transparency copy with the glow rule.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "import/document.h"
#include "import/element.h"
#include "import/import_context.h"
#include "import/materials.h"
#include "render/texture.h"
#include "scene/scene.h"
#include "tests/gl_test_support.h"
#include "tests/image_fixtures.h"
#include "tests/import_test_support.h"

namespace
{

std::string Surface(const std::string& sid, const std::string& image, const std::string& type = "2D")
{
    return "<newparam sid=\"" + sid + "\"><surface type=\"" + type + "\"><init_from>" + image +
           "</init_from></surface></newparam><newparam sid=\"" + sid + "-sampler\"><sampler2D><source>" + sid +
           "</source></sampler2D></newparam>";
}

std::string Effect(const std::string& id, const std::string& params, const std::string& shading,
                   const std::string& shadingContents)
{
    return "<effect id=\"" + id + "\"><profile_COMMON>" + params + "<technique sid=\"common\"><" + shading + ">" +
           shadingContents + "</" + shading + "></technique></profile_COMMON></effect>";
}

std::string DiffuseTexture(const std::string& name)
{
    return "<diffuse><texture texture=\"" + name + "\" texcoord=\"CHANNEL1\"/></diffuse>";
}

std::string Material(const std::string& id, const std::string& effect)
{
    return "<material id=\"" + id + "\"><instance_effect url=\"#" + effect + "\"/></material>";
}

const char* kImages = R"(
<library_images>
  <image id="imgA"><init_from>./a.tga</init_from></image>
  <image id="imgB"><init_from>b.tga</init_from></image>
  <image id="Map_1"><init_from>file://textures/wood.tga</init_from></image>
  <image id="late"/>
  <image id="late"><init_from>late.tga</init_from></image>
  <image id="imgSolid"><init_from>solid.tga</init_from></image>
  <image id="Map_Order"><init_from>mapped_first.tga</init_from></image>
  <image id="Order"><init_from>named_second.tga</init_from></image>
</library_images>)";

// Children of no interest before and after those of the fixture, padding each library and binding list to more
// children than a lookup walks: the lookups then go through the index of the load.
std::string Padded(const std::string& children, const std::string& element, int count)
{
    std::string before, after;
    for (int i = 0; i < count; ++i)
    {
        (i % 2 ? before : after) +=
            element.substr(0, element.find('#')) + std::to_string(i) + element.substr(element.find('#') + 1);
    }
    return before + children + after;
}

std::string Effects()
{
    return Effect("fxTwo", Surface("s1", "imgA") + Surface("s2", "imgB"), "phong", DiffuseTexture("s1-sampler")) +
           Effect("fxOne", Surface("s1", "imgA"), "blinn", DiffuseTexture("s1-sampler")) +
           Effect("fxSecondOnly", "<newparam sid=\"f\"><float>1</float></newparam>" + Surface("s1", "imgB"), "blinn",
                  "") +
           Effect("fxCube", Surface("s1", "imgA", "CUBE"), "blinn", "") +
           Effect("fxMap", "", "phong", DiffuseTexture("Map_1")) + Effect("fxBare", "", "phong", DiffuseTexture("1")) +
           Effect("fxLambert", "", "lambert", DiffuseTexture("late")) +
           Effect("fxUnknownImage", "", "phong", DiffuseTexture("nowhere")) +
           Effect("fxSolid", Surface("s1", "imgSolid"), "blinn", "") + "<effect id=\"fxNoProfile\"/>" +
           Effect("fxOrder", "", "phong", DiffuseTexture("Order")) +
           // Of two effects with one id, the engine's reading takes the first with a blinn or phong technique.
           Effect("fxTwice", "", "lambert", "<emission><color>1 0 0 1</color></emission>") +
           Effect("fxTwice", "", "phong", "<emission><color>0 0 1 1</color></emission>");
}

std::string Materials()
{
    return Material("matTwo", "fxTwo") + Material("matOne", "fxOne") + Material("matSecondOnly", "fxSecondOnly") +
           Material("matCube", "fxCube") + Material("matMap", "fxMap") + Material("matBare", "fxBare") +
           Material("matLambert", "fxLambert") + Material("matUnknownImage", "fxUnknownImage") +
           Material("matSolid", "fxSolid") + Material("matNoProfile", "fxNoProfile") + Material("matOrder", "fxOrder") +
           Material("matTwice", "fxTwice");
}

std::string Bindings()
{
    std::string bindings;
    for (const char* name : {"Two", "One", "SecondOnly", "Cube", "Map", "Bare", "Lambert", "UnknownImage", "Solid",
                             "NoProfile", "Order", "Twice"})
    {
        bindings += std::string("<instance_material symbol=\"sym") + name + "\" target=\"#mat" + name + "\"/>";
    }
    // A symbol bound twice takes its first binding.
    return bindings + "<instance_material symbol=\"symMissing\" target=\"#matMissing\"/>" +
           "<instance_material symbol=\"symOne\" target=\"#matTwo\"/>";
}

// A document whose node "n" instances a mesh with one triangles element per given symbol ("" = no material
// attribute), bound through Bindings(); images as in kImages unless withImages is false. Each library and the
// bindings are padded with padding children of no interest.
std::string MaterialDocument(const std::vector<std::string>& symbols, bool withImages = true, int padding = 0)
{
    std::string triangles;
    for (const std::string& symbol : symbols)
    {
        std::string attribute = symbol.empty() ? "" : " material=\"" + symbol + "\"";
        triangles += "<triangles count=\"1\"" + attribute +
                     "><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 2</p></triangles>";
    }
    std::string geometry = R"(<geometry id="g"><mesh>
        <source id="g-positions"><float_array id="ga" count="9">0 0 0 1 0 0 0 1 0</float_array></source>
        <vertices id="v"><input semantic="POSITION" source="#g-positions"/></vertices>)" +
                           triangles + "</mesh></geometry>";
    std::string scene = "<visual_scene><node name=\"n\"><instance_geometry url=\"#g\"><bind_material>"
                        "<technique_common>" +
                        Padded(Bindings(), "<instance_material symbol=\"pad#\" target=\"#matOne\"/>", padding) +
                        "</technique_common></bind_material></instance_geometry></node></visual_scene>";
    std::string images = kImages;
    const size_t imagesEnd = images.find("</library_images>");
    images = images.substr(0, imagesEnd) +
             Padded("", "<image id=\"pad#\"><init_from>pad.tga</init_from></image>", padding) +
             images.substr(imagesEnd);
    return ColladaDocument(
        "Y_UP", (withImages ? images : "") +
                    RequiredLibraries(geometry, scene,
                                      Padded(Effects(), Effect("pad#", "", "phong", DiffuseTexture("pad")), padding),
                                      Padded(Materials(), Material("pad#", "fxOne"), padding)));
}

ELEMENT OpenInstance(const std::string& text, const std::string& name)
{
    EXPECT_TRUE(OpenDocument(WriteFixture(name, text)));
    return DescendantElement(g_ImportContext.root, "instance_geometry");
}

// The same lookups in libraries of a few children, which are walked, and of many, which are indexed.
TEST(ImportMaterials, TextureLookupsFollowTheChain)
{
    struct CASE
    {
        const char* symbol;
        const char* first;  // FindMaterialTexture(.., 0)
        const char* second; // FindMaterialTexture(.., 1)
    };
    const CASE cases[] = {
        // Surfaces: the first from child 0 on, the second from child 1 on.
        {"symTwo", "./a.tga", "b.tga"},
        // One surface as first child: the second lookup falls to the diffuse texture, which names a sampler,
        // not an image. Its symbol's second binding (to matTwo) is not the one taken.
        {"symOne", "./a.tga", ""},
        // A surface that is not the first child of the profile is found by both lookups.
        {"symSecondOnly", "b.tga", "b.tga"},
        // A surface of another type does not count.
        {"symCube", "", ""},
        // Diffuse texture naming the image id directly, then through the "Map_" rule; "file://" is removed.
        {"symMap", "textures/wood.tga", "textures/wood.tga"},
        {"symBare", "textures/wood.tga", "textures/wood.tga"},
        // The "Map_" image comes first in the document, so it is the one taken.
        {"symOrder", "mapped_first.tga", "mapped_first.tga"},
        // The lookups do not depend on the shading model; an image without init_from is passed over.
        {"symLambert", "late.tga", "late.tga"},
        {"symUnknownImage", "", ""},
        {"symNoProfile", "", ""},
        {"symMissing", "", ""},
        {"symNotBound", "", ""},
    };
    for (const int padding : {0, 40})
    {
        SCOPED_TRACE("children of no interest in each library: " + std::to_string(padding));
        ELEMENT instance = OpenInstance(MaterialDocument({}, true, padding), "lookup.dae");
        ASSERT_NE(instance, nullptr);
        for (const CASE& c : cases)
        {
            EXPECT_EQ(FindMaterialTexture(instance, c.symbol, 0), c.first) << c.symbol;
            EXPECT_EQ(FindMaterialTexture(instance, c.symbol, 1), c.second) << c.symbol;
        }
        MATERIAL material;
        ReadEffectParameters(instance, "symTwice", &material);
        EXPECT_EQ(material.emission.r, 0.0f);
        EXPECT_EQ(material.emission.b, 1.0f);
        // No bind_material at all.
        EXPECT_EQ(FindMaterialTexture(nullptr, "symTwo", 0), "");

        // Without library_images no file is found.
        instance = OpenInstance(MaterialDocument({}, false, padding), "noimages.dae");
        EXPECT_EQ(FindMaterialTexture(instance, "symMap", 0), "");
        EXPECT_EQ(FindMaterialTexture(instance, "symTwo", 0), "");
    }
}

std::string GlowEffect(const std::string& id, const std::string& shading, const std::string& contents)
{
    return Effect(id, "", shading, contents);
}

TEST(ImportMaterials, EmissionTransparencyAndTheGlowRule)
{
    struct CASE
    {
        const char* what;
        const char* shading;
        std::string contents;
        int blendMode;
        COLOR4 emission;
        float alpha;
        bool extended = false;
    };
    auto emission = [](const char* rgba) { return std::string("<emission><color>") + rgba + "</color></emission>"; };
    auto transparency = [](const char* value)
    { return std::string("<transparency><float>") + value + "</float></transparency>"; };
    const CASE cases[] = {
        {"bright, see-through", "phong", emission("1 1 1 1") + transparency("0.5"), 1, {0.75f, 0.75f, 0.75f, 1}, 0.5f},
        {"at the threshold", "phong", emission("1 1 1 1") + transparency("0.8"), 0, {1, 1, 1, 1}, 0.8f},
        {"just below it", "blinn", emission("1 1 0 0.5") + transparency("0.79"), 1, {0.75f, 0.75f, 0, 0.5f}, 0.79f},
        {"dim", "blinn", emission("0.5 0.5 0.5 1") + transparency("0.1"), 0, {0.5f, 0.5f, 0.5f, 1}, 0.1f},
        {"opaque", "phong", emission("2 2 2 1"), 0, {2, 2, 2, 1}, 1.0f},
        {"emission texture",
         "phong",
         "<emission><texture texture=\"x\" texcoord=\"c\"/></emission>" + transparency("0.5"),
         0,
         {0, 0, 0, 1},
         0.5f},
        {"lambert", "lambert", emission("1 1 1 1") + transparency("0.5"), 0, {0, 0, 0, 1}, 1.0f},
        {"constant", "constant", emission("1 1 1 1") + transparency("0.5"), 0, {0, 0, 0, 1}, 1.0f},
        // A transparency of 0 stays wholly transparent in the default import; the extended import draws such a
        // material opaque unless the glow rule takes it.
        {"wholly transparent", "phong", transparency("0"), 0, {0, 0, 0, 1}, 0.0f},
        {"wholly transparent, extended", "phong", transparency("0.0"), 0, {0, 0, 0, 1}, 1.0f, true},
        {"see-through, extended", "phong", transparency("0.4"), 0, {0, 0, 0, 1}, 0.4f, true},
        {"bright glow, extended",
         "phong",
         emission("1 1 1 1") + transparency("0"),
         1,
         {0.75f, 0.75f, 0.75f, 1},
         0.0f,
         true},
    };
    for (const CASE& c : cases)
    {
        std::string text = ColladaDocument(
            "Y_UP",
            RequiredLibraries("", R"(<visual_scene><node><instance_geometry url="#g"><bind_material><technique_common>
                <instance_material symbol="s" target="#m"/></technique_common></bind_material></instance_geometry>
                </node></visual_scene>)",
                              GlowEffect("fx", c.shading, c.contents), Material("m", "fx")));
        IMPORT_MODE mode(c.extended);
        ELEMENT instance = OpenInstance(text, "glow.dae");
        MATERIAL material;
        if (c.extended)
        {
            ReadShadingParameters(instance, "s", &material);
        }
        else
        {
            ReadEffectParameters(instance, "s", &material);
        }
        EXPECT_EQ(material.blendMode, c.blendMode) << c.what;
        EXPECT_FLOAT_EQ(material.emission.r, c.emission.r) << c.what;
        EXPECT_FLOAT_EQ(material.emission.g, c.emission.g) << c.what;
        EXPECT_FLOAT_EQ(material.emission.b, c.emission.b) << c.what;
        EXPECT_FLOAT_EQ(material.emission.a, c.emission.a) << c.what;
        EXPECT_FLOAT_EQ(material.alpha, c.alpha) << c.what;
    }
}

void WriteImages()
{
    const uint8_t opaque[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 255};
    const uint8_t lastSeeThrough[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 254};
    WriteTga32("a.tga", 2, 2, lastSeeThrough);
    WriteTga32("b.tga", 2, 2, opaque);
    WriteTga32("solid.tga", 2, 2, opaque);
    WriteTga32("textures/wood.tga", 2, 2, opaque);
}

TEST(ImportMaterials, SubmeshesGetTheirOwnMaterialsAndTextures)
{
    EnsureGlWindow();
    WriteImages();
    SCENE scene;
    MODEL3D* root = scene.AddModel(&scene.models);
    std::vector<std::string> symbols = {"", "symMissing", "symOne", "symSolid", "symTwo", "symMap", "symSolid"};
    ASSERT_TRUE(LoadModelFileFrom(root, WriteFixture("materials.dae", MaterialDocument(symbols))));
    ASSERT_NE(root->firstChild, nullptr);
    ASSERT_NE(root->firstChild->mesh, nullptr);
    std::vector<SUBMESH*> parts;
    for (SUBMESH* part = root->firstChild->mesh->parts.first; part; part = part->next)
    {
        parts.push_back(part);
    }
    ASSERT_EQ(parts.size(), symbols.size());

    // No material attribute: no MATERIAL. A symbol bound to nothing: all defaults.
    EXPECT_EQ(parts[0]->material, nullptr);
    MATERIAL* missing = parts[1]->material;
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->textureCount, 0);
    EXPECT_EQ(missing->textures, nullptr);
    EXPECT_FALSE(missing->hasAlpha);
    EXPECT_EQ(missing->blendMode, 0);
    EXPECT_EQ(missing->alpha, 1.0f);

    // One texture, found with its "./" dropped, whose last pixel is see-through.
    MATERIAL* one = parts[2]->material;
    ASSERT_EQ(one->textureCount, 1);
    EXPECT_EQ(one->textures[0]->fullPath, FixtureDirectory() + "a.tga");
    EXPECT_TRUE(one->hasAlpha);
    // An opaque texture.
    MATERIAL* solid = parts[3]->material;
    ASSERT_EQ(solid->textureCount, 1);
    EXPECT_FALSE(solid->hasAlpha);

    // Two textures: see-through whatever their pixels.
    MATERIAL* two = parts[4]->material;
    ASSERT_EQ(two->textureCount, 2);
    EXPECT_EQ(two->textures[0], one->textures[0]);
    EXPECT_EQ(two->textures[1]->fullPath, FixtureDirectory() + "b.tga");
    EXPECT_TRUE(two->hasAlpha);

    // Both lookups find the same image: two references to one texture, see-through.
    MATERIAL* map = parts[5]->material;
    ASSERT_EQ(map->textureCount, 2);
    EXPECT_EQ(map->textures[0], map->textures[1]);
    EXPECT_EQ(map->textures[0]->fullPath, FixtureDirectory() + "textures/wood.tga");
    EXPECT_EQ(map->textures[0]->image->width, 2);
    EXPECT_TRUE(map->hasAlpha);

    // The same symbol twice: two materials sharing the cached texture.
    MATERIAL* solidAgain = parts[6]->material;
    EXPECT_NE(solidAgain, solid);
    EXPECT_EQ(solidAgain->textures[0], solid->textures[0]);
    EXPECT_EQ(solid->textures[0]->refCount, 2);
}

TEST(ImportMaterials, ASecondTextureAloneTakesTheFirstSlot)
{
    EnsureGlWindow();
    WriteImages();
    // The first lookup stops at the profile's first surface, whose image has no file; the second one starts
    // after it and finds the next surface.
    std::string effect = Effect("fx", Surface("x", "nowhere") + Surface("s", "imgB"), "blinn", "");
    std::string text =
        ColladaDocument("Y_UP", std::string(kImages) +
                                    RequiredLibraries(R"(<geometry id="g"><mesh>
        <source id="g-positions"><float_array id="ga" count="9">0 0 0 1 0 0 0 1 0</float_array></source>
        <vertices id="v"><input semantic="POSITION" source="#g-positions"/></vertices>
        <triangles count="1" material="s"><input semantic="VERTEX" source="#v" offset="0"/><p>0 1 2</p></triangles>
        </mesh></geometry>)",
                                                      R"(<visual_scene><node><instance_geometry url="#g"><bind_material>
        <technique_common><instance_material symbol="s" target="#m"/></technique_common></bind_material>
        </instance_geometry></node></visual_scene>)",
                                                      effect, Material("m", "fx")));
    SCENE scene;
    MODEL3D* root = scene.AddModel(&scene.models);
    ASSERT_TRUE(LoadModelFileFrom(root, WriteFixture("second.dae", text)));
    MATERIAL* material = root->firstChild->mesh->parts.first->material;
    ASSERT_NE(material, nullptr);
    ASSERT_EQ(material->textureCount, 1);
    EXPECT_EQ(material->textures[0]->fullPath, FixtureDirectory() + "b.tga");
    // It is still a second texture: the material counts as see-through.
    EXPECT_TRUE(material->hasAlpha);
}

// Textures whose files give no pixels: every one is reported with its reason. The default import keeps them in
// the material (they sample as empty textures, black); the extended import reads the TGA variants exporters write
// and leaves out what it still cannot read, so that the material draws with its own colours, as if untextured.
// Each effect's diffuse texture is its last surface, which is the only one the extended import takes.
TEST(ImportMaterials, UndecodableTexturesAreReportedAndLeftOutInTheExtendedImport)
{
    EnsureGlWindow();
    const uint8_t opaque[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 255};
    WriteTga32("undecodable_ok.tga", 2, 2, opaque);
    fixtures::TGA_FIXTURE f;
    f.imageType = 10; // run-length 24-bit
    f.pixelDepth = 24;
    fixtures::EXPECTED_IMAGE rle;
    fixtures::WriteFile(FixtureDirectory() + "undecodable_rle.tga", fixtures::MakeExporterTga(f, &rle));
    std::vector<uint8_t> huffman = fixtures::MakeExporterTga(f, &rle);
    huffman[2] = 32; // Huffman-coded colour-mapped: read by neither
    fixtures::WriteFile(FixtureDirectory() + "undecodable_huffman.tga", huffman);

    struct CASE
    {
        const char* symbol;
        std::vector<const char*> images; // surfaces of the effect, in order
        int defaultTextures;
        int extendedTextures;
        const char* defaultReason; // the report's words for the texture, or null for no report
        const char* extendedReason;
    };
    const CASE cases[] = {
        {"ok", {"undecodable_ok.tga"}, 1, 1, nullptr, nullptr},
        {"rle", {"undecodable_rle.tga"}, 1, 1, "unsupported TGA variant: samples as an empty texture (black)", nullptr},
        {"gone",
         {"undecodable_gone.tga"},
         1,
         0,
         "missing file: samples as an empty texture (black)",
         "missing file: the material is drawn untextured"},
        {"huffman",
         {"undecodable_huffman.tga"},
         1,
         0,
         "unsupported TGA variant: samples as an empty texture (black)",
         "unsupported TGA variant: the material is drawn untextured"},
        {"pair",
         {"undecodable_ok.tga", "undecodable_gone.tga"},
         2,
         0,
         "missing file: samples as an empty texture (black)",
         "missing file: the material is drawn untextured"},
    };
    std::string images, effects, materials, triangles, bindings;
    for (const CASE& c : cases)
    {
        const std::string symbol = c.symbol;
        std::string surfaces;
        for (size_t i = 0; i < c.images.size(); ++i)
        {
            const std::string id = symbol + "_image" + std::to_string(i);
            images += "<image id=\"" + id + "\"><init_from>" + c.images[i] + "</init_from></image>";
            surfaces += Surface("s" + std::to_string(i), id);
        }
        effects += Effect("fx_" + symbol, surfaces, "blinn",
                          DiffuseTexture("s" + std::to_string(c.images.size() - 1) + "-sampler"));
        materials += Material("m_" + symbol, "fx_" + symbol);
        triangles += "<triangles count=\"1\" material=\"" + symbol +
                     "\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 2</p></triangles>";
        bindings += "<instance_material symbol=\"" + symbol + "\" target=\"#m_" + symbol + "\"/>";
    }
    const std::string text = ColladaDocument(
        "Y_UP", "<library_images>" + images + "</library_images>" +
                    RequiredLibraries(R"(<geometry id="g"><mesh>
        <source id="g-positions"><float_array id="ga" count="9">0 0 0 1 0 0 0 1 0</float_array></source>
        <vertices id="v"><input semantic="POSITION" source="#g-positions"/></vertices>)" +
                                          triangles + "</mesh></geometry>",
                                      "<visual_scene><node><instance_geometry url=\"#g\"><bind_material>"
                                      "<technique_common>" +
                                          bindings +
                                          "</technique_common></bind_material></instance_geometry></node>"
                                          "</visual_scene>",
                                      effects, materials));
    const std::string path = WriteFixture("undecodable.dae", text);

    for (bool extended : {false, true})
    {
        SCOPED_TRACE(extended ? "extended import" : "default import");
        IMPORT_MODE mode(extended);
        SCENE scene;
        MODEL3D* root = scene.AddModel(&scene.models);
        ASSERT_TRUE(LoadModelFileFrom(root, path));
        const SUBMESH* part = root->firstChild->mesh->parts.first;
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.symbol);
            ASSERT_NE(part, nullptr);
            const MATERIAL* material = part->material;
            ASSERT_NE(material, nullptr);
            ASSERT_EQ(material->textureCount, extended ? c.extendedTextures : c.defaultTextures);
            for (int t = 0; extended && t < material->textureCount; ++t)
            {
                EXPECT_NE(material->textures[t]->image->pixels, nullptr) << t;
            }
            // Only a second texture that is kept makes the material see-through; the first one is opaque.
            EXPECT_EQ(material->hasAlpha, material->textureCount == 2);

            const char* reason = extended ? c.extendedReason : c.defaultReason;
            const std::string what =
                std::string("texture \"") + c.images.back() + "\" of material \"m_" + c.symbol + "\"";
            int reported = 0;
            for (const IMPORT_SKIP& skip : g_ImportReport.skipped)
            {
                if (skip.what == what)
                {
                    ++reported;
                    EXPECT_EQ(skip.reason, reason ? reason : "(none)");
                }
            }
            EXPECT_EQ(reported, reason ? 1 : 0);
            part = part->next;
        }
    }
}

} // namespace
