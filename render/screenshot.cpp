// Back-buffer capture to PNG through libpng's stdio interface.
#include "render/screenshot.h"

#include <png.h>

#include <cstdio>
#include <vector>

#include "platform/gl.h"
#include "platform/platform.h"
#include "platform/window.h"

namespace
{
// Written apart from SaveFramePng so that nothing with a destructor lives across libpng's longjmp.
bool WritePng(FILE* file, int width, int height, const unsigned char* pixels)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // A null info covers both failures, since png itself may be null here;
    // png_destroy_write_struct accepts that.
    if (!info)
    {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // An error in any libpng call below jumps back here with a nonzero result, so this branch
    // frees both structs.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // GL returns the bottom row first; PNG rows run top to bottom.
    for (int row = height - 1; row >= 0; --row)
    {
        // Widening to size_t before multiplying keeps the offset out of int overflow. At width 4
        // and height 3 the first row written is row 2, at byte 24.
        png_write_row(png, const_cast<png_bytep>(pixels + size_t(row) * size_t(width) * 3));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
} // namespace

std::vector<unsigned char> ReadFramePixels()
{
    std::vector<unsigned char> pixels(size_t(g_Window->width) * size_t(g_Window->height) * 3);
    // With GL's default alignment of 4, a row of 5 pixels (15 bytes) would be padded to 16 and the
    // read would overrun the buffer.
    GL_CALL(glPixelStorei(GL_PACK_ALIGNMENT, 1));
    GL_CALL(glReadBuffer(GL_BACK));
    GL_CALL(glReadPixels(0, 0, g_Window->width, g_Window->height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data()));
    return pixels;
}

bool WriteRgbPng(const char* path, int width, int height, const unsigned char* pixels)
{
    FILE* file = fopen(path, "wb");
    if (!file)
    {
        return false;
    }
    const bool written = WritePng(file, width, height, pixels);
    // The file is closed even after a failed write, and a failing close counts as failure because
    // buffered bytes may only reach the disk then.
    return (fclose(file) == 0) && written;
}

bool SaveFramePng(const char* path)
{
    const std::vector<unsigned char> pixels = ReadFramePixels();
    return WriteRgbPng(path, g_Window->width, g_Window->height, pixels.data());
}
