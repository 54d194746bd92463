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

// Frees the image's pixels and clears it, then decodes the file at path into it by the extension that starts
// at the last '.' of the file name (".png", ".tga" or ".bmp", in any letter case). Any failure, whatever the
// decoder, leaves the image empty: no pixels, width and height 0. Nothing is reported.
void LoadImage(IMAGE* image, const char* path);

// Frees the pixels and sets every field to 0.
void ClearImage(IMAGE* image);
