// Decoding time of a 1024 x 1024 image in each format the engine reads, through LoadImage as texture requests
// do (file open, decode, conversion to 32-bit red-green-blue-alpha). The files are written once by the test
// fixture makers into a scratch directory.
#include <benchmark/benchmark.h>

#include "render/image.h"
#include "tests/image_fixtures.h"

namespace
{
constexpr int kSide = 1024;

// Writes the three files on first use; they live as long as the process.
void WriteFiles()
{
    static fixtures::SCRATCH_DIR scratch;
    static bool written = false;
    if (written)
    {
        return;
    }
    written = true;
    fixtures::EXPECTED_IMAGE unused;
    fixtures::PNG_FIXTURE png;
    png.colourType = PNG_COLOR_TYPE_RGBA;
    png.width = png.height = kSide;
    fixtures::WriteFile("big.png", fixtures::MakePng(png, &unused));
    fixtures::TGA_FIXTURE tga;
    tga.width = tga.height = kSide;
    fixtures::WriteFile("big.tga", fixtures::MakeTga(tga, &unused));
    fixtures::BMP_FIXTURE bmp;
    bmp.width = bmp.height = kSide;
    fixtures::WriteFile("big.bmp", fixtures::MakeBmp(bmp, &unused));
}

void Decode(benchmark::State& state, const char* path)
{
    WriteFiles();
    IMAGE image;
    for (auto _ : state)
    {
        LoadImage(&image, path);
        benchmark::DoNotOptimize(image.pixels);
    }
    if (image.width != kSide)
    {
        state.SkipWithError("the image did not decode");
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kSide) * kSide * 4);
}
} // namespace

BENCHMARK_CAPTURE(Decode, png_rgba, "big.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, tga_32bit, "big.tga")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, bmp_24bit, "big.bmp")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
