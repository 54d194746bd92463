// TGA reader: uncompressed 32-bit true colour (type 2) and 8-bit grey (type 3). Colour-mapped and run-length
// encoded files give an empty image. Rows stay in file order: the origin bit of the descriptor is not read, so
// a file stored bottom row first reaches GL bottom row first.
#include <cstdlib>

#include "render/image_decoders.h"

namespace
{
constexpr int kHeaderSize = 18;
constexpr int kTypeTrueColour = 2;
constexpr int kTypeGrey = 3;

// Reads exactly count bytes of pixel data into a new buffer; null when the file holds fewer.
uint8_t* ReadPixelData(FILE* file, size_t count)
{
    const int64_t left = FileBytesLeft(file);
    if (left < 0 || static_cast<uint64_t>(left) < count)
    {
        return nullptr;
    }
    uint8_t* data = static_cast<uint8_t*>(std::malloc(count));
    if (data != nullptr && std::fread(data, 1, count, file) != count)
    {
        std::free(data);
        data = nullptr;
    }
    return data;
}

void DecodeTgaFile(IMAGE* image, FILE* file)
{
    uint8_t header[kHeaderSize];
    if (std::fread(header, 1, kHeaderSize, file) != kHeaderSize)
    {
        return;
    }
    const int idLength = header[0];
    const int colourMapType = header[1];
    const int imageType = header[2];
    const int32_t width = static_cast<int16_t>(header[12] | (header[13] << 8));
    const int32_t height = static_cast<int16_t>(header[14] | (header[15] << 8));
    const int pixelDepth = header[16];

    // A colour map would sit between the image ID and the pixels; such files are not read.
    if (colourMapType != 0 || !ImageSizeAccepted(width, height))
    {
        return;
    }
    const bool trueColour = imageType == kTypeTrueColour && pixelDepth == 32;
    const bool grey = imageType == kTypeGrey && pixelDepth == 8;
    if (!trueColour && !grey)
    {
        return;
    }
    if (std::fseek(file, kHeaderSize + idLength, SEEK_SET) != 0)
    {
        return;
    }

    const size_t pixelCount = static_cast<size_t>(width) * static_cast<size_t>(height);
    uint8_t* pixels = nullptr;
    if (trueColour)
    {
        pixels = ReadPixelData(file, pixelCount * 4);
        if (pixels == nullptr)
        {
            return;
        }
        for (size_t i = 0; i < pixelCount; ++i)
        {
            uint8_t* p = pixels + i * 4;
            const uint8_t blue = p[0];
            p[0] = p[2];
            p[2] = blue;
        }
    }
    else
    {
        uint8_t* values = ReadPixelData(file, pixelCount);
        if (values == nullptr)
        {
            return;
        }
        pixels = AllocatePixels(width, height);
        if (pixels != nullptr)
        {
            for (size_t i = 0; i < pixelCount; ++i)
            {
                uint8_t* p = pixels + i * 4;
                p[0] = p[1] = p[2] = values[i];
                p[3] = 255;
            }
        }
        std::free(values);
        if (pixels == nullptr)
        {
            return;
        }
    }
    image->width = width;
    image->height = height;
    image->bitsPerPixel = 32;
    image->pixels = pixels;
}
} // namespace

void DecodeTga(IMAGE* image, const char* path)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
    {
        return;
    }
    DecodeTgaFile(image, file);
    std::fclose(file);
}
