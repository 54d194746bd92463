// LoadImage and its decoders, on files the tests write themselves: every PNG variant decodes to the expected
// 32-bit pixels, the TGA and BMP readers keep their row orders and refuse what they do not read, and the
// extension rule picks (or refuses) the decoder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/image.h"
#include "tests/image_fixtures.h"

using fixtures::EXPECTED_IMAGE;

namespace
{
// The size asserts come first because the comparison below copies as many bytes as the expected
// image has. A failed ASSERT in a helper returns only from the helper, not from the calling test,
// so tests that go on to read the pixels themselves check the pointer once more.
void ExpectDecodedAs(const IMAGE& image, const EXPECTED_IMAGE& expected)
{
    ASSERT_EQ(image.width, expected.width);
    ASSERT_EQ(image.height, expected.height);
    EXPECT_EQ(image.bitsPerPixel, 32);
    EXPECT_EQ(image.pixelFormat, 0);
    ASSERT_NE(image.pixels, nullptr);
    const std::vector<uint8_t> got(image.pixels, image.pixels + expected.rgba.size());
    EXPECT_EQ(got, expected.rgba);
}

// Uses EXPECT throughout: nothing is dereferenced, so a failure reports each field that still
// holds a value. pixelFormat is not covered here; LoadingAgainClearsThePreviousImage checks it
// separately.
void ExpectEmpty(const IMAGE& image)
{
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
    EXPECT_EQ(image.bitsPerPixel, 0);
    EXPECT_EQ(image.pixels, nullptr);
}

struct PNG_CASE
{
    const char* label;
    fixtures::PNG_FIXTURE fixture;
};

// The seed comes from colour type and bit depth only: RGBA (type 6) at 8 bits gives 608, a palette
// (type 3) at 4 bits gives 304. Depths stay below 100, so two different pairs cannot share a seed,
// while the plain, interlaced and tRNS forms of one pair do.
fixtures::PNG_FIXTURE Png(int colourType, int bitDepth, bool interlaced = false, bool transparency = false)
{
    fixtures::PNG_FIXTURE f;
    f.colourType = colourType;
    f.bitDepth = bitDepth;
    f.interlaced = interlaced;
    f.transparencyChunk = transparency;
    // Odd sizes: rows of packed samples end mid-byte, and every Adam7 pass has pixels.
    f.width = interlaced ? 13 : 7;
    // With 7 columns a 1-bit row holds 7 bits and a 4-bit row 28 bits, or 3.5 bytes; with 13
    // columns a 4-bit row holds 52 bits, or 6.5 bytes. A decoder that rounds the row length down
    // loses the last pixels of each row.
    f.height = interlaced ? 11 : 5;
    f.seed = static_cast<uint32_t>(colourType * 100 + bitDepth);
    return f;
}
} // namespace

TEST(ImageTest, PngVariantsDecodeToRgba)
{
    // The first fifteen rows are the colour type and bit depth pairs the PNG format allows. The
    // next four add a tRNS chunk to pairs already listed, and the last five take each colour type
    // once through interlacing. A new row needs a legal pair, since the fixture has to produce a
    // readable file.
    const PNG_CASE cases[] = {
        {"rgb 8", Png(PNG_COLOR_TYPE_RGB, 8)},
        {"rgb 16", Png(PNG_COLOR_TYPE_RGB, 16)},
        {"rgba 8", Png(PNG_COLOR_TYPE_RGBA, 8)},
        {"rgba 16", Png(PNG_COLOR_TYPE_RGBA, 16)},
        {"grey 1", Png(PNG_COLOR_TYPE_GRAY, 1)},
        {"grey 2", Png(PNG_COLOR_TYPE_GRAY, 2)},
        {"grey 4", Png(PNG_COLOR_TYPE_GRAY, 4)},
        {"grey 8", Png(PNG_COLOR_TYPE_GRAY, 8)},
        {"grey 16", Png(PNG_COLOR_TYPE_GRAY, 16)},
        {"grey alpha 8", Png(PNG_COLOR_TYPE_GRAY_ALPHA, 8)},
        {"grey alpha 16", Png(PNG_COLOR_TYPE_GRAY_ALPHA, 16)},
        {"palette 1", Png(PNG_COLOR_TYPE_PALETTE, 1)},
        {"palette 2", Png(PNG_COLOR_TYPE_PALETTE, 2)},
        {"palette 4", Png(PNG_COLOR_TYPE_PALETTE, 4)},
        {"palette 8", Png(PNG_COLOR_TYPE_PALETTE, 8)},
        // A transparency chunk changes nothing: palette pixels are opaque, key colours are not applied.
        {"palette 8 tRNS", Png(PNG_COLOR_TYPE_PALETTE, 8, false, true)},
        {"palette 2 tRNS", Png(PNG_COLOR_TYPE_PALETTE, 2, false, true)},
        {"grey 8 tRNS", Png(PNG_COLOR_TYPE_GRAY, 8, false, true)},
        {"rgb 8 tRNS", Png(PNG_COLOR_TYPE_RGB, 8, false, true)},
        {"interlaced rgba 8", Png(PNG_COLOR_TYPE_RGBA, 8, true)},
        {"interlaced rgb 16", Png(PNG_COLOR_TYPE_RGB, 16, true)},
        {"interlaced grey 2", Png(PNG_COLOR_TYPE_GRAY, 2, true)},
        {"interlaced palette 4", Png(PNG_COLOR_TYPE_PALETTE, 4, true)},
        {"interlaced grey alpha 16", Png(PNG_COLOR_TYPE_GRAY_ALPHA, 16, true)},
    };
    fixtures::SCRATCH_DIR scratch;
    for (const PNG_CASE& c : cases)
    {
        SCOPED_TRACE(c.label);
        EXPECTED_IMAGE expected;
        const std::vector<uint8_t> file = fixtures::MakePng(c.fixture, &expected);
        // An empty vector means the fixture could not build its PNG. Stopping here keeps that
        // apart from a decoder failure; as this ASSERT sits in the test body, it ends the whole
        // test and not just this case.
        ASSERT_FALSE(file.empty());
        fixtures::WriteFile("image.png", file);
        IMAGE image;
        LoadImage(&image, "image.png");
        ExpectDecodedAs(image, expected);
    }
}

TEST(ImageTest, PaletteWithTransparencyChunkIsOpaque)
{
    // The general table compares against computed pixels; this states the rule on its own.
    fixtures::SCRATCH_DIR scratch;
    EXPECTED_IMAGE expected;
    fixtures::WriteFile("p.png", fixtures::MakePng(Png(PNG_COLOR_TYPE_PALETTE, 8, false, true), &expected));
    IMAGE image;
    LoadImage(&image, "p.png");
    // Without this check an empty image would pass: width * height would be 0 and the loop below
    // would never run.
    ASSERT_NE(image.pixels, nullptr);
    for (int i = 0; i < image.width * image.height; ++i)
    {
        // Byte 3 of each 4-byte pixel is alpha. ASSERT stops at the first bad pixel, so a wrong
        // rule gives one message with its index instead of up to 35 for the 7 x 5 image.
        ASSERT_EQ(image.pixels[i * 4 + 3], 255) << i;
    }
}

TEST(ImageTest, TrueColourTgaWithImageIdDecodesFromByte22)
{
    fixtures::SCRATCH_DIR scratch;
    fixtures::TGA_FIXTURE f;
    f.idLength = 4;
    EXPECTED_IMAGE expected;
    const std::vector<uint8_t> file = fixtures::MakeTga(f, &expected);
    // Pins the layout the offsets below depend on: an 18-byte header and 4 ID bytes put the first
    // pixel at byte 22, and 4 x 3 pixels of 4 bytes bring the file to 70 bytes. If the fixture's
    // default size changes, this fails before the offsets mislead.
    ASSERT_EQ(file.size(), 22u + 4u * 3u * 4u);
    fixtures::WriteFile("id.tga", file);
    IMAGE image;
    LoadImage(&image, "id.tga");
    ExpectDecodedAs(image, expected);
    // Blue and red swapped, and the first row of the file (the bottom one) stays first.
    ASSERT_NE(image.pixels, nullptr);
    // TGA stores blue, green, red, alpha, so red comes from byte 24, green from 23, blue from 22
    // and alpha from 25. Comparing with raw file bytes keeps this check independent of the pixels
    // the fixture computed, which could share a mistake with the decoder.
    EXPECT_EQ(image.pixels[0], file[22 + 2]);
    EXPECT_EQ(image.pixels[1], file[22 + 1]);
    EXPECT_EQ(image.pixels[2], file[22 + 0]);
    EXPECT_EQ(image.pixels[3], file[22 + 3]);
}

TEST(ImageTest, GreyTgaBecomesOpaqueGrey)
{
    fixtures::SCRATCH_DIR scratch;
    fixtures::TGA_FIXTURE f;
    f.imageType = 3;
    f.pixelDepth = 8;
    // TGA rows have no padding, so each row is exactly 5 bytes. A reader that rounded rows up to
    // 4-byte multiples would shift every row after the first.
    f.width = 5;
    EXPECTED_IMAGE expected;
    fixtures::WriteFile("grey.tga", fixtures::MakeTga(f, &expected));
    IMAGE image;
    LoadImage(&image, "grey.tga");
    ExpectDecodedAs(image, expected);
}

TEST(ImageTest, TgaVariantsOutsideTheReaderGiveEmptyImages)
{
    struct CASE
    {
        const char* label;
        int imageType;
        int pixelDepth;
        int colourMapType;
    };
    // Several rows differ in a single field from the uncompressed 32-bit form the engine's reading
    // accepts: the depth (24), the colour-map type (1) or the image type (10). Each of those
    // fields therefore has to be checked by itself.
    const CASE cases[] = {
        {"16-bit true colour", 2, 16, 0},
        {"24-bit true colour", 2, 24, 0},
        {"colour-mapped", 1, 8, 1},
        {"true colour with a colour map", 2, 32, 1},
        {"run-length true colour", 10, 32, 0},
        {"16-bit grey", 3, 16, 0},
    };
    fixtures::SCRATCH_DIR scratch;
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.label);
        fixtures::TGA_FIXTURE f;
        f.imageType = c.imageType;
        f.pixelDepth = c.pixelDepth;
        f.colourMapType = c.colourMapType;
        EXPECTED_IMAGE unused;
        fixtures::WriteFile("odd.tga", fixtures::MakeTga(f, &unused));
        IMAGE image;
        LoadImage(&image, "odd.tga");
        ExpectEmpty(image);
    }
}

// TGA files as exporters write them. The extended reading decodes every one to its pixels top row first, each row
// left to right, whatever order the file stores them in (so a file stored top row first and one stored bottom row
// first give the same image); the engine's own reading still takes only uncompressed 32-bit true colour and 8-bit
// grey without a colour map, in file order, and leaves the others empty.
TEST(ImageTest, ExporterTgaVariantsDecodeTopRowFirstInTheExtendedReading)
{
    struct CASE
    {
        const char* label;
        int imageType;
        int pixelDepth;
        bool topOrigin;
        bool rightToLeft;
        int colourMapType;
        int mapEntryBits;
        int mapLength;
        // Pixel indices count from this number, not from 0. With 7 entries from entry 3 the valid
        // indices are 3 to 9, and index 3 means the first entry stored in the file.
        int mapFirstEntry;
        int idLength;
    };
    // The unused colour map still has to be stepped over: 18 header bytes, 3 ID bytes and 5
    // entries of 3 bytes put the first pixel at byte 36. The map of 300 entries from entry 40
    // needs indices up to 339, which do not fit in one byte and so exercise 16-bit indices.
    const CASE cases[] = {
        {"24-bit, bottom row first", 2, 24, false, false, 0, 0, 0, 0, 0},
        {"24-bit, top row first", 2, 24, true, false, 0, 0, 0, 0, 0},
        {"32-bit with an image ID", 2, 32, false, false, 0, 0, 0, 0, 5},
        {"32-bit, top row first, right to left", 2, 32, true, true, 0, 0, 0, 0, 0},
        {"16-bit", 2, 16, false, false, 0, 0, 0, 0, 0},
        {"15-bit, right to left", 2, 15, false, true, 0, 0, 0, 0, 0},
        {"24-bit after an unused colour map", 2, 24, false, false, 1, 24, 5, 0, 3},
        {"8-bit grey, top row first", 3, 8, true, false, 0, 0, 0, 0, 0},
        {"16-bit grey with alpha", 3, 16, false, false, 0, 0, 0, 0, 0},
        {"colour-mapped, 24-bit entries from entry 3", 1, 8, false, false, 1, 24, 7, 3, 0},
        {"colour-mapped, 16-bit entries, top row first", 1, 8, true, false, 1, 16, 4, 0, 2},
        {"colour-mapped, 16-bit indices, 32-bit entries", 1, 16, false, false, 1, 32, 300, 40, 0},
        {"run-length 24-bit", 10, 24, false, false, 0, 0, 0, 0, 0},
        {"run-length 32-bit, top row first", 10, 32, true, false, 0, 0, 0, 0, 0},
        {"run-length 16-bit, right to left", 10, 16, false, true, 0, 0, 0, 0, 0},
        {"run-length grey", 11, 8, false, false, 0, 0, 0, 0, 0},
        {"run-length colour-mapped", 9, 8, true, false, 1, 24, 6, 0, 0},
    };
    fixtures::SCRATCH_DIR scratch;
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.label);
        fixtures::TGA_FIXTURE f;
        f.width = 7; // odd, so that run-length packets run across rows
        f.height = 5;
        f.imageType = c.imageType;
        f.pixelDepth = c.pixelDepth;
        f.topOrigin = c.topOrigin;
        f.rightToLeft = c.rightToLeft;
        f.colourMapType = c.colourMapType;
        f.mapEntryBits = c.mapEntryBits;
        f.mapLength = c.mapLength;
        f.mapFirstEntry = c.mapFirstEntry;
        f.idLength = c.idLength;
        // The storage order is left out of the seed: both 24-bit rows at the top of the table get
        // 2 * 1000 + 24 * 10 + 0 = 2240, though one is stored bottom row first and the other top
        // row first.
        f.seed = static_cast<uint32_t>(c.imageType * 1000 + c.pixelDepth * 10 + c.mapEntryBits);
        EXPECTED_IMAGE expected;
        fixtures::WriteFile("exporter.tga", fixtures::MakeExporterTga(f, &expected));

        IMAGE extended;
        EXPECT_EQ(LoadImage(&extended, "exporter.tga", kImageDecodeExtended), kImageDecoded);
        ExpectDecodedAs(extended, expected);

        IMAGE engine;
        // Restates the engine's acceptance rule, so it must change together with that reader. It
        // holds for three rows: the two 32-bit true-colour ones and the 8-bit grey one. The image
        // ID and the row order play no part in it.
        const bool engineReads = c.colourMapType == 0 &&
                                 ((c.imageType == 2 && c.pixelDepth == 32) || (c.imageType == 3 && c.pixelDepth == 8));
        EXPECT_EQ(LoadImage(&engine, "exporter.tga"), engineReads ? kImageDecoded : kImageUnsupportedVariant);
        if (engineReads)
        {
            // The expected pixels are top row first and left to right, as the extended reading
            // delivers them. The engine keeps file order, so they are rearranged first: a
            // bottom-first file needs its rows reversed, a right-to-left file needs each row
            // mirrored.
            ExpectDecodedAs(engine, fixtures::InFileOrder(expected, c.topOrigin, c.rightToLeft));
        }
        else
        {
            ExpectEmpty(engine);
        }
    }
}

// What the extended reading still refuses, and why.
TEST(ImageTest, ExtendedTgaReadingRefusesWhatItCannotRead)
{
    struct CASE
    {
        const char* label;
        int imageType;
        int pixelDepth;
        int colourMapType;
        int mapEntryBits;
        // Separates two kinds of refusal: kImageUnsupportedVariant for the forms the reader does
        // not take, kImageBroken for a colour-map type other than 0 or 1.
        IMAGE_RESULT result;
    };
    const CASE cases[] = {
        {"no image data (type 0)", 0, 24, 0, 0, kImageUnsupportedVariant},
        {"Huffman-coded (type 32)", 32, 8, 1, 24, kImageUnsupportedVariant},
        {"8-bit true colour", 2, 8, 0, 0, kImageUnsupportedVariant},
        {"24-bit grey", 3, 24, 0, 0, kImageUnsupportedVariant},
        {"colour-mapped without a colour map", 1, 8, 0, 0, kImageUnsupportedVariant},
        {"colour-mapped, 8-bit entries", 1, 8, 1, 8, kImageUnsupportedVariant},
        {"colour-map type 2", 2, 24, 2, 0, kImageBroken},
    };
    fixtures::SCRATCH_DIR scratch;
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.label);
        // A 4 x 3 header followed by more bytes than any of these could need.
        std::vector<uint8_t> bytes(18 + 256, 0x11);
        // The filler is 0x11, so each of the 18 header bytes has to be set. Left alone, byte 0
        // would announce a 17-byte image ID. The 256 bytes after the header exceed the 12 map
        // bytes and 36 pixel bytes a 24-bit case could use, so a refusal cannot come from missing
        // data.
        bytes[0] = 0;
        bytes[1] = static_cast<uint8_t>(c.colourMapType);
        bytes[2] = static_cast<uint8_t>(c.imageType);
        fixtures::PutLE16(bytes, 3, 0);
        // Only type 1 gets a map of 4 entries. The type 2 case claims none, so its refusal rests
        // on the type byte and not on a map that fails to fit.
        fixtures::PutLE16(bytes, 5, c.colourMapType == 1 ? 4 : 0);
        bytes[7] = static_cast<uint8_t>(c.mapEntryBits);
        fixtures::PutLE16(bytes, 8, 0);
        fixtures::PutLE16(bytes, 10, 0);
        fixtures::PutLE16(bytes, fixtures::kTgaWidthField, 4);
        fixtures::PutLE16(bytes, fixtures::kTgaHeightField, 3);
        bytes[16] = static_cast<uint8_t>(c.pixelDepth);
        // A zero descriptor means bottom row first, left to right and no alpha bits, which is the
        // plainest storage order.
        bytes[17] = 0;
        fixtures::WriteFile("refused.tga", bytes);
        IMAGE image;
        EXPECT_EQ(LoadImage(&image, "refused.tga", kImageDecodeExtended), c.result);
        ExpectEmpty(image);
    }
    // A colour-map index outside the map: the colour map starts at entry 200, every index is below it.
    {
        fixtures::TGA_FIXTURE f;
        f.imageType = 9;
        f.pixelDepth = 8;
        f.colourMapType = 1;
        f.mapLength = 6;
        EXPECTED_IMAGE unused;
        std::vector<uint8_t> bytes = fixtures::MakeExporterTga(f, &unused);
        // Bytes 3 and 4 hold the first entry's number; map, packets and sizes stay valid, so only
        // a check of the index itself can refuse the file. With 6 entries the valid range becomes
        // 200 to 205. Without a lower bound, index 5 would become entry -195 and read in front of
        // the map.
        fixtures::PutLE16(bytes, 3, 200);
        fixtures::WriteFile("outside.tga", bytes);
        IMAGE image;
        EXPECT_EQ(LoadImage(&image, "outside.tga", kImageDecodeExtended), kImageBroken);
        ExpectEmpty(image);
    }
}

TEST(ImageTest, Bmp24BitThreeWideSkipsRowPaddingAndStartsAtTheTopRow)
{
    fixtures::SCRATCH_DIR scratch;
    fixtures::BMP_FIXTURE f; // 3 x 2, 24 bits: 9 bytes of pixels and 3 of padding per row
    EXPECTED_IMAGE expected;
    const std::vector<uint8_t> file = fixtures::MakeBmp(f, &expected);
    // The pixels start after a 14-byte file header and a 40-byte info header. Two rows padded from
    // 9 to 12 bytes bring the file to 78 bytes, which is what makes offset 66 below the second
    // row.
    ASSERT_EQ(file.size(), 54u + 2u * 12u);
    fixtures::WriteFile("three.bmp", file);
    IMAGE image;
    LoadImage(&image, "three.bmp");
    ExpectDecodedAs(image, expected);
    // The file's second row (offset 54 + 12) is the top row: its first pixel is the image's first.
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_EQ(image.pixels[0], file[66 + 2]);
    EXPECT_EQ(image.pixels[1], file[66 + 1]);
    EXPECT_EQ(image.pixels[2], file[66 + 0]);
    // A 24-bit BMP stores no alpha, so this is a constant and not a byte of the file.
    EXPECT_EQ(image.pixels[3], 255);
}

TEST(ImageTest, Bmp8BitMapsThroughThePalette)
{
    fixtures::SCRATCH_DIR scratch;
    fixtures::BMP_FIXTURE f;
    f.bitCount = 8;
    // Six one-byte indices are padded to 8 bytes per row, so this case covers the row padding as
    // well as the palette lookup.
    f.width = 6;
    f.height = 3;
    EXPECTED_IMAGE expected;
    fixtures::WriteFile("pal.bmp", fixtures::MakeBmp(f, &expected));
    IMAGE image;
    LoadImage(&image, "pal.bmp");
    ExpectDecodedAs(image, expected);
}

TEST(ImageTest, BmpVariantsOutsideTheReaderGiveAnEmptyImage)
{
    struct CASE
    {
        const char* label;
        int bitCount;
        int compression;
        int infoSize;
        int coloursUsed;
        int side;        // width and height the header claims
        bool headerOnly; // the file ends after its 54 header bytes
    };
    const CASE cases[] = {
        {"run-length 8-bit", 8, 1, 40, 0, 4, false},
        {"bit fields 24-bit", 24, 3, 40, 0, 4, false},
        {"16-bit", 16, 0, 40, 0, 4, false},
        {"32-bit", 32, 0, 40, 0, 4, false},
        {"version 4 header", 24, 0, 108, 0, 4, false},
        {"version 5 header", 8, 0, 124, 0, 4, false},
        {"12-byte header size", 24, 0, 12, 0, 4, false},
        {"16-entry palette", 8, 0, 40, 16, 4, false},
        // A size claimed by a header whose pixels are never read must not become the image's size: its texture
        // would reserve 1 GiB of GL storage for nothing.
        {"54 bytes, compressed, 16384 x 16384", 24, 1, 40, 0, 16384, true},
        {"54 bytes, 16-bit, 16384 x 16384", 16, 0, 40, 0, 16384, true},
        {"54 bytes, 24-bit, 16384 x 16384", 24, 0, 40, 0, 16384, true},
    };
    fixtures::SCRATCH_DIR scratch;
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.label);
        fixtures::BMP_FIXTURE f;
        f.bitCount = c.bitCount;
        f.compression = c.compression;
        f.infoSize = c.infoSize;
        f.coloursUsed = c.coloursUsed;
        EXPECTED_IMAGE unused;
        std::vector<uint8_t> bytes = fixtures::MakeBmp(f, &unused);
        // Cutting before the size is patched is fine because both size fields lie within the first
        // 54 bytes. At 16384 x 16384 the header claims 2^28 pixels, or 1 GiB at 4 bytes each, with
        // no pixel data behind it.
        if (c.headerOnly)
        {
            bytes.resize(54);
        }
        fixtures::PutLE32(bytes, fixtures::kBmpWidthField, static_cast<uint32_t>(c.side));
        fixtures::PutLE32(bytes, fixtures::kBmpHeightField, static_cast<uint32_t>(c.side));
        fixtures::WriteFile("odd.bmp", bytes);
        IMAGE image;
        LoadImage(&image, "odd.bmp");
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_EQ(image.bitsPerPixel, 0);
        EXPECT_EQ(image.width, 0);
        EXPECT_EQ(image.height, 0);
    }
}

TEST(ImageTest, ExtensionPicksTheDecoderInAnyLetterCase)
{
    fixtures::SCRATCH_DIR scratch;
    EXPECTED_IMAGE png, tga, bmp;
    // The PNG files in this test all come from the same fixture settings, so each MakePng call
    // fills png with the same pixels and one expected image serves every PNG path below.
    fixtures::WriteFile("a.PNG", fixtures::MakePng(Png(PNG_COLOR_TYPE_RGBA, 8), &png));
    fixtures::WriteFile("b.Tga", fixtures::MakeTga({}, &tga));
    fixtures::WriteFile("c.BMP", fixtures::MakeBmp({}, &bmp));
    std::filesystem::create_directory("sub");
    std::filesystem::create_directory("dir.v2");
    fixtures::WriteFile("sub/d.png", fixtures::MakePng(Png(PNG_COLOR_TYPE_RGBA, 8), &png));
    fixtures::WriteFile("duckCM.png", fixtures::MakePng(Png(PNG_COLOR_TYPE_RGBA, 8), &png));
    fixtures::WriteFile("dir.v2/tex.png", fixtures::MakePng(Png(PNG_COLOR_TYPE_RGBA, 8), &png));
    fixtures::WriteFile("dir.v2/e.tga", fixtures::MakeTga({}, &tga));
    // The extension is the file name's last '.': dots of "./", of directory names and earlier in the name do not
    // count.
    const struct
    {
        // "./dir.v2/e.tga" has three dots and only the last one counts. Splitting at the first
        // would give "/dir.v2/e.tga" as the extension, and no decoder would match.
        const char* path;
        const EXPECTED_IMAGE* expected;
    } cases[] = {{"a.PNG", &png},       {"b.Tga", &tga},        {"c.BMP", &bmp},          {"sub/d.png", &png},
                 {"./sub/d.png", &png}, {"./duckCM.png", &png}, {"dir.v2/tex.png", &png}, {"./dir.v2/e.tga", &tga}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        IMAGE image;
        LoadImage(&image, c.path);
        ExpectDecodedAs(image, *c.expected);
    }
}

TEST(ImageTest, PathsThatMatchNoDecoderLeaveTheImageEmpty)
{
    fixtures::SCRATCH_DIR scratch;
    EXPECTED_IMAGE unused;
    // Real image data goes under the unsuitable names, so kImageNoDecoder can only come from the
    // name. In "dir.v2/noextension" the last dot belongs to the directory and must not be taken
    // for the start of an extension.
    const std::vector<uint8_t> png = fixtures::MakePng(Png(PNG_COLOR_TYPE_RGB, 8), &unused);
    const std::vector<uint8_t> bmp = fixtures::MakeBmp({}, &unused);
    std::filesystem::create_directory("dir.v2");
    fixtures::WriteFile("dir.v2/noextension", png);
    fixtures::WriteFile("noextension", png);
    fixtures::WriteFile("f.webp", png);
    fixtures::WriteFile("g.png.bak", png);
    fixtures::WriteFile("i.png", bmp); // no PNG signature
    fixtures::WriteFile("j.tga", png); // a PNG read as TGA: colour-map type 'P'
    // The result says why, for the tools that report it.
    const struct
    {
        const char* path;
        // A missing file takes precedence over a missing decoder: "missing" has no extension
        // either, yet reports kImageMissingFile, while "noextension" exists and reports
        // kImageNoDecoder.
        IMAGE_RESULT result;
    } cases[] = {{"dir.v2/noextension", kImageNoDecoder},
                 {"noextension", kImageNoDecoder},
                 {"f.webp", kImageNoDecoder},
                 {"g.png.bak", kImageNoDecoder},
                 {"i.png", kImageBroken},
                 {"j.tga", kImageBroken},
                 {"missing.png", kImageMissingFile},
                 {"missing.tga", kImageMissingFile},
                 {"missing.bmp", kImageMissingFile},
                 {"missing", kImageMissingFile}};
    for (const auto& c : cases)
    {
        // Both readings must give the same result here: the extended one widens which TGA variants
        // decode, not how a path picks its decoder or how a missing file is reported.
        for (IMAGE_DECODE decode : {kImageDecodeEngine, kImageDecodeExtended})
        {
            SCOPED_TRACE(std::string(c.path) + (decode == kImageDecodeExtended ? " (extended)" : ""));
            IMAGE image;
            EXPECT_EQ(LoadImage(&image, c.path, decode), c.result);
            ExpectEmpty(image);
        }
    }
}

TEST(ImageTest, LoadingAgainClearsThePreviousImage)
{
    fixtures::SCRATCH_DIR scratch;
    EXPECTED_IMAGE expected;
    fixtures::WriteFile("k.bmp", fixtures::MakeBmp({}, &expected));
    IMAGE image;
    LoadImage(&image, "k.bmp");
    // Shows that the first load really filled the image; otherwise the empty check after the
    // second load would prove nothing.
    ExpectDecodedAs(image, expected);
    // A successful load leaves this field at 0, so it is set by hand to make the reset visible.
    // The load that follows fails, which shows that the old size, pixels and format are cleared
    // even when no new image replaces them.
    image.pixelFormat = 1;
    LoadImage(&image, "missing.bmp");
    ExpectEmpty(image);
    EXPECT_EQ(image.pixelFormat, 0);
}
