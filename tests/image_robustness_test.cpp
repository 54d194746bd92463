// Broken image files: every decoder gets valid files cut short at each byte offset and headers whose size and
// format fields hold extreme values. None may crash, touch memory outside its buffers (the sanitizer build
// checks that), leak, or hand out pixels it did not fully read: the result is either the complete image or an
// empty one.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "render/image.h"
#include "tests/image_fixtures.h"

using fixtures::EXPECTED_IMAGE;

namespace
{
struct VALID_FILE
{
    std::string label;
    std::string name; // decides the decoder
    std::vector<uint8_t> bytes;
    EXPECTED_IMAGE expected;
    IMAGE_DECODE decode = kImageDecodeEngine;
};

std::vector<VALID_FILE> ValidFiles()
{
    std::vector<VALID_FILE> files;
    auto png = [&](const char* label, int colourType, int bitDepth, bool interlaced)
    {
        fixtures::PNG_FIXTURE f;
        f.colourType = colourType;
        f.bitDepth = bitDepth;
        f.interlaced = interlaced;
        f.width = 9;
        f.height = 6;
        VALID_FILE v{label, "cut.png", {}, {}};
        v.bytes = fixtures::MakePng(f, &v.expected);
        files.push_back(v);
    };
    png("png rgba 8", PNG_COLOR_TYPE_RGBA, 8, false);
    png("png palette 4 interlaced", PNG_COLOR_TYPE_PALETTE, 4, true);
    png("png grey alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false);

    fixtures::TGA_FIXTURE tga;
    tga.idLength = 4;
    VALID_FILE trueColour{"tga 32", "cut.tga", {}, {}};
    trueColour.bytes = fixtures::MakeTga(tga, &trueColour.expected);
    files.push_back(trueColour);
    tga.imageType = 3;
    tga.pixelDepth = 8;
    tga.idLength = 0;
    VALID_FILE grey{"tga grey", "cut.tga", {}, {}};
    grey.bytes = fixtures::MakeTga(tga, &grey.expected);
    files.push_back(grey);

    // The TGA variants only the extended reading takes; run-length packets run across rows.
    auto exporterTga = [&](const char* label, int imageType, int pixelDepth, int mapLength)
    {
        fixtures::TGA_FIXTURE f;
        f.width = 7;
        f.height = 5;
        f.imageType = imageType;
        f.pixelDepth = pixelDepth;
        f.colourMapType = mapLength > 0 ? 1 : 0;
        f.mapLength = mapLength;
        f.idLength = 2;
        VALID_FILE v{label, "cut.tga", {}, {}, kImageDecodeExtended};
        v.bytes = fixtures::MakeExporterTga(f, &v.expected);
        files.push_back(v);
    };
    exporterTga("tga 24 extended", 2, 24, 0);
    exporterTga("tga run-length 32 extended", 10, 32, 0);
    exporterTga("tga run-length 16 extended", 10, 16, 0);
    exporterTga("tga colour-mapped extended", 1, 8, 9);
    exporterTga("tga run-length colour-mapped extended", 9, 8, 9);

    fixtures::BMP_FIXTURE bmp;
    VALID_FILE rgb{"bmp 24", "cut.bmp", {}, {}};
    rgb.bytes = fixtures::MakeBmp(bmp, &rgb.expected);
    files.push_back(rgb);
    bmp.bitCount = 8;
    VALID_FILE indexed{"bmp 8", "cut.bmp", {}, {}};
    indexed.bytes = fixtures::MakeBmp(bmp, &indexed.expected);
    files.push_back(indexed);
    return files;
}

bool IsEmpty(const IMAGE& image)
{
    return image.width == 0 && image.height == 0 && image.bitsPerPixel == 0 && image.pixels == nullptr;
}

bool IsComplete(const IMAGE& image, const EXPECTED_IMAGE& expected)
{
    return image.width == expected.width && image.height == expected.height && image.bitsPerPixel == 32 &&
           image.pixels != nullptr &&
           std::vector<uint8_t>(image.pixels, image.pixels + expected.rgba.size()) == expected.rgba;
}

// Loads bytes under the given name: the image must come out empty when mustBeEmpty is set, and any pixels it
// does get must come with a sane size.
void LoadMutated(const std::string& name, const std::vector<uint8_t>& bytes, bool mustBeEmpty,
                 IMAGE_DECODE decode = kImageDecodeEngine)
{
    fixtures::WriteFile(name, bytes);
    IMAGE image;
    LoadImage(&image, name.c_str(), decode);
    if (mustBeEmpty)
    {
        EXPECT_TRUE(IsEmpty(image)) << image.width << " x " << image.height;
    }
    else if (image.pixels != nullptr)
    {
        EXPECT_EQ(image.bitsPerPixel, 32);
        EXPECT_GT(image.width, 0);
        EXPECT_GT(image.height, 0);
        EXPECT_LE(image.width, kMaxImageSide);
        EXPECT_LE(image.height, kMaxImageSide);
    }
}
} // namespace

TEST(ImageRobustnessTest, FilesCutShortAtEveryByteGiveCompleteOrEmptyImages)
{
    fixtures::SCRATCH_DIR scratch;
    for (const VALID_FILE& file : ValidFiles())
    {
        SCOPED_TRACE(file.label);
        ASSERT_FALSE(file.bytes.empty());
        {
            fixtures::WriteFile(file.name, file.bytes);
            IMAGE whole;
            LoadImage(&whole, file.name.c_str(), file.decode);
            ASSERT_TRUE(IsComplete(whole, file.expected));
        }
        int completeCuts = 0;
        for (size_t length = 0; length < file.bytes.size(); ++length)
        {
            fixtures::WriteFile(file.name, std::vector<uint8_t>(file.bytes.begin(), file.bytes.begin() + length));
            IMAGE image;
            LoadImage(&image, file.name.c_str(), file.decode);
            const bool complete = IsComplete(image, file.expected);
            ASSERT_TRUE(complete || IsEmpty(image)) << "cut at " << length;
            completeCuts += complete ? 1 : 0;
        }
        // Only PNG may lose its trailing chunks (IEND) and still hold every pixel; TGA and BMP need all bytes.
        if (file.name != "cut.png")
        {
            EXPECT_EQ(completeCuts, 0);
        }
    }
}

TEST(ImageRobustnessTest, ExtremePngHeaderFields)
{
    fixtures::SCRATCH_DIR scratch;
    fixtures::PNG_FIXTURE f;
    f.colourType = PNG_COLOR_TYPE_RGBA;
    EXPECTED_IMAGE unused;
    const std::vector<uint8_t> valid = fixtures::MakePng(f, &unused);
    ASSERT_FALSE(valid.empty());

    const uint32_t sizes[] = {0u, 1u, 16384u, 16385u, 65535u, 65536u, 0x40000001u, INT_MAX, 0x80000000u, 0xFFFFFFFFu};
    for (uint32_t width : sizes)
    {
        for (uint32_t height : sizes)
        {
            SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
            std::vector<uint8_t> bytes = valid;
            fixtures::PutBE32(bytes, fixtures::kPngIhdrData, width);
            fixtures::PutBE32(bytes, fixtures::kPngIhdrData + 4, height);
            fixtures::FixPngHeaderCrc(bytes);
            // 1 x 1 is a smaller but readable image; every other pair lacks the data or breaks the limit.
            LoadMutated("m.png", bytes, !(width == 1 && height == 1));
            // The same header with its checksum left wrong.
            bytes[29] ^= 0xFF;
            LoadMutated("m.png", bytes, true);
        }
    }
    // Bit depth and colour type: impossible pairs and values.
    const std::pair<int, int> formats[] = {{0, 6}, {3, 6}, {16, 3}, {255, 6}, {8, 1}, {8, 5}, {8, 7}, {8, 255}, {1, 2}};
    for (const auto& format : formats)
    {
        SCOPED_TRACE("depth " + std::to_string(format.first) + " type " + std::to_string(format.second));
        std::vector<uint8_t> bytes = valid;
        bytes[fixtures::kPngIhdrData + 8] = static_cast<uint8_t>(format.first);
        bytes[fixtures::kPngIhdrData + 9] = static_cast<uint8_t>(format.second);
        fixtures::FixPngHeaderCrc(bytes);
        LoadMutated("m.png", bytes, true);
    }
}

TEST(ImageRobustnessTest, ExtremeTgaHeaderFields)
{
    fixtures::SCRATCH_DIR scratch;
    for (int imageType : {2, 3})
    {
        fixtures::TGA_FIXTURE f;
        f.imageType = imageType;
        f.pixelDepth = imageType == 2 ? 32 : 8;
        EXPECTED_IMAGE unused;
        const std::vector<uint8_t> valid = fixtures::MakeTga(f, &unused);
        // Signed 16-bit fields: 0x8000 and 0xFFFF are negative, 16384 is allowed but far beyond the data.
        const uint32_t sizes[] = {0u, 1u, 16384u, 16385u, 0x7FFFu, 0x8000u, 0xFFFFu};
        for (uint32_t width : sizes)
        {
            for (uint32_t height : sizes)
            {
                SCOPED_TRACE(std::to_string(imageType) + ": " + std::to_string(width) + " x " + std::to_string(height));
                std::vector<uint8_t> bytes = valid;
                fixtures::PutLE16(bytes, fixtures::kTgaWidthField, width);
                fixtures::PutLE16(bytes, fixtures::kTgaHeightField, height);
                LoadMutated("m.tga", bytes, !(width == 1 && height == 1));
            }
        }
        SCOPED_TRACE(imageType);
        std::vector<uint8_t> longId = valid;
        longId[0] = 255; // an image ID longer than the rest of the file
        LoadMutated("m.tga", longId, true);
        for (int depth : {0, 1, 24, 64, 255})
        {
            std::vector<uint8_t> bytes = valid;
            bytes[16] = static_cast<uint8_t>(depth);
            LoadMutated("m.tga", bytes, true);
        }
    }
}

// The extended TGA reading on hostile headers: sizes far beyond the data (a run-length file must not allocate
// the pixels its header claims before its data could fill them), depths and colour maps that do not fit.
TEST(ImageRobustnessTest, ExtremeTgaHeaderFieldsInTheExtendedReading)
{
    fixtures::SCRATCH_DIR scratch;
    const struct
    {
        int imageType;
        int pixelDepth;
        int mapLength;
    } kinds[] = {{2, 24, 0}, {10, 24, 0}, {11, 8, 0}, {1, 8, 5}, {9, 8, 5}};
    for (const auto& kind : kinds)
    {
        fixtures::TGA_FIXTURE f;
        f.imageType = kind.imageType;
        f.pixelDepth = kind.pixelDepth;
        f.colourMapType = kind.mapLength > 0 ? 1 : 0;
        f.mapLength = kind.mapLength;
        EXPECTED_IMAGE unused;
        const std::vector<uint8_t> valid = fixtures::MakeExporterTga(f, &unused);
        const uint32_t sizes[] = {0u, 1u, 16384u, 16385u, 0x7FFFu, 0x8000u, 0xFFFFu};
        for (uint32_t width : sizes)
        {
            for (uint32_t height : sizes)
            {
                SCOPED_TRACE(std::to_string(kind.imageType) + ": " + std::to_string(width) + " x " +
                             std::to_string(height));
                std::vector<uint8_t> bytes = valid;
                fixtures::PutLE16(bytes, fixtures::kTgaWidthField, width);
                fixtures::PutLE16(bytes, fixtures::kTgaHeightField, height);
                LoadMutated("m.tga", bytes, !(width == 1 && height == 1), kImageDecodeExtended);
            }
        }
        SCOPED_TRACE(kind.imageType);
        std::vector<uint8_t> longId = valid;
        longId[0] = 255; // an image ID longer than the rest of the file
        LoadMutated("m.tga", longId, true, kImageDecodeExtended);
        for (int depth : {0, 1, 7, 64, 255})
        {
            std::vector<uint8_t> bytes = valid;
            bytes[16] = static_cast<uint8_t>(depth);
            LoadMutated("m.tga", bytes, true, kImageDecodeExtended);
        }
        // Colour maps: longer than the file, with entries of sizes no file uses, or missing.
        for (const std::pair<uint32_t, int>& map :
             {std::pair<uint32_t, int>{0xFFFFu, 24}, {0xFFFFu, 32}, {5u, 0}, {5u, 7}, {5u, 255}, {0u, 24}})
        {
            SCOPED_TRACE(std::to_string(map.first) + " entries of " + std::to_string(map.second) + " bits");
            std::vector<uint8_t> bytes = valid;
            bytes[1] = 1;
            fixtures::PutLE16(bytes, 5, map.first);
            bytes[7] = static_cast<uint8_t>(map.second);
            // Only a true-colour or grey file may skip a map it has no use for and still hold its pixels.
            LoadMutated("m.tga", bytes, kind.mapLength > 0 || map.first > 0, kImageDecodeExtended);
        }
    }
}

TEST(ImageRobustnessTest, ExtremeBmpHeaderFields)
{
    fixtures::SCRATCH_DIR scratch;
    for (int bitCount : {24, 8})
    {
        fixtures::BMP_FIXTURE f;
        f.bitCount = bitCount;
        EXPECTED_IMAGE unused;
        const std::vector<uint8_t> valid = fixtures::MakeBmp(f, &unused);
        const int32_t sizes[] = {0, 1, -1, -3, 16384, 16385, 65535, 65536, 0x40000001, INT_MAX, INT_MIN};
        for (int32_t width : sizes)
        {
            for (int32_t height : sizes)
            {
                SCOPED_TRACE(std::to_string(bitCount) + ": " + std::to_string(width) + " x " + std::to_string(height));
                std::vector<uint8_t> bytes = valid;
                fixtures::PutLE32(bytes, fixtures::kBmpWidthField, static_cast<uint32_t>(width));
                fixtures::PutLE32(bytes, fixtures::kBmpHeightField, static_cast<uint32_t>(height));
                LoadMutated("m.bmp", bytes, !(width == 1 && height == 1));
            }
        }
        for (int32_t value : {0, -1, 1, 255, 257, 65535, INT_MAX, INT_MIN})
        {
            SCOPED_TRACE(std::to_string(bitCount) + ": field value " + std::to_string(value));
            std::vector<uint8_t> bytes = valid;
            fixtures::PutLE32(bytes, 14, static_cast<uint32_t>(value)); // info header size
            LoadMutated("m.bmp", bytes, true);
            bytes = valid;
            fixtures::PutLE16(bytes, fixtures::kBmpBitCountField, static_cast<uint32_t>(value));
            LoadMutated("m.bmp", bytes, false);
            bytes = valid;
            fixtures::PutLE32(bytes, fixtures::kBmpColoursUsedField, static_cast<uint32_t>(value));
            LoadMutated("m.bmp", bytes, false);
        }
    }
}
