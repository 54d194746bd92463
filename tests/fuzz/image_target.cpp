// Fuzz target for one image decoder, reached the way textures reach it: through LoadImage and the file's
// extension, in the engine's own reading and in the extended one. Built once per format with
// FUZZ_IMAGE_EXTENSION set to ".png", ".tga", ".bmp" or ".jpg".
#include <cstddef>
#include <cstdint>

#include "render/image.h"
#include "tests/fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = WriteFuzzFile("input" FUZZ_IMAGE_EXTENSION, data, size);
    for (IMAGE_DECODE decode : {kImageDecodeEngine, kImageDecodeExtended})
    {
        IMAGE image;
        LoadImage(&image, path.c_str(), decode);
    }
    return 0;
}
