// The extended import's reading of materials: image URIs resolved to paths, the shading model's colours,
// shininess and opacity in each `opaque` mode, and the diffuse texture followed by reference (through samplers
// declared here or there, or naming its image directly), with the coordinate set its instance binds, while other
// maps are reported and left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "import/document.h"
#include "import/element.h"
#include "import/import_context.h"
#include "import/materials.h"
#include "render/texture.h"
#include "scene/scene.h"
#include "tests/gl_test_support.h"
#include "tests/import_test_support.h"

// The tests build small COLLADA documents as strings and check what the extended import makes of
// their materials. One table calls ResolveImageUri directly, and one opens a document per case and
// hands its instance element to ReadShadingParameters. The two texture tests load a whole model
// under IMPORT_MODE and read both the submeshes' materials and g_ImportReport. The string helpers
// rely on matching ids: an effect, material or symbol named in one fragment must be spelled alike
// in the others. The texture tests also rely on submeshes following the order of the triangles
// elements, since they walk cases and parts in step.
TEST(ImportMaterialsExtended, ImageUrisResolveToPaths)
{
    // The path is joined to the base and then its dot segments are folded. "../../wood.png"
    // against "dir/" uses up "dir" with the first ".." and keeps the second, giving "../wood.png";
    // in "/abs/../../wood.png" the surplus ".." is dropped at the root. A "%" not followed by two
    // hex digits stays as it is, so "100%.png" and "%g0" survive the decoding.
    const struct
    {
        // A leading slash or a drive letter makes the path absolute and the base is ignored. A
        // single leading backslash does not: "\..\maps\wood.jpg" is still resolved against the
        // base.
        const char* uri;
        // A directory prefix, ending in a slash unless it is empty.
        const char* base;
        const char* path;
    } cases[] = {
        {"a.png", "dir/", "dir/a.png"},
        {"./a.png", "dir/", "dir/a.png"},
        {"  a.png\n", "dir/", "dir/a.png"},
        {"a.png", "./", "a.png"},
        {"a.png", "", "a.png"},
        {"my%20image.png", "dir/", "dir/my image.png"},
        {"100%.png", "dir/", "dir/100%.png"},
        {"%7e%7E%g0.png", "", "~~%g0.png"},
        {"file://textures/wood.png", "dir/", "dir/textures/wood.png"},
        {"file:textures/wood.png", "dir/", "dir/textures/wood.png"},
        {"file:///abs/wood.png", "dir/", "/abs/wood.png"},
        {"file:/abs/wood.png", "dir/", "/abs/wood.png"},
        {"file:///C:/Users/a%20b/wood.jpg", "dir/", "C:/Users/a b/wood.jpg"},
        {"C:\\maps\\..\\wood.jpg", "dir/", "C:/wood.jpg"},
        {"textures\\..\\maps\\wood.tga", "dir/", "dir/maps/wood.tga"},
        {"\\..\\maps\\wood.jpg", "dir/sub/", "dir/maps/wood.jpg"},
        {"../shared/wood.png", "dir/sub/", "dir/shared/wood.png"},
        {"../../wood.png", "dir/", "../wood.png"},
        {"/abs/../../wood.png", "dir/", "/wood.png"},
        {"a//b/./c.png", "/base/", "/base/a/b/c.png"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ResolveImageUri(c.uri, c.base), c.path) << c.uri << " against \"" << c.base << "\"";
    }
}

namespace
{
// Opens a document whose only instance binds symbol "s" to material "m", which in turn points at
// effect "fx"; the effect passed in must therefore carry the id "fx". The geometry library is
// empty, so "#g" leads nowhere, which does not matter here because the document is only opened and
// no mesh is imported. The returned element is looked up in g_ImportContext, so use it before the
// next call opens another document.
ELEMENT OpenInstanceOf(const std::string& effect, const std::string& name)
{
    const std::string text = ColladaDocument(
        "Y_UP", RequiredLibraries("", R"(<visual_scene><node><instance_geometry url="#g"><bind_material>
                <technique_common><instance_material symbol="s" target="#m"/></technique_common></bind_material>
                </instance_geometry></node></visual_scene>)",
                                  effect, R"(<material id="m"><instance_effect url="#fx"/></material>)"));
    // EXPECT rather than ASSERT, because the fatal form returns without a value and does not
    // compile in a function that returns an ELEMENT.
    EXPECT_TRUE(OpenDocument(WriteFixture(name, text)));
    return DescendantElement(g_ImportContext.root, "instance_geometry");
}

// The id "fx" is the one OpenInstanceOf's material refers to. The technique text may hold several
// shading models, or none, which is what some cases are about.
std::string ShadingEffect(const std::string& technique)
{
    return "<effect id=\"fx\"><profile_COMMON><technique sid=\"common\">" + technique +
           "</technique></profile_COMMON></effect>";
}

std::string Colour(const char* name, const char* rgba)
{
    // Starting from a std::string makes every following + a concatenation; adding two character
    // pointers would not compile.
    return std::string("<") + name + "><color>" + rgba + "</color></" + name + ">";
}

std::string Float(const char* name, const char* value)
{
    return std::string("<") + name + "><float>" + value + "</float></" + name + ">";
}

// An empty mode leaves the opaque attribute out altogether, so that the import has to fall back on
// its default mode, which the cases expect to be A_ONE.
std::string Transparent(const char* mode, const char* rgba)
{
    return std::string("<transparent") + (*mode ? std::string(" opaque=\"") + mode + "\"" : std::string()) +
           "><color>" + rgba + "</color></transparent>";
}
} // namespace

TEST(ImportMaterialsExtended, ShadingModelsGiveColoursShininessAndOpacity)
{
    // The expected values spell out the defaults too: without a diffuse colour the material is
    // white, ambient takes the diffuse colour unless it has its own, and specular and emission are
    // black. Under constant, diffuse and ambient are black as well.
    struct CASE
    {
        const char* what;
        std::string technique;
        // Only r, g and b of these are compared; opacity is checked through alpha instead.
        COLOR4 diffuse, ambient, specular, emission;
        // 32 is expected when the document gives no shininess and also for 0.25, a value read as a
        // glossiness; 0 becomes 1, and 20 is taken as written.
        float shininess;
        // A_ONE multiplies the colour's alpha by the transparency: 0.5 * 1 = 0.5. RGB_ZERO
        // subtracts the luminance times the transparency from one: 1 - 0.5 * 0.6 = 0.7. A result
        // of 0 is expected as 1, unless the material has emission.
        float alpha;
        // Left out by the cases that expect 0. Only the glowing material with opacity 0 sets it to
        // 1; that case keeps alpha 0 and expects its emission of 1 scaled to 0.75.
        int blendMode = 0;
    };
    const COLOR4 white = {1, 1, 1, 1}, black = {0, 0, 0, 1};
    const CASE cases[] = {
        {"lambert: ambient follows diffuse",
         "<lambert>" + Colour("diffuse", "0.1 0.2 0.9 1") + "</lambert>",
         {0.1f, 0.2f, 0.9f, 1},
         {0.1f, 0.2f, 0.9f, 1},
         black,
         black,
         32,
         1},
        {"phong with its own ambient",
         "<phong>" + Colour("emission", "0.1 0 0 1") + Colour("ambient", "0.3 0.3 0.3 1") +
             Colour("diffuse", "0.5 0.6 0.7 1") + Colour("specular", "1 1 1 1") + Float("shininess", "20") + "</phong>",
         {0.5f, 0.6f, 0.7f, 1},
         {0.3f, 0.3f, 0.3f, 1},
         white,
         {0.1f, 0, 0, 1},
         20,
         1},
        {"blinn: shininess as a glossiness", "<blinn>" + Float("shininess", "0.25") + "</blinn>", white, white, black,
         black, 32, 1},
        {"shininess 0", "<blinn>" + Float("shininess", "0") + "</blinn>", white, white, black, black, 1, 1},
        {"constant: emission alone",
         "<constant>" + Colour("emission", "0.9 0.8 0.1 1") + "</constant>",
         black,
         black,
         black,
         {0.9f, 0.8f, 0.1f, 1},
         32,
         1},
        {"diffuse texture: white reflectance",
         "<lambert><diffuse><texture texture=\"x\" texcoord=\"t\"/></diffuse></lambert>", white, white, black, black,
         32, 1},
        {"the first shading model counts",
         "<lambert>" + Colour("diffuse", "0 1 0 1") + "</lambert><phong>" + Colour("diffuse", "1 0 0 1") + "</phong>",
         {0, 1, 0, 1},
         {0, 1, 0, 1},
         black,
         black,
         32,
         1},
        {"A_ONE: the colour's alpha",
         "<lambert>" + Transparent("A_ONE", "0 0 0 0.5") + Float("transparency", "1") + "</lambert>", white, white,
         black, black, 32, 0.5f},
        {"A_ONE by default, without a colour", "<phong>" + Float("transparency", "0.4") + "</phong>", white, white,
         black, black, 32, 0.4f},
        {"RGB_ZERO: the colour's luminance",
         "<phong>" + Transparent("RGB_ZERO", "0.5 0.5 0.5 1") + Float("transparency", "0.6") + "</phong>", white, white,
         black, black, 32, 0.7f},
        {"RGB_ZERO black: opaque",
         "<phong>" + Transparent("RGB_ZERO", "0 0 0 1") + Float("transparency", "1") + "</phong>", white, white, black,
         black, 32, 1},
        {"opacity 0: drawn opaque", "<phong>" + Transparent("", "1 1 1 1") + Float("transparency", "0") + "</phong>",
         white, white, black, black, 32, 1},
        {"opacity 0 that glows",
         "<lambert>" + Colour("emission", "1 1 1 1") + Transparent("A_ONE", "1 1 1 1") + Float("transparency", "0") +
             "</lambert>",
         white,
         white,
         black,
         {0.75f, 0.75f, 0.75f, 1},
         32,
         0,
         1},
        {"no shading model", "<extra/>", white, white, black, black, 32, 1},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Every case goes through the same fixture name, so the instance has to be read within its
        // own iteration.
        ELEMENT instance = OpenInstanceOf(ShadingEffect(c.technique), "shading.dae");
        // A new MATERIAL per case, so that a value read for one case cannot stand in for one the
        // next case fails to set.
        MATERIAL material;
        ReadShadingParameters(instance, "s", &material);
        const std::vector<std::pair<const char*, std::pair<COLOR4, COLOR4>>> colours = {
            {"diffuse", {material.diffuse, c.diffuse}},
            {"ambient", {material.ambient, c.ambient}},
            {"specular", {material.specular, c.specular}},
            {"emission", {material.emission, c.emission}}};
        for (const auto& [name, pair] : colours)
        {
            EXPECT_FLOAT_EQ(pair.first.r, pair.second.r) << name;
            EXPECT_FLOAT_EQ(pair.first.g, pair.second.g) << name;
            EXPECT_FLOAT_EQ(pair.first.b, pair.second.b) << name;
        }
        EXPECT_FLOAT_EQ(material.shininess, c.shininess);
        // A tolerance, because alpha can come out of a product and a luminance sum in floating
        // point; 0.7 need not be hit exactly.
        EXPECT_NEAR(material.alpha, c.alpha, 1e-5f);
        EXPECT_EQ(material.blendMode, c.blendMode);
    }
}

namespace
{
// One triangles element per case, each bound to its own material and effect.
struct TEXTURE_CASE
{
    // The key of the case: the ids "fx_" and "m_" and the triangles' material attribute are built
    // from it, so it must be unique in the table. The expected report lines contain it as well.
    const char* symbol;
    std::string params;         // newparams of the profile
    std::string technique;      // the technique's contents
    std::string effectParams;   // newparams of the effect itself
    std::string texcoordInputs; // TEXCOORD inputs of the triangles element, at offsets 1, 2, ...
    std::string bindings;       // bind_vertex_input elements of the instance_material
    const char* image;          // file name of the material's texture; empty: none
    // The rank of the bound set among the triangles' sets in ascending order, not its number or
    // its place in the list. With sets 2 and 5, binding 5 gives 1; with 5 listed before 2, binding
    // 2 still gives 0. When the binding names another semantic, or a set past the second, 0 is
    // expected.
    int coordinateSet;
    const char* reported; // a report line for the material ("what: reason"), or empty
};

// Builds the two-step chain a texture reference goes through: the sampler named sid points at the
// surface "sid-surface", which names the image by id. The spaces go around both references, so a
// reader that does not trim them fails to find either the surface or the image.
std::string Sampled(const std::string& sid, const std::string& image, const std::string& spaces = "")
{
    return "<newparam sid=\"" + sid + "-surface\"><surface type=\"2D\"><init_from>" + spaces + image + spaces +
           "</init_from></surface></newparam><newparam sid=\"" + sid + "\"><sampler2D><source>" + spaces + sid +
           "-surface" + spaces + "</source></sampler2D></newparam>";
}

std::string Lambert(const std::string& parameters)
{
    return "<lambert>" + parameters + "</lambert>";
}

// The sampler argument may be a sampler's sid or, for the direct case, an image id. The texcoord
// is only a semantic name; a Bind with the same semantic ties it to a numbered set.
std::string TextureOf(const char* parameter, const std::string& sampler, const char* texcoord = "UV")
{
    return std::string("<") + parameter + "><texture texture=\"" + sampler + "\" texcoord=\"" + texcoord + "\"/></" +
           parameter + ">";
}

// TEXCOORD inputs of the given sets, at offsets 1, 2, ...
std::string Sets(std::initializer_list<int> sets)
{
    std::string text;
    // Offset 0 belongs to the VERTEX input of the triangles element, so the coordinate inputs
    // start at 1. Sets({5, 2}) gives set 5 offset 1 and set 2 offset 2.
    int offset = 1;
    for (int set : sets)
    {
        text += "<input semantic=\"TEXCOORD\" source=\"#uv\" offset=\"" + std::to_string(offset++) + "\" set=\"" +
                std::to_string(set) + "\"/>";
    }
    return text;
}

std::string Bind(const char* semantic, int set)
{
    return std::string("<bind_vertex_input semantic=\"") + semantic + "\" input_semantic=\"TEXCOORD\" input_set=\"" +
           std::to_string(set) + "\"/>";
}
} // namespace

TEST(ImportMaterialsExtended, TheDiffuseTextureIsFollowedByReference)
{
    EnsureGlWindow();
    const uint8_t opaque[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 255};
    // Every texel has alpha 128. If the import took this image for anything that counts, the
    // material's hasAlpha would show it, since the diffuse image has alpha 255 throughout.
    const uint8_t seeThrough[16] = {128, 128, 255, 128, 128, 128, 255, 128, 128, 128, 255, 128, 128, 128, 255, 128};
    WriteTga32("ext_diffuse.tga", 2, 2, opaque);
    WriteTga32("ext_other.tga", 2, 2, seeThrough);
    // Written to the fixture directory, while the image's URI names a directory that is not
    // expected to exist; the file must be found next to the document by its bare name.
    WriteTga32("ext_beside.tga", 2, 2, opaque);
    const std::string images = R"(<library_images>
        <image id="diffuse"><init_from>ext_diffuse.tga</init_from></image>
        <image id="other"><init_from>ext_other.tga</init_from></image>
        <image id="beside"><init_from>file:///nowhere/at/all/ext_beside.tga</init_from></image>
        <image id="cased"><init_from>EXT_Diffuse.TGA</init_from></image>
        </library_images>)";
    const std::string sampled = Sampled("ds", "diffuse") + Sampled("os", "other");
    // The last field expects silence as much as a report: a transparent map that uses the diffuse
    // sampler adds no line, whereas a bump or specular map that is left out adds exactly one.
    const TEXTURE_CASE cases[] = {
        {"plain", sampled, Lambert(TextureOf("diffuse", "ds")), "", "", "", "ext_diffuse.tga", 0, ""},
        {"other_first", Sampled("os", "other") + Sampled("ds", "diffuse"),
         Lambert(TextureOf("diffuse", "ds")) + "<extra><technique profile=\"X\"><bump>" +
             "<texture texture=\"os\" texcoord=\"UV\"/></bump></technique></extra>",
         "", "", "", "ext_diffuse.tga", 0,
         "texture \"ext_other.tga\" of material \"m_other_first\": bump map, not drawn"},
        {"named_directly", "", Lambert(TextureOf("diffuse", "diffuse")), "", "", "", "ext_diffuse.tga", 0, ""},
        {"effect_sampler", "", Lambert(TextureOf("diffuse", "ds")), sampled, "", "", "ext_diffuse.tga", 0, ""},
        {"spaced", Sampled("ds", "diffuse", "\n  "), Lambert(TextureOf("diffuse", "ds")), "", "", "", "ext_diffuse.tga",
         0, ""},
        {"specular_alone", sampled, "<phong>" + TextureOf("specular", "os") + "</phong>", "", "", "", "", 0,
         "texture \"ext_other.tga\" of material \"m_specular_alone\": specular map, not drawn"},
        {"transparent_is_diffuse", sampled,
         Lambert(TextureOf("diffuse", "ds") + "<transparent opaque=\"A_ONE\"><texture texture=\"ds\" "
                                              "texcoord=\"UV\"/></transparent>"),
         "", "", "", "ext_diffuse.tga", 0, ""},
        {"second_set", sampled, Lambert(TextureOf("diffuse", "ds")), "", Sets({2, 5}), Bind("UV", 5), "ext_diffuse.tga",
         1, ""},
        {"first_set", sampled, Lambert(TextureOf("diffuse", "ds")), "", Sets({5, 2}), Bind("UV", 2), "ext_diffuse.tga",
         0, ""},
        {"other_semantic", sampled, Lambert(TextureOf("diffuse", "ds")), "", Sets({0, 1}), Bind("UV2", 1),
         "ext_diffuse.tga", 0, ""},
        {"past_second_set", sampled, Lambert(TextureOf("diffuse", "ds")), "", Sets({0, 3, 7}), Bind("UV", 7),
         "ext_diffuse.tga", 0,
         "texture \"ext_diffuse.tga\" of material \"m_past_second_set\": texture coordinate set 7 is past "
         "the two sets a vertex holds: the lowest set is used"},
        {"beside_document", Sampled("bs", "beside"), Lambert(TextureOf("diffuse", "bs")), "", "", "", "ext_beside.tga",
         0, ""},
        {"other_letter_case", Sampled("cs", "cased"), Lambert(TextureOf("diffuse", "cs")), "", "", "",
         "ext_diffuse.tga", 0, ""},
    };
    std::string effects, materials, triangles, bindings;
    for (const TEXTURE_CASE& c : cases)
    {
        const std::string symbol = c.symbol;
        // effectParams go outside the profile and params inside it, so that samplers are looked up
        // in both scopes.
        effects += "<effect id=\"fx_" + symbol + "\">" + c.effectParams + "<profile_COMMON>" + c.params +
                   "<technique sid=\"common\">" + c.technique + "</technique></profile_COMMON></effect>";
        materials += "<material id=\"m_" + symbol + "\"><instance_effect url=\"#fx_" + symbol + "\"/></material>";
        // Each corner: its vertex, then index 0 of the one texture coordinate for every TEXCOORD input.
        size_t inputs = 0;
        // Counts the inputs by their semantic, because the index list needs one index per offset
        // for each corner. Two inputs make the list "0 0 0 1 0 0 2 0 0": vertex 0, 1 or 2, each
        // followed by two zeros. A wrong count would shift every later corner.
        for (size_t at = c.texcoordInputs.find("TEXCOORD"); at != std::string::npos;
             at = c.texcoordInputs.find("TEXCOORD", at + 1))
        {
            ++inputs;
        }
        std::string corners;
        for (int corner = 0; corner < 3; ++corner)
        {
            corners += std::to_string(corner);
            for (size_t k = 0; k < inputs; ++k)
            {
                corners += " 0";
            }
            corners += ' ';
        }
        triangles += "<triangles count=\"1\" material=\"" + symbol +
                     "\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>" + c.texcoordInputs + "<p>" + corners +
                     "</p></triangles>";
        bindings += "<instance_material symbol=\"" + symbol + "\" target=\"#m_" + symbol + "\">" + c.bindings +
                    "</instance_material>";
    }
    const std::string text = ColladaDocument(
        "Y_UP", images + RequiredLibraries(R"(<geometry id="g"><mesh>
        <source id="g-positions"><float_array id="ga" count="9">0 0 0 1 0 0 0 1 0</float_array></source>
        <source id="uv"><float_array id="uva" count="2">0 0</float_array><technique_common>
          <accessor source="#uva" count="1" stride="2"><param name="S" type="float"/><param name="T" type="float"/>
          </accessor></technique_common></source>
        <vertices id="v"><input semantic="POSITION" source="#g-positions"/></vertices>)" +
                                               triangles + "</mesh></geometry>",
                                           "<visual_scene><node><instance_geometry url=\"#g\"><bind_material>"
                                           "<technique_common>" +
                                               bindings +
                                               "</technique_common></bind_material></instance_geometry></node>"
                                               "</visual_scene>",
                                           effects, materials));
    // A named object, so it lives to the end of the test; it has to be in place before the load.
    IMPORT_MODE mode(true);
    SCENE scene;
    MODEL3D* root = scene.AddModel(&scene.models);
    ASSERT_TRUE(LoadModelFileFrom(root, WriteFixture("by_reference.dae", text)));
    // Joined as "what: reason", the form in which the cases write their expected lines.
    std::vector<std::string> reported;
    for (const IMPORT_SKIP& skip : g_ImportReport.skipped)
    {
        reported.push_back(skip.what + ": " + skip.reason);
    }
    // Each triangles element became one submesh in document order, and the elements were added in
    // table order, so the part advances together with the case.
    const SUBMESH* part = root->firstChild->mesh->parts.first;
    for (const TEXTURE_CASE& c : cases)
    {
        SCOPED_TRACE(c.symbol);
        // Fatal, since the lines below dereference the part; a load that dropped a submesh ends
        // the test here instead of crashing it.
        ASSERT_NE(part, nullptr);
        const MATERIAL* material = part->material;
        ASSERT_NE(material, nullptr);
        if (*c.image)
        {
            ASSERT_EQ(material->textureCount, 1);
            // The path must carry the name of the file on disk. For the case with other capitals
            // that is "ext_diffuse.tga", not the spelling in the URI.
            EXPECT_EQ(std::string(material->textures[0]->fullPath), FixtureDirectory() + c.image);
            EXPECT_NE(material->textures[0]->image->pixels, nullptr);
        }
        else
        {
            EXPECT_EQ(material->textureCount, 0);
        }
        // Only the diffuse texture's own texels could make the material see-through; here they are opaque.
        EXPECT_FALSE(material->hasAlpha);
        EXPECT_EQ(material->texCoordSet0, c.coordinateSet);
        // The closing quote is part of the search text, so that a material whose name merely
        // begins with this symbol is not counted.
        const std::string prefix = std::string("of material \"m_") + c.symbol + "\"";
        int lines = 0;
        for (const std::string& line : reported)
        {
            lines += line.find(prefix) != std::string::npos ? 1 : 0;
        }
        // Counting the lines also catches surplus reports, which looking for the expected one
        // below would miss.
        EXPECT_EQ(lines, *c.reported ? 1 : 0) << ::testing::PrintToString(reported);
        if (*c.reported)
        {
            EXPECT_NE(std::find(reported.begin(), reported.end(), c.reported), reported.end())
                << ::testing::PrintToString(reported);
        }
        part = part->next;
    }
}

// Materials that share an image file find it alike, whether it is where the URI says, in another letter case or
// missing (each of those materials reported). What was missing is looked for again by the next load.
TEST(ImportMaterialsExtended, MaterialsSharingAnImageFileFindItAlikeInEveryLoad)
{
    EnsureGlWindow();
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 255};
    WriteTga32("shared_plain.tga", 2, 2, texels);
    WriteTga32("shared_cased.tga", 2, 2, texels);
    // The test writes this file itself at the end of each pass, so a copy from an earlier run
    // would make the first load find what it must report as missing.
    std::remove((FixtureDirectory() + "shared_late.tga").c_str());
    const struct
    {
        const char* symbol;
        const char* uri;
        const char* file; // found in the first load; empty: missing, reported for the material
    } cases[] = {
        {"plain_a", "shared_plain.tga", "shared_plain.tga"},
        {"plain_b", "./shared_plain.tga", "shared_plain.tga"},
        {"cased_a", "SHARED_Cased.TGA", "shared_cased.tga"},
        {"cased_b", "SHARED_Cased.TGA", "shared_cased.tga"},
        {"late_a", "Shared_Late.tga", ""},
        {"late_b", "Shared_Late.tga", ""},
    };
    std::string images, effects, materials, triangles, bindings;
    for (const auto& c : cases)
    {
        const std::string symbol = c.symbol;
        // Each case has an image element of its own, even where the URI is the same. What a pair
        // shares is thus the file and not the image id.
        images += "<image id=\"i_" + symbol + "\"><init_from>" + c.uri + "</init_from></image>";
        effects += "<effect id=\"fx_" + symbol + "\"><profile_COMMON>" + Sampled("s", "i_" + symbol) +
                   "<technique sid=\"common\">" + Lambert(TextureOf("diffuse", "s")) +
                   "</technique></profile_COMMON></effect>";
        materials += "<material id=\"m_" + symbol + "\"><instance_effect url=\"#fx_" + symbol + "\"/></material>";
        triangles += "<triangles count=\"1\" material=\"" + symbol +
                     "\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 2</p></triangles>";
        bindings += "<instance_material symbol=\"" + symbol + "\" target=\"#m_" + symbol + "\"/>";
    }
    // Written once and loaded twice: between the loads only the image file on disk changes.
    const std::string path = WriteFixture(
        "shared_images.dae",
        ColladaDocument("Y_UP", "<library_images>" + images + "</library_images>" +
                                    RequiredLibraries("<geometry id=\"g\"><mesh><source id=\"p\"><float_array "
                                                      "id=\"pa\" count=\"9\">0 0 0 1 0 0 0 1 0</float_array></source>"
                                                      "<vertices id=\"v\"><input semantic=\"POSITION\" "
                                                      "source=\"#p\"/></vertices>" +
                                                          triangles + "</mesh></geometry>",
                                                      "<visual_scene><node><instance_geometry url=\"#g\">"
                                                      "<bind_material><technique_common>" +
                                                          bindings +
                                                          "</technique_common></bind_material></instance_geometry>"
                                                          "</node></visual_scene>",
                                                      effects, materials)));
    IMPORT_MODE mode(true);
    for (const bool late : {false, true})
    {
        SCOPED_TRACE(late ? "second load, the missing file written meanwhile" : "first load");
        // A new scene for each load, so the second one starts without the models and materials of
        // the first.
        SCENE scene;
        MODEL3D* root = scene.AddModel(&scene.models);
        ASSERT_TRUE(LoadModelFileFrom(root, path));
        const SUBMESH* part = root->firstChild->mesh->parts.first;
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.symbol);
            ASSERT_NE(part, nullptr);
            // Reads as: the file named in the case if there is one, otherwise "shared_late.tga" in
            // the second load and nothing in the first. For late_a that means a report and no
            // texture at first, then a texture found despite the capitals in "Shared_Late.tga".
            const std::string file = *c.file ? c.file : late ? "shared_late.tga" : "";
            int reports = 0;
            for (const IMPORT_SKIP& skip : g_ImportReport.skipped)
            {
                // The comparison adds 0 or 1. The report names the URI as the document writes it,
                // and both materials of a missing pair need their own line. In the second load the
                // count for them must be 0, so lines from the first load must not remain in the
                // report.
                reports += skip.what == std::string("texture \"") + c.uri + "\" of material \"m_" + c.symbol + "\"";
            }
            EXPECT_EQ(reports, file.empty() ? 1 : 0);
            ASSERT_EQ(part->material->textureCount, file.empty() ? 0 : 1);
            if (!file.empty())
            {
                EXPECT_EQ(std::string(part->material->textures[0]->fullPath), FixtureDirectory() + file);
            }
            part = part->next;
        }
        // This has to come after the checks of the first pass, which need the file to be absent.
        // The second load then shows that a failed search is not remembered from one load to the
        // next.
        WriteTga32("shared_late.tga", 2, 2, texels);
    }
}
