// The texture cache, texture creation and binding against real GL (Mesa under Xvfb): one decode and one GL
// texture per path, the path rules, the option table, the bind mirror, the uploaded pixels as GL holds them,
// and the transparency scan.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gl.h"
#include "platform/render_state.h"
#include "render/gl_object_table.h"
#include "render/texture.h"
#include "tests/gl_test_support.h"
#include "tests/image_fixtures.h"

using fixtures::EXPECTED_IMAGE;

namespace
{
class TextureTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureGlWindow(); }
    fixtures::SCRATCH_DIR scratch;
};

GLuint NameOf(const TEXTURE* texture)
{
    return g_GlObjectTable.GetGlName(texture->glSlot);
}

// Binds the GL texture on unit 0 directly (keeping the engine's mirror true) and reads one parameter of it.
GLint Parameter(GLuint name, GLenum parameter)
{
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, name);
    g_RenderState.boundTexture[0] = static_cast<int>(name);
    GLint value = -1;
    glGetTexParameteriv(GL_TEXTURE_2D, parameter, &value);
    return value;
}

GLint LevelWidth(GLuint name)
{
    Parameter(name, GL_TEXTURE_MIN_FILTER);
    GLint width = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    return width;
}

// The texture's level 0 as GL holds it, read back as red, green, blue, alpha bytes.
std::vector<uint8_t> ReadBack(GLuint name, int width, int height)
{
    Parameter(name, GL_TEXTURE_MIN_FILTER);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0xCD);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

fixtures::PNG_FIXTURE RgbaPng()
{
    fixtures::PNG_FIXTURE f;
    f.colourType = PNG_COLOR_TYPE_RGBA;
    f.width = 6;
    f.height = 4;
    return f;
}
} // namespace

TEST_F(TextureTest, SameRequestTwiceDecodesOnceAndCountsTwoReferences)
{
    std::filesystem::create_directory("dir");
    EXPECTED_IMAGE expected;
    fixtures::WriteFile("dir/a.png", fixtures::MakePng(RgbaPng(), &expected));

    const int before = g_TextureCache.count;
    GlCallRecorder rec;
    TEXTURE* first = RequestTexture("a.png", "dir/");
    ASSERT_NE(first, nullptr);
    const IMAGE* image = first->image;
    const uint8_t* pixels = image->pixels;
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(rec.Count("glGenTextures"), 1);
    EXPECT_EQ(rec.Count("glTexImage2D"), 1);

    // With the file gone, only the cache can answer; the second request makes no GL call at all.
    std::remove("dir/a.png");
    rec.Clear();
    TEXTURE* second = RequestTexture("a.png", "dir/");
    EXPECT_EQ(second, first);
    EXPECT_TRUE(rec.Calls().empty());
    EXPECT_EQ(first->refCount, 2);
    EXPECT_EQ(first->image, image);
    EXPECT_EQ(first->image->pixels, pixels);
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + expected.rgba.size()), expected.rgba);
    EXPECT_EQ(g_TextureCache.count, before + 1);
}

// A file requested by the engine's own reading and by the extended one is two cache entries: neither reading
// hands out the other's pixels (or lack of them), whichever asked first, and each counts its own references.
TEST_F(TextureTest, EachDecodeModeHasItsOwnCacheEntry)
{
    fixtures::TGA_FIXTURE f;
    f.width = 3;
    f.height = 2;
    f.pixelDepth = 24;
    EXPECTED_IMAGE topLeft24;
    fixtures::WriteFile("modes24.tga", fixtures::MakeExporterTga(f, &topLeft24));
    f.pixelDepth = 32;
    EXPECTED_IMAGE topLeft32;
    fixtures::WriteFile("modes32.tga", fixtures::MakeExporterTga(f, &topLeft32));
    // The engine's reading keeps a 32-bit file's rows as stored, bottom row first.
    const EXPECTED_IMAGE stored32 = fixtures::InFileOrder(topLeft32, false, false);

    // 24 bits: the engine's reading first (an empty texture), then the extended one.
    TEXTURE* engine24 = RequestTexture("modes24.tga", nullptr);
    TEXTURE* extended24 = RequestTexture("modes24.tga", nullptr, kImageDecodeExtended);
    ASSERT_NE(engine24, extended24);
    EXPECT_EQ(engine24->image->pixels, nullptr);
    EXPECT_EQ(engine24->loadResult, kImageUnsupportedVariant);
    EXPECT_EQ(LevelWidth(NameOf(engine24)), 0);
    EXPECT_EQ(extended24->loadResult, kImageDecoded);
    EXPECT_EQ(ReadBack(NameOf(extended24), 3, 2), topLeft24.rgba);

    // 32 bits: the extended reading first, then the engine's, which still gets the rows in file order.
    TEXTURE* extended32 = RequestTexture("modes32.tga", nullptr, kImageDecodeExtended);
    TEXTURE* engine32 = RequestTexture("modes32.tga", nullptr);
    ASSERT_NE(engine32, extended32);
    EXPECT_EQ(ReadBack(NameOf(extended32), 3, 2), topLeft32.rgba);
    EXPECT_EQ(ReadBack(NameOf(engine32), 3, 2), stored32.rgba);

    EXPECT_EQ(RequestTexture("modes24.tga", nullptr), engine24);
    EXPECT_EQ(RequestTexture("modes24.tga", nullptr, kImageDecodeExtended), extended24);
    EXPECT_EQ(RequestTexture("modes32.tga", nullptr), engine32);
    for (const TEXTURE* texture : {engine24, extended24, engine32, extended32})
    {
        EXPECT_EQ(texture->refCount, texture == extended32 ? 1 : 2) << texture->fullPath;
    }
}

TEST_F(TextureTest, PathComposition)
{
    std::filesystem::create_directories("dir/sub");
    EXPECTED_IMAGE unused;
    const std::vector<uint8_t> tga = fixtures::MakeTga({}, &unused);
    fixtures::WriteFile("dir/comp.tga", tga);
    fixtures::WriteFile("comp.tga", tga);
    fixtures::WriteFile("dir/sub/comp.tga", tga);
    const struct
    {
        const char* name;
        const char* directory;
        const char* fullPath;
        bool decodes;
        int refCount; // after this request
    } cases[] = {
        {"./comp.tga", "dir/", "dir/comp.tga", true, 1},
        {"comp.tga", "dir/", "dir/comp.tga", true, 2},             // the same file once "./" is dropped
        {"comp.tga", nullptr, "comp.tga", true, 1},                // no directory: the name alone
        {"./comp.tga", nullptr, "./comp.tga", true, 1},            // kept whole; the extension is the file name's
        {"sub/./comp.tga", "dir/", "dir/sub/./comp.tga", true, 1}, // only a leading "./" is dropped
        {"sub/comp.tga", "dir/", "dir/sub/comp.tga", true, 1},
        {"comp.tga", "dir", "dircomp.tga", false, 1}, // no separator is added
    };
    const int before = g_TextureCache.count;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " in " + (c.directory ? c.directory : "(null)"));
        TEXTURE* texture = RequestTexture(c.name, c.directory);
        ASSERT_NE(texture, nullptr);
        EXPECT_STREQ(texture->fullPath, c.fullPath);
        EXPECT_EQ(texture->refCount, c.refCount);
        EXPECT_EQ(texture->image->pixels != nullptr, c.decodes);
        if (c.refCount == 1)
        {
            EXPECT_STREQ(texture->name, c.name);
            if (c.directory != nullptr)
            {
                EXPECT_STREQ(texture->directory, c.directory);
            }
            else
            {
                EXPECT_EQ(texture->directory, nullptr);
            }
        }
        // Every request yields a GL texture, decoded or not.
        EXPECT_GE(texture->glSlot, 0);
        EXPECT_NE(NameOf(texture), 0u);
    }
    EXPECT_EQ(g_TextureCache.count, before + 6);
}

TEST_F(TextureTest, CapitalExtensionDecodesButLetterCaseMakesADifferentEntry)
{
    EXPECTED_IMAGE expected;
    fixtures::WriteFile("Stone.PNG", fixtures::MakePng(RgbaPng(), &expected));
    const int before = g_TextureCache.count;
    TEXTURE* upper = RequestTexture("Stone.PNG", nullptr);
    TEXTURE* lower = RequestTexture("stone.png", nullptr);
    ASSERT_NE(upper, lower);
    EXPECT_EQ(upper->image->width, expected.width);
    EXPECT_NE(upper->image->pixels, nullptr);
    EXPECT_EQ(upper->refCount, 1);
    EXPECT_EQ(lower->refCount, 1);
    EXPECT_NE(upper->glSlot, lower->glSlot);
    EXPECT_EQ(g_TextureCache.count, before + 2);
}

TEST_F(TextureTest, UploadedPixelsEqualTheDecodedOnes)
{
    EXPECTED_IMAGE png, tga, bmp;
    fixtures::WriteFile("p.png", fixtures::MakePng(RgbaPng(), &png));
    fixtures::TGA_FIXTURE tgaFixture;
    tgaFixture.width = 5;
    fixtures::WriteFile("t.tga", fixtures::MakeTga(tgaFixture, &tga));
    fixtures::BMP_FIXTURE bmpFixture; // 3 wide: padded rows, reordered top row first
    fixtures::WriteFile("b.bmp", fixtures::MakeBmp(bmpFixture, &bmp));
    const struct
    {
        const char* path;
        const EXPECTED_IMAGE* expected;
    } cases[] = {{"p.png", &png}, {"t.tga", &tga}, {"b.bmp", &bmp}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        TEXTURE* texture = RequestTexture(c.path, nullptr);
        ASSERT_NE(texture->image->pixels, nullptr);
        const IMAGE& image = *texture->image;
        const std::vector<uint8_t> decoded(image.pixels, image.pixels + image.width * image.height * 4);
        EXPECT_EQ(decoded, c.expected->rgba);
        EXPECT_EQ(LevelWidth(NameOf(texture)), image.width);
        EXPECT_EQ(ReadBack(NameOf(texture), image.width, image.height), decoded);
        EXPECT_EQ(Parameter(NameOf(texture), GL_TEXTURE_MIN_FILTER), GL_LINEAR);
        EXPECT_EQ(Parameter(NameOf(texture), GL_TEXTURE_MAG_FILTER), GL_LINEAR);
        EXPECT_EQ(Parameter(NameOf(texture), GL_TEXTURE_WRAP_S), GL_REPEAT);
        EXPECT_EQ(Parameter(NameOf(texture), GL_TEXTURE_WRAP_T), GL_REPEAT);
    }
}

TEST_F(TextureTest, UndecodableFilesStillGetATexture)
{
    // A compressed BMP whose header claims the largest accepted size: its pixels are never read.
    fixtures::BMP_FIXTURE compressed;
    compressed.bitCount = 8;
    compressed.compression = 1;
    EXPECTED_IMAGE unused;
    std::vector<uint8_t> header = fixtures::MakeBmp(compressed, &unused);
    header.resize(54);
    fixtures::PutLE32(header, fixtures::kBmpWidthField, 16384);
    fixtures::PutLE32(header, fixtures::kBmpHeightField, 16384);
    fixtures::WriteFile("rle.bmp", header);
    fixtures::WriteFile("broken.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0});

    GlCallRecorder rec;
    TEXTURE* missing = RequestTexture("missing.tga", nullptr);
    TEXTURE* broken = RequestTexture("broken.png", nullptr);
    TEXTURE* rle = RequestTexture("rle.bmp", nullptr);
    EXPECT_EQ(rec.Count("glGenTextures"), 3);
    // No GL storage for any of them: an image without pixels is empty, whatever its header said.
    EXPECT_EQ(rec.Count("glTexImage2D"), 0);
    for (TEXTURE* texture : {missing, broken, rle})
    {
        EXPECT_EQ(texture->image->width, 0);
        EXPECT_EQ(texture->image->height, 0);
        EXPECT_EQ(texture->image->pixels, nullptr);
        EXPECT_EQ(g_GlObjectTable.slots[size_t(texture->glSlot)].kind, kSlotTexture);
        EXPECT_EQ(glIsTexture(NameOf(texture)), GL_TRUE);
        EXPECT_EQ(LevelWidth(NameOf(texture)), 0);
    }
}

TEST_F(TextureTest, CreateTextureWithWidthZeroSetsParametersButUploadsNothing)
{
    GlCallRecorder rec;
    int32_t slot = -1;
    CreateTexture(&slot, 0, 4, nullptr, 0, kTextureNearest, kTextureNearest, kTextureClamp, kTextureClamp);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(g_GlObjectTable.slots[size_t(slot)].kind, kSlotTexture);
    const GLuint name = g_GlObjectTable.GetGlName(slot);
    EXPECT_NE(name, 0u);
    EXPECT_EQ(g_RenderState.boundTexture[0], static_cast<int>(name));
    EXPECT_EQ(rec.Count("glGenTextures"), 1);
    EXPECT_EQ(rec.Count("glBindTexture"), 1);
    EXPECT_EQ(rec.Count("glTexParameteri"), 4);
    EXPECT_EQ(rec.Count("glTexImage2D"), 0);
    EXPECT_EQ(Parameter(name, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(Parameter(name, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(LevelWidth(name), 0);
}

TEST_F(TextureTest, OptionTable)
{
    // Out-of-range options leave GL's defaults: minifying GL_NEAREST_MIPMAP_LINEAR, the rest linear / repeat.
    const struct
    {
        int minFilter, magFilter, wrapS, wrapT;
        GLint minGl, magGl, wrapSGl, wrapTGl;
        int parameterCalls;
    } cases[] = {
        {0, 0, 0, 0, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, 4},
        {1, 1, 1, 1, GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT, 4},
        {1, 0, 2, 0, GL_LINEAR, GL_NEAREST, GL_MIRRORED_REPEAT, GL_CLAMP_TO_EDGE, 4},
        {0, 1, 0, 2, GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT, 4},
        {2, 2, 3, -1, GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT, 0},
        {-1, 0, 0, 3, GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_REPEAT, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.minFilter) + " " + std::to_string(c.magFilter) + " " + std::to_string(c.wrapS) +
                     " " + std::to_string(c.wrapT));
        GlCallRecorder rec;
        int32_t slot = -1;
        CreateTexture(&slot, 1, 1, nullptr, 0, c.minFilter, c.magFilter, c.wrapS, c.wrapT);
        EXPECT_EQ(rec.Count("glTexParameteri"), c.parameterCalls);
        const GLuint name = g_GlObjectTable.GetGlName(slot);
        EXPECT_EQ(Parameter(name, GL_TEXTURE_MIN_FILTER), c.minGl);
        EXPECT_EQ(Parameter(name, GL_TEXTURE_MAG_FILTER), c.magGl);
        EXPECT_EQ(Parameter(name, GL_TEXTURE_WRAP_S), c.wrapSGl);
        EXPECT_EQ(Parameter(name, GL_TEXTURE_WRAP_T), c.wrapTGl);
    }

    // Pixel format 1 uploads blue, green, red, alpha; any other value red, green, blue, alpha.
    const uint8_t pixel[4] = {10, 20, 30, 40};
    const struct
    {
        int pixelFormat;
        std::vector<uint8_t> held;
    } formats[] = {{0, {10, 20, 30, 40}}, {1, {30, 20, 10, 40}}, {7, {10, 20, 30, 40}}};
    for (const auto& f : formats)
    {
        SCOPED_TRACE(f.pixelFormat);
        int32_t slot = -1;
        CreateTexture(&slot, 1, 1, pixel, f.pixelFormat, 1, 1, 1, 1);
        EXPECT_EQ(ReadBack(g_GlObjectTable.GetGlName(slot), 1, 1), f.held);
    }
}

TEST_F(TextureTest, BindTextureGoesThroughThePerUnitMirror)
{
    EXPECTED_IMAGE unused;
    fixtures::WriteFile("bind_a.tga", fixtures::MakeTga({}, &unused));
    fixtures::WriteFile("bind_b.tga", fixtures::MakeTga({}, &unused));
    TEXTURE* a = RequestTexture("bind_a.tga", nullptr);
    TEXTURE* b = RequestTexture("bind_b.tga", nullptr); // creation leaves b bound on unit 0

    GlCallRecorder rec;
    BindTexture(b, 0);
    EXPECT_TRUE(rec.Calls().empty());
    BindTexture(a, 1);
    BindTexture(a, 1);
    EXPECT_EQ(rec.Calls(),
              (std::vector<std::string>{"glActiveTexture(GL_TEXTURE0 + unit)", "glBindTexture(GL_TEXTURE_2D, name)"}));
    EXPECT_EQ(g_RenderState.boundTexture[1], static_cast<int>(NameOf(a)));
    GLint active = 0, bound = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(active, GL_TEXTURE1);
    EXPECT_EQ(static_cast<GLuint>(bound), NameOf(a));

    // Unit 0 still holds b, so binding it there again changes nothing, not even the active unit.
    rec.Clear();
    BindTexture(b, 0);
    EXPECT_TRUE(rec.Calls().empty());
    BindTexture(a, 0);
    EXPECT_EQ(rec.Count("glActiveTexture"), 1);
    EXPECT_EQ(rec.Count("glBindTexture"), 1);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(active, GL_TEXTURE0);
    EXPECT_EQ(static_cast<GLuint>(bound), NameOf(a));
}

TEST(TextureTransparencyTest, ScanFindsAnyAlphaBelow255)
{
    const struct
    {
        const char* label;
        int bitsPerPixel;
        int seeThroughPixel; // -1: all opaque
        bool expected;
    } cases[] = {
        {"last pixel only", 32, 11, true},
        {"first pixel only", 32, 0, true},
        {"all opaque", 32, -1, false},
        {"not 32 bits", 24, 5, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        TEXTURE texture;
        IMAGE image;
        texture.image = &image;
        image.width = 4;
        image.height = 3;
        image.bitsPerPixel = c.bitsPerPixel;
        image.pixels = static_cast<uint8_t*>(std::malloc(4 * 3 * 4));
        std::memset(image.pixels, 255, 4 * 3 * 4);
        if (c.seeThroughPixel >= 0)
        {
            image.pixels[c.seeThroughPixel * 4 + 3] = 254;
        }
        texture.hasTransparency = !c.expected;
        ScanTransparency(&texture);
        EXPECT_EQ(texture.hasTransparency, c.expected);
    }
    // An empty image (a file that did not decode) has no see-through pixel.
    TEXTURE texture;
    IMAGE empty;
    texture.image = &empty;
    texture.hasTransparency = true;
    ScanTransparency(&texture);
    EXPECT_FALSE(texture.hasTransparency);
}
