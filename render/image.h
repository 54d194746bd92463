// Decoded images: the 32-bit pixel record a texture owns, and LoadImage, which picks a decoder by the file's
// extension (PNG through libpng, TGA and BMP through the engine's own readers).
#pragma once

#include <cstdint>

// Largest width or height, in pixels, that any decoder accepts. A file that claims more is treated as broken:
// its pixel buffer (at most 16384 x 16384 x 4 bytes = 1 GiB) is never allocated and the image stays empty.
constexpr int32_t kMaxImageSide = 16384;

// One decoded image. Owned by its TEXTURE; the pixels stay here after they have been uploaded to GL.
struct IMAGE
{
    int32_t width = 0;         // pixels per row; 0 when nothing was decoded
    int32_t height = 0;        // rows; 0 when nothing was decoded
    int32_t bitsPerPixel = 0;  // 32 after a successful decode
    uint8_t* pixels = nullptr; // width x height pixels of 4 bytes (red, green, blue, alpha); null on failure
    int32_t pixelFormat = 0;   // byte order handed to GL: 0 red-green-blue-alpha, 1 blue-green-red-alpha

    IMAGE() = default;
    ~IMAGE();
    IMAGE(const IMAGE&) = delete;
    IMAGE& operator=(const IMAGE&) = delete;
};

// How far the decoders go. The engine's own reading is the default. The extended reading, which the extended
// import asks for, also takes the TGA variants common exporters write (15/16/24-bit true colour, run-length
// encoded, colour-mapped) and stores TGA rows top row first whatever the file's origin, as PNG and BMP rows are;
// it also reads JPEG files (".jpg", ".jpeg").
enum IMAGE_DECODE : int32_t
{
    kImageDecodeEngine = 0,
    kImageDecodeExtended = 1,
};

// What LoadImage made of a file, for tools that tell a user why a texture stayed empty.
enum IMAGE_RESULT : int32_t
{
    kImageDecoded = 0,
    kImageMissingFile,        // the file cannot be opened
    kImageNoDecoder,          // the file name's extension names no decoder
    kImageUnsupportedVariant, // the decoder knows the file's kind but does not read it
    kImageBroken,             // a header or pixel data that makes no sense, or data cut short
};

// Frees the image's pixels and clears it, then decodes the file at path into it by the extension that starts
// at the last '.' of the file name (".png", ".tga" or ".bmp", in any letter case; also ".jpg" and ".jpeg" in the
// extended reading). Any failure, whatever the
// decoder, leaves the image empty: no pixels, width and height 0. Nothing is printed; the result says why.
IMAGE_RESULT LoadImage(IMAGE* image, const char* path, IMAGE_DECODE decode = kImageDecodeEngine);

// Frees the pixels and sets every field to 0.
void ClearImage(IMAGE* image);
