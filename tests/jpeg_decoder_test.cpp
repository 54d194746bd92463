// The JPEG reader behind LoadImage, on files made by libjpeg's compressor (tests/image_fixtures.h): the variants
// exporters write decode to the colours that went in, top row first and opaque, in the extended reading only;
// broken, cut-short, oversized and CMYK files leave the image empty with the reason.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "render/image.h"
#include "tests/image_fixtures.h"

namespace
{

using fixtures::EXPECTED_IMAGE;
using fixtures::JPEG_FIXTURE;

// Each test builds its files in memory, writes them to a scratch directory, loads them by name and
// checks the result code together with the image. A successful load goes to ExpectPixels, which
// compares it with the colours the fixture maker reported; a refused one must leave no pixels and
// a zero size. The scratch directory is created before the first write and lives until the test
// ends.
void ExpectEmpty(const IMAGE& image)
{
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
}

// Every pixel at least 4 pixels from a quarter edge (where the lossy coding blurs the step) within tolerance of
// what went in, per channel; alpha exactly 255 everywhere.
void ExpectPixels(const IMAGE& image, const EXPECTED_IMAGE& expected, int tolerance)
{
    // These checks return early because the loops below index both buffers by this size.
    ASSERT_NE(image.pixels, nullptr);
    ASSERT_EQ(image.width, expected.width);
    ASSERT_EQ(image.height, expected.height);
    EXPECT_EQ(image.bitsPerPixel, 32);
    // Only the largest difference is kept, so a bad image gives one failure instead of one per
    // pixel.
    int worst = 0;
    for (int y = 0; y < image.height; ++y)
    {
        for (int x = 0; x < image.width; ++x)
        {
            // Four bytes per pixel, rows without padding: in a 32 pixel wide image, pixel (5, 2)
            // starts at (2 * 32 + 5) * 4 = 276.
            const size_t at = (size_t(y) * size_t(image.width) + size_t(x)) * 4;
            ASSERT_EQ(image.pixels[at + 3], 255) << x << ", " << y;
            // Alpha is tested above this skip, so it covers the blurred pixels too. At width 32
            // the middle is 16 and columns 13 to 19 are left out.
            if (std::abs(x - image.width / 2) < 4 || std::abs(y - image.height / 2) < 4)
            {
                continue;
            }
            for (int c = 0; c < 3; ++c)
            {
                worst =
                    std::max(worst, std::abs(int(image.pixels[at + size_t(c)]) - int(expected.rgba[at + size_t(c)])));
            }
        }
    }
    EXPECT_LE(worst, tolerance);
}

} // namespace

TEST(JpegDecoder, VariantsDecodeToTheirColoursTopRowFirstInTheExtendedReadingOnly)
{
    struct CASE
    {
        const char* name;
        const char* file;
        JPEG_FIXTURE fixture;
    };
    // Fields not set here keep the defaults of JPEG_FIXTURE. A sampling of 1 gives 4:4:4 and 2
    // gives 4:2:0.
    auto fixture = [](int width, int height, int components, int sampling, bool progressive, int restart)
    {
        JPEG_FIXTURE f;
        f.width = width;
        f.height = height;
        f.components = components;
        f.lumaSampling = sampling;
        f.progressive = progressive;
        f.restartInterval = restart;
        return f;
    };
    // With 4:2:0 sampling the coded units are 16 x 16, so the 37 x 21 case is stored as 48 x 32
    // and the padding must not reach the image.
    const CASE cases[] = {
        {"baseline 4:4:4", "a.jpg", fixture(32, 32, 3, 1, false, 0)},
        {"baseline 4:2:0, capital extension", "b.JPG", fixture(64, 32, 3, 2, false, 0)},
        {"progressive", "c.jpeg", fixture(32, 64, 3, 2, true, 0)},
        {"grey", "d.jpg", fixture(32, 32, 1, 1, false, 0)},
        {"restart markers", "e.jpg", fixture(48, 48, 3, 1, false, 2)},
        {"size not a whole number of blocks", "f.jpg", fixture(37, 21, 3, 2, false, 0)},
    };
    fixtures::SCRATCH_DIR scratch;
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECTED_IMAGE expected;
        fixtures::WriteFile(c.file, fixtures::MakeJpeg(c.fixture, &expected));
        IMAGE image;
        EXPECT_EQ(LoadImage(&image, c.file, kImageDecodeExtended), kImageDecoded);
        ExpectPixels(image, expected, 12);
        // The image still holds the pixels of the load above, so this also shows that a refusal
        // empties an image already filled.
        EXPECT_EQ(LoadImage(&image, c.file, kImageDecodeEngine), kImageNoDecoder);
        ExpectEmpty(image);
    }
}

TEST(JpegDecoder, BrokenFilesLeaveTheImageEmptyWithTheirReason)
{
    fixtures::SCRATCH_DIR scratch;
    // The fixture makers need somewhere to put the expected colours, but no pixels are compared in
    // this test.
    EXPECTED_IMAGE unused;
    JPEG_FIXTURE big;
    big.width = 256;
    big.height = 256;
    const std::vector<uint8_t> whole = fixtures::MakeJpeg(big, &unused);
    const size_t frame = fixtures::JpegFrameHeader(whole);
    ASSERT_NE(frame, 0u);

    std::vector<uint8_t> huge = whole; // claims 20000 x 20000, past the largest side any decoder accepts
    // Counted from the start of the frame header, height is at bytes 5 and 6 and width at 7 and 8,
    // high byte first: 0x4E20 is 20000.
    huge[frame + 5] = huge[frame + 7] = 0x4E;
    huge[frame + 6] = huge[frame + 8] = 0x20;
    std::vector<uint8_t> sparse = whole; // claims 16000 x 16000 in a few kilobytes
    // 0x3E80 is 16000. At four bytes a pixel that would be 1,024,000,000 bytes, claimed by data
    // that encodes only 256 x 256.
    sparse[frame + 5] = sparse[frame + 7] = 0x3E;
    sparse[frame + 6] = sparse[frame + 8] = 0x80;
    JPEG_FIXTURE cmyk;
    cmyk.components = 4;
    // A well-formed PNG: its result shows that the extension picks the decoder, not the content.
    const std::vector<uint8_t> png = fixtures::MakePng({}, &unused);

    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        IMAGE_RESULT result;
    } cases[] = {
        {"cut in half", std::vector<uint8_t>(whole.begin(), whole.begin() + long(whole.size() / 2)), kImageBroken},
        {"headers only", std::vector<uint8_t>(whole.begin(), whole.begin() + long(frame + 20)), kImageBroken},
        {"empty", {}, kImageBroken},
        {"a PNG named .jpg", png, kImageBroken},
        {"20000 pixels a side", huge, kImageBroken},
        {"16000 pixels a side in a small file", sparse, kImageBroken},
        {"CMYK", fixtures::MakeJpeg(cmyk, &unused), kImageUnsupportedVariant},
    };
    // Every case overwrites the same file and starts with a new image, so nothing carries over
    // from the case before.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        fixtures::WriteFile("broken.jpg", c.bytes);
        IMAGE image;
        EXPECT_EQ(LoadImage(&image, "broken.jpg", kImageDecodeExtended), c.result);
        ExpectEmpty(image);
    }
    IMAGE image;
    // No case writes this name; an absent file has its own result, distinct from a broken one.
    EXPECT_EQ(LoadImage(&image, "missing.jpg", kImageDecodeExtended), kImageMissingFile);
    ExpectEmpty(image);
}
