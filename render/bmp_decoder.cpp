// BMP reader: uncompressed 24-bit and 8-bit (256-entry palette) files with the 40-byte info header. Rows are
// stored bottom row first in the file, each padded to a multiple of 4 bytes; the image gets them top row first.
#include <cstdlib>

#include "render/image_decoders.h"

namespace
{
constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
constexpr int kPaletteEntries = 256;

int32_t ReadInt32(const uint8_t* bytes)
{
    const uint32_t value = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return static_cast<int32_t>(value);
}

int ReadUint16(const uint8_t* bytes)
{
    return bytes[0] | (bytes[1] << 8);
}

// Decodes the rows that follow the headers (and palette) into image->pixels. False on a short file.
bool ReadRows(IMAGE* image, FILE* file, int bitCount, const uint8_t* palette)
{
    const size_t width = static_cast<size_t>(image->width);
    const size_t height = static_cast<size_t>(image->height);
    const size_t bytesPerPixel = bitCount == 24 ? 3 : 1;
    const size_t rowBytes = (width * bytesPerPixel + 3) & ~static_cast<size_t>(3);
    const int64_t left = FileBytesLeft(file);
    if (left < 0 || static_cast<uint64_t>(left) < rowBytes * height)
    {
        return false;
    }
    uint8_t* rows = static_cast<uint8_t*>(std::malloc(rowBytes * height));
    uint8_t* pixels = AllocatePixels(image->width, image->height);
    const bool read =
        rows != nullptr && pixels != nullptr && std::fread(rows, 1, rowBytes * height, file) == rowBytes * height;
    if (read)
    {
        for (size_t fileRow = 0; fileRow < height; ++fileRow)
        {
            const uint8_t* in = rows + fileRow * rowBytes;
            uint8_t* out = pixels + (height - 1 - fileRow) * width * 4;
            for (size_t x = 0; x < width; ++x, out += 4)
            {
                // Both layouts store blue, green, red: in the pixel itself or in its palette entry.
                const uint8_t* bgr = bitCount == 24 ? in + x * 3 : palette + in[x] * 4;
                out[0] = bgr[2];
                out[1] = bgr[1];
                out[2] = bgr[0];
                out[3] = 255;
            }
        }
    }
    std::free(rows);
    if (!read)
    {
        std::free(pixels);
        return false;
    }
    image->pixels = pixels;
    image->bitsPerPixel = 32;
    return true;
}

void DecodeBmpFile(IMAGE* image, FILE* file)
{
    uint8_t fileHeader[kFileHeaderSize];
    uint8_t info[kInfoHeaderSize];
    if (std::fread(fileHeader, 1, kFileHeaderSize, file) != kFileHeaderSize || fileHeader[0] != 'B' ||
        fileHeader[1] != 'M' || std::fread(info, 1, kInfoHeaderSize, file) != kInfoHeaderSize)
    {
        return;
    }
    const int32_t infoSize = ReadInt32(info);
    const int32_t width = ReadInt32(info + 4);
    const int32_t height = ReadInt32(info + 8);
    const int bitCount = ReadUint16(info + 14);
    const int32_t compression = ReadInt32(info + 16);
    const int32_t coloursUsed = ReadInt32(info + 32);

    // Other info-header versions place the palette and pixels elsewhere; top-down (negative height),
    // oversized, compressed and other-depth files are refused whole.
    if (infoSize != static_cast<int32_t>(kInfoHeaderSize) || !ImageSizeAccepted(width, height) || compression != 0 ||
        (bitCount != 8 && bitCount != 24))
    {
        return;
    }
    uint8_t palette[kPaletteEntries * 4];
    if (bitCount == 8)
    {
        // The rows are read after exactly 256 palette entries; a shorter palette would shift them.
        if ((coloursUsed != 0 && coloursUsed < kPaletteEntries) ||
            std::fread(palette, 1, sizeof(palette), file) != sizeof(palette))
        {
            return;
        }
    }
    image->width = width;
    image->height = height;
    if (!ReadRows(image, file, bitCount, palette))
    {
        ClearImage(image);
    }
}
} // namespace

void DecodeBmp(IMAGE* image, const char* path)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
    {
        return;
    }
    DecodeBmpFile(image, file);
    std::fclose(file);
}
