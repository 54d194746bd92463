// Decoding time of a 1024 x 1024 image in each format the engine reads, through LoadImage as texture requests
// do (file open, decode, conversion to 32-bit red-green-blue-alpha), and of the TGA variants the extended reading
// adds (24-bit, run-length encoded, colour-mapped, and 32-bit turned top row first). The files are written once by the
// test fixture makers into a scratch directory.
//
// The PNG rows put the engine's decode beside libpng's own floor for the same file: a bare read of the rows with
// no transformation (libpng_only_*). Besides the fixture's file (random noise, which no filter or deflate can
// shrink, written with libpng's default adaptive filters and compression level), three files of the same size
// show where the time goes: the noise stored without filters and without compression (what remains is reading,
// the chunk checksums and copying), the noise without filters but compressed, and a smooth texture-like image
// (gradients with a little noise) as libpng writes it by default.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

#include "render/image.h"
#include "tests/image_fixtures.h"

namespace
{
constexpr int kSide = 1024;

// Writes an RGBA PNG of the given pixels with the given filters and deflate level; true on success.
bool WriteRgbaPng(const char* path, const std::vector<uint8_t>& rgba, int filters, int level)
{
    std::vector<uint8_t> file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &file, fixtures::AppendToVector, fixtures::FlushNothing);
    png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
    png_set_compression_level(png, level);
    png_write_info(png, info);
    for (int y = 0; y < kSide; ++y)
    {
        png_write_row(png, rgba.data() + size_t(y) * kSide * 4);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    fixtures::WriteFile(path, file);
    return true;
}

// Writes the files on first use; they live as long as the process.
void WriteFiles()
{
    static fixtures::SCRATCH_DIR scratch;
    static bool written = false;
    if (written)
    {
        return;
    }
    written = true;
    fixtures::EXPECTED_IMAGE noise;
    fixtures::PNG_FIXTURE png;
    png.colourType = PNG_COLOR_TYPE_RGBA;
    png.width = png.height = kSide;
    fixtures::WriteFile("big.png", fixtures::MakePng(png, &noise));
    WriteRgbaPng("stored.png", noise.rgba, PNG_FILTER_NONE, 0);
    WriteRgbaPng("unfiltered.png", noise.rgba, PNG_FILTER_NONE, 6);
    std::vector<uint8_t> smooth(size_t(kSide) * kSide * 4);
    for (int y = 0; y < kSide; ++y)
    {
        for (int x = 0; x < kSide; ++x)
        {
            uint8_t* p = &smooth[(size_t(y) * kSide + size_t(x)) * 4];
            const uint8_t grain = noise.rgba[(size_t(y) * kSide + size_t(x)) * 4] & 7;
            p[0] = uint8_t(x / 4 + grain);
            p[1] = uint8_t(y / 4 + grain);
            p[2] = uint8_t(128.0 + 100.0 * std::sin((x + y) * 0.01));
            p[3] = 255;
        }
    }
    WriteRgbaPng("smooth.png", smooth, PNG_ALL_FILTERS, 6);
    fixtures::TGA_FIXTURE tga;
    tga.width = tga.height = kSide;
    fixtures::WriteFile("big.tga", fixtures::MakeTga(tga, &noise));
    // The variants only the extended reading takes, the way exporters write them (about a third of the pixels
    // repeat their left neighbour, so the run-length file holds both kinds of packets).
    const struct
    {
        const char* path;
        int imageType;
        int pixelDepth;
        int mapLength;
    } exporterTgas[] = {
        {"big24.tga", 2, 24, 0}, {"big32.tga", 2, 32, 0}, {"big_rle24.tga", 10, 24, 0}, {"big_mapped.tga", 1, 8, 256}};
    for (const auto& kind : exporterTgas)
    {
        fixtures::TGA_FIXTURE f;
        f.width = f.height = kSide;
        f.imageType = kind.imageType;
        f.pixelDepth = kind.pixelDepth;
        f.colourMapType = kind.mapLength > 0 ? 1 : 0;
        f.mapLength = kind.mapLength;
        fixtures::WriteFile(kind.path, fixtures::MakeExporterTga(f, &noise));
    }
    fixtures::BMP_FIXTURE bmp;
    bmp.width = bmp.height = kSide;
    fixtures::WriteFile("big.bmp", fixtures::MakeBmp(bmp, &noise));
}

void Decode(benchmark::State& state, const char* path, IMAGE_DECODE decode = kImageDecodeEngine)
{
    WriteFiles();
    IMAGE image;
    for (auto _ : state)
    {
        LoadImage(&image, path, decode);
        benchmark::DoNotOptimize(image.pixels);
    }
    if (image.width != kSide)
    {
        state.SkipWithError("the image did not decode");
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kSide) * kSide * 4);
}

// libpng's floor for an 8-bit RGBA file: open, read the header, read every row into one buffer, close.
bool ReadWithLibpngOnly(const char* path, std::vector<uint8_t>* pixels)
{
    FILE* file = std::fopen(path, "rb");
    if (!file)
    {
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows(kSide);
    bool done = false;
    if (!setjmp(png_jmpbuf(png)))
    {
        png_init_io(png, file);
        png_read_info(png, info);
        if (png_get_image_width(png, info) == kSide && png_get_rowbytes(png, info) == kSide * 4)
        {
            for (int y = 0; y < kSide; ++y)
            {
                rows[size_t(y)] = pixels->data() + size_t(y) * kSide * 4;
            }
            png_read_image(png, rows.data());
            png_read_end(png, nullptr);
            done = true;
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return done;
}

void LibpngOnly(benchmark::State& state, const char* path)
{
    WriteFiles();
    std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
    bool decoded = true;
    for (auto _ : state)
    {
        decoded = ReadWithLibpngOnly(path, &pixels) && decoded;
        benchmark::DoNotOptimize(pixels.data());
    }
    if (!decoded)
    {
        state.SkipWithError("libpng did not decode the file");
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kSide) * kSide * 4);
}
} // namespace

BENCHMARK_CAPTURE(Decode, png_rgba, "big.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LibpngOnly, png_rgba, "big.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, png_rgba_stored, "stored.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LibpngOnly, png_rgba_stored, "stored.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, png_rgba_unfiltered, "unfiltered.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LibpngOnly, png_rgba_unfiltered, "unfiltered.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, png_rgba_smooth, "smooth.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LibpngOnly, png_rgba_smooth, "smooth.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, tga_32bit, "big.tga")->Unit(benchmark::kMillisecond);
// The extended reading: the same 32-bit file (rows turned top row first), and what exporters write.
BENCHMARK_CAPTURE(Decode, tga_32bit_extended, "big32.tga", kImageDecodeExtended)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, tga_24bit_extended, "big24.tga", kImageDecodeExtended)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, tga_rle24_extended, "big_rle24.tga", kImageDecodeExtended)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, tga_mapped8_extended, "big_mapped.tga", kImageDecodeExtended)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, bmp_24bit, "big.bmp")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
