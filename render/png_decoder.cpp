// PNG reader on libpng. Every PNG colour type and bit depth is brought to 8-bit red, green, blue, alpha by
// libpng's own transformations, except palette files, whose indices are mapped through the palette here with
// alpha 255 (a transparency chunk is not applied to them). libpng errors end the read through a silent error
// handler and leave the image empty.
#include <png.h>

#include <cstdlib>

#include "render/image_decoders.h"

namespace
{
constexpr size_t kSignatureSize = 8;

void SilentError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void SilentWarning(png_structp, png_const_charp) {}

// The libpng structures and every buffer a read allocates. They live outside ReadPng's frame, so that they
// stay valid when libpng jumps out of it, and the caller frees them whichever way the read ends.
struct PNG_READ
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_bytep* rows = nullptr;
    uint8_t* pixels = nullptr;  // width x height x 4 bytes, red, green, blue, alpha
    uint8_t* indices = nullptr; // palette files: one index byte per pixel
    int32_t width = 0;
    int32_t height = 0;
};

void MapPalette(PNG_READ* read, png_const_colorp palette, int paletteSize)
{
    const size_t count = static_cast<size_t>(read->width) * static_cast<size_t>(read->height);
    for (size_t i = 0; i < count; ++i)
    {
        uint8_t* out = read->pixels + i * 4;
        const int index = read->indices[i];
        if (index < paletteSize)
        {
            out[0] = palette[index].red;
            out[1] = palette[index].green;
            out[2] = palette[index].blue;
        }
        else
        {
            // An index past the palette's end names no colour; it reads as black.
            out[0] = out[1] = out[2] = 0;
        }
        out[3] = 255;
    }
}

// Reads the whole image into read->pixels. False on any libpng error or unsupported layout. No automatic
// variable is used after libpng jumps back to the setjmp point.
bool ReadPng(PNG_READ* read, FILE* file)
{
    png_structp png = read->png;
    png_infop info = read->info;
    if (setjmp(png_jmpbuf(png)))
    {
        return false;
    }
    png_init_io(png, file);
    png_set_sig_bytes(png, kSignatureSize);
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colourType = png_get_color_type(png, info);
    if (!ImageSizeAccepted(width, height))
    {
        return false;
    }
    const bool palette = (colourType & PNG_COLOR_MASK_PALETTE) != 0;
    png_set_strip_16(png);
    if (palette)
    {
        png_set_packing(png);
    }
    else
    {
        if ((colourType & PNG_COLOR_MASK_COLOR) == 0)
        {
            png_set_expand_gray_1_2_4_to_8(png);
            png_set_gray_to_rgb(png);
        }
        if ((colourType & PNG_COLOR_MASK_ALPHA) == 0)
        {
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        }
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const size_t bytesPerPixel = palette ? 1 : 4;
    if (png_get_rowbytes(png, info) != width * bytesPerPixel)
    {
        return false;
    }
    read->width = static_cast<int32_t>(width);
    read->height = static_cast<int32_t>(height);
    read->pixels = AllocatePixels(read->width, read->height);
    read->rows = static_cast<png_bytep*>(std::malloc(height * sizeof(png_bytep)));
    uint8_t* target = read->pixels;
    if (palette)
    {
        read->indices = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(width) * height));
        target = read->indices;
    }
    if (read->pixels == nullptr || read->rows == nullptr || target == nullptr)
    {
        return false;
    }
    for (png_uint_32 y = 0; y < height; ++y)
    {
        read->rows[y] = target + static_cast<size_t>(y) * width * bytesPerPixel;
    }
    png_read_image(png, read->rows);

    if (palette)
    {
        png_colorp entries = nullptr;
        int entryCount = 0;
        if (png_get_PLTE(png, info, &entries, &entryCount) == 0)
        {
            return false;
        }
        MapPalette(read, entries, entryCount);
    }
    return true;
}
} // namespace

bool HasPngSignature(const char* path)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
    {
        return false;
    }
    png_byte signature[kSignatureSize];
    const bool matches = std::fread(signature, 1, kSignatureSize, file) == kSignatureSize &&
                         png_sig_cmp(signature, 0, kSignatureSize) == 0;
    std::fclose(file);
    return matches;
}

void DecodePng(IMAGE* image, const char* path)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
    {
        return;
    }
    png_byte signature[kSignatureSize];
    if (std::fread(signature, 1, kSignatureSize, file) != kSignatureSize ||
        png_sig_cmp(signature, 0, kSignatureSize) != 0)
    {
        std::fclose(file);
        return;
    }
    PNG_READ read;
    read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, SilentError, SilentWarning);
    if (read.png != nullptr)
    {
        read.info = png_create_info_struct(read.png);
    }
    if (read.info != nullptr && ReadPng(&read, file))
    {
        image->width = read.width;
        image->height = read.height;
        image->bitsPerPixel = 32;
        image->pixels = read.pixels;
        read.pixels = nullptr;
    }
    png_destroy_read_struct(&read.png, &read.info, nullptr);
    std::free(read.rows);
    std::free(read.indices);
    std::free(read.pixels);
    std::fclose(file);
}
