// TGA reader. The engine's own reading takes uncompressed 32-bit true colour (type 2) and 8-bit grey (type 3),
// keeps the rows in file order (the descriptor's origin bit is not read, so a file stored bottom row first reaches
// GL bottom row first) and gives an empty image for everything else. The extended reading also takes what common
// exporters write: 15/16/24-bit true colour, run-length encoded true colour, grey and colour-mapped pixels (types
// 9, 10, 11), colour-mapped files (type 1) and files that carry a colour map they do not use; it honours both
// origin bits and stores the rows top row first, as the PNG and BMP readers do.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "render/image_decoders.h"

namespace
{
constexpr int kHeaderSize = 18;
constexpr int kTypeColourMapped = 1;
constexpr int kTypeTrueColour = 2;
constexpr int kTypeGrey = 3;
constexpr int kRunLengthBit = 8; // types 9, 10, 11 are 1, 2, 3 run-length encoded
constexpr int kDescriptorRightToLeft = 0x10;
constexpr int kDescriptorTopToBottom = 0x20;
constexpr int kRunPacketBit = 0x80;
constexpr size_t kMaxPacketPixels = 128; // a packet's count byte holds pixels - 1 in its low 7 bits

struct TGA_HEADER
{
    int idLength = 0;
    int colourMapType = 0;
    int imageType = 0;
    int mapFirstEntry = 0; // index of the first colour-map entry
    int mapLength = 0;     // number of colour-map entries
    int mapEntryBits = 0;  // 15, 16, 24 or 32
    int32_t width = 0;     // pixels, signed 16-bit in the file
    int32_t height = 0;
    int pixelDepth = 0; // bits per stored pixel (an index, for colour-mapped files)
    int descriptor = 0; // bits 0-3 alpha bits, bit 4 right to left, bit 5 top to bottom
};

TGA_HEADER ParseHeader(const uint8_t* h)
{
    TGA_HEADER header;
    header.idLength = h[0];
    header.colourMapType = h[1];
    header.imageType = h[2];
    header.mapFirstEntry = h[3] | (h[4] << 8);
    header.mapLength = h[5] | (h[6] << 8);
    header.mapEntryBits = h[7];
    header.width = static_cast<int16_t>(h[12] | (h[13] << 8));
    header.height = static_cast<int16_t>(h[14] | (h[15] << 8));
    header.pixelDepth = h[16];
    header.descriptor = h[17];
    return header;
}

bool IsColourDepth(int bits)
{
    return bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

// Bytes a pixel or map entry of the given bit depth takes in the file.
size_t BytesOf(int bits)
{
    return static_cast<size_t>((bits + 7) / 8);
}

// One stored colour (blue, green, red[, alpha] or a 5-5-5 word) as red, green, blue, alpha. The attribute bit of
// 16-bit colours is not trusted as alpha: exporters leave it 0 on opaque images.
void ColourToRgba(const uint8_t* in, int bits, uint8_t* out)
{
    if (bits == 15 || bits == 16)
    {
        const int word = in[0] | (in[1] << 8);
        const int r = (word >> 10) & 31;
        const int g = (word >> 5) & 31;
        const int b = word & 31;
        out[0] = static_cast<uint8_t>((r * 255 + 15) / 31);
        out[1] = static_cast<uint8_t>((g * 255 + 15) / 31);
        out[2] = static_cast<uint8_t>((b * 255 + 15) / 31);
        out[3] = 255;
        return;
    }
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
    out[3] = bits == 32 ? in[3] : 255;
}

// Reads exactly count bytes into a new buffer; null when the file holds fewer.
uint8_t* ReadExactly(FILE* file, size_t count)
{
    const int64_t left = FileBytesLeft(file);
    if (left < 0 || static_cast<uint64_t>(left) < count)
    {
        return nullptr;
    }
    uint8_t* data = static_cast<uint8_t*>(std::malloc(count > 0 ? count : 1));
    if (data != nullptr && count > 0 && std::fread(data, 1, count, file) != count)
    {
        std::free(data);
        data = nullptr;
    }
    return data;
}

// ---- The engine's own reading ----

IMAGE_RESULT DecodeEngine(IMAGE* image, FILE* file, const TGA_HEADER& header)
{
    // A colour map would sit between the image ID and the pixels; such files are not read.
    if (header.colourMapType != 0)
    {
        return kImageUnsupportedVariant;
    }
    const bool trueColour = header.imageType == kTypeTrueColour && header.pixelDepth == 32;
    const bool grey = header.imageType == kTypeGrey && header.pixelDepth == 8;
    if (!trueColour && !grey)
    {
        return kImageUnsupportedVariant;
    }
    if (!ImageSizeAccepted(header.width, header.height) ||
        std::fseek(file, kHeaderSize + header.idLength, SEEK_SET) != 0)
    {
        return kImageBroken;
    }

    const size_t pixelCount = static_cast<size_t>(header.width) * static_cast<size_t>(header.height);
    uint8_t* pixels = nullptr;
    if (trueColour)
    {
        pixels = ReadExactly(file, pixelCount * 4);
        if (pixels == nullptr)
        {
            return kImageBroken;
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
        uint8_t* values = ReadExactly(file, pixelCount);
        if (values == nullptr)
        {
            return kImageBroken;
        }
        pixels = AllocatePixels(header.width, header.height);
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
            return kImageBroken;
        }
    }
    image->width = header.width;
    image->height = header.height;
    image->bitsPerPixel = 32;
    image->pixels = pixels;
    return kImageDecoded;
}

// ---- The extended reading ----

// How the stored pixels of a file become colours.
struct TGA_PIXELS
{
    int kind = 0;                 // kTypeColourMapped, kTypeTrueColour or kTypeGrey
    size_t bytesPerPixel = 0;     // stored bytes per pixel
    int colourBits = 0;           // true colour: bits per pixel
    const uint8_t* map = nullptr; // colour-mapped: the map already turned into red, green, blue, alpha
    int mapFirstEntry = 0;        // index of map[0]
    int mapLength = 0;            // entries in map
};

// Writes the colour of one stored pixel; false for a colour-map index outside the map.
bool StoredToRgba(const TGA_PIXELS& format, const uint8_t* in, uint8_t* out)
{
    switch (format.kind)
    {
    case kTypeTrueColour:
        ColourToRgba(in, format.colourBits, out);
        return true;
    case kTypeGrey:
        out[0] = out[1] = out[2] = in[0];
        out[3] = format.bytesPerPixel == 2 ? in[1] : 255;
        return true;
    default:
    {
        const int index = (format.bytesPerPixel == 2 ? (in[0] | (in[1] << 8)) : in[0]) - format.mapFirstEntry;
        if (index < 0 || index >= format.mapLength)
        {
            return false;
        }
        std::memcpy(out, format.map + static_cast<size_t>(index) * 4, 4);
        return true;
    }
    }
}

// Writes the colours of count stored pixels; false for a colour-map index outside the map. 24 and 32-bit true
// colour, what most files hold, take a loop of their own.
bool ConvertPixels(const TGA_PIXELS& format, const uint8_t* in, size_t count, uint8_t* out)
{
    const size_t stride = format.bytesPerPixel;
    if (format.kind == kTypeTrueColour && (format.colourBits == 24 || format.colourBits == 32))
    {
        const bool alpha = format.colourBits == 32;
        for (size_t i = 0; i < count; ++i, in += stride, out += 4)
        {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = alpha ? in[3] : 255;
        }
        return true;
    }
    for (size_t i = 0; i < count; ++i)
    {
        if (!StoredToRgba(format, in + i * stride, out + i * 4))
        {
            return false;
        }
    }
    return true;
}

// The header describes a kind of file the extended reading takes (whatever its size and data).
bool ExtendedVariantKnown(const TGA_HEADER& header)
{
    // Entries of a size no file uses would misplace the pixels behind the map, even when the map is not used.
    if (header.colourMapType == 1 && header.mapLength > 0 && !IsColourDepth(header.mapEntryBits))
    {
        return false;
    }
    switch (header.imageType & ~kRunLengthBit)
    {
    case kTypeTrueColour:
        return header.colourMapType <= 1 && IsColourDepth(header.pixelDepth);
    case kTypeGrey:
        return header.colourMapType <= 1 && (header.pixelDepth == 8 || header.pixelDepth == 16);
    case kTypeColourMapped:
        return header.colourMapType == 1 && (header.pixelDepth == 8 || header.pixelDepth == 16) &&
               IsColourDepth(header.mapEntryBits);
    default:
        return false;
    }
}

// Decodes count pixels of run-length packets from data[0, size) into out, in file order. False when the data
// ends before the last pixel or names a colour outside the map. Packets may run across rows; one that runs past
// the last pixel is cut there rather than refused.
bool DecodeRunLength(const TGA_PIXELS& format, const uint8_t* data, size_t size, size_t count, uint8_t* out)
{
    size_t at = 0;
    size_t done = 0;
    const size_t stride = format.bytesPerPixel;
    while (done < count)
    {
        if (at >= size)
        {
            return false;
        }
        const int packet = data[at++];
        const size_t stored = static_cast<size_t>((packet & 0x7F) + 1);
        const size_t length = std::min(stored, count - done);
        if (packet & kRunPacketBit)
        {
            if (size - at < stride)
            {
                return false;
            }
            uint8_t colour[4];
            if (!StoredToRgba(format, data + at, colour))
            {
                return false;
            }
            at += stride;
            for (size_t i = 0; i < length; ++i)
            {
                std::memcpy(out + (done + i) * 4, colour, 4);
            }
        }
        else
        {
            if ((size - at) / stride < length)
            {
                return false;
            }
            if (!ConvertPixels(format, data + at, length, out + done * 4))
            {
                return false;
            }
            // A raw packet cut at the last pixel still owns its remaining bytes; nothing follows it anyway.
            at += std::min(stored * stride, size - at);
        }
        done += length;
    }
    return true;
}

// Reorders pixels stored in the file's order into rows top row first, each left to right.
void ToTopLeftOrder(uint8_t* pixels, int32_t width, int32_t height, int descriptor)
{
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    if ((descriptor & kDescriptorRightToLeft) != 0)
    {
        for (int32_t y = 0; y < height; ++y)
        {
            uint32_t* row = reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(y) * rowBytes);
            std::reverse(row, row + width);
        }
    }
    if ((descriptor & kDescriptorTopToBottom) == 0)
    {
        for (int32_t y = 0; y < height / 2; ++y)
        {
            std::swap_ranges(pixels + static_cast<size_t>(y) * rowBytes, pixels + static_cast<size_t>(y + 1) * rowBytes,
                             pixels + static_cast<size_t>(height - 1 - y) * rowBytes);
        }
    }
}

IMAGE_RESULT DecodeExtended(IMAGE* image, FILE* file, const TGA_HEADER& header)
{
    if (!ExtendedVariantKnown(header))
    {
        return kImageUnsupportedVariant;
    }
    if (!ImageSizeAccepted(header.width, header.height) ||
        std::fseek(file, kHeaderSize + header.idLength, SEEK_SET) != 0)
    {
        return kImageBroken;
    }

    TGA_PIXELS format;
    format.kind = header.imageType & ~kRunLengthBit;
    format.bytesPerPixel = BytesOf(header.pixelDepth);
    format.colourBits = header.pixelDepth;

    // The colour map follows the image ID; files that are not colour-mapped may carry one too and skip it.
    uint8_t* map = nullptr;
    if (header.colourMapType == 1)
    {
        const size_t mapBytes = static_cast<size_t>(header.mapLength) * BytesOf(header.mapEntryBits);
        uint8_t* stored = ReadExactly(file, mapBytes);
        if (stored == nullptr)
        {
            return kImageBroken;
        }
        if (format.kind == kTypeColourMapped)
        {
            map = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(header.mapLength) * 4 + 4));
            if (map != nullptr)
            {
                for (int i = 0; i < header.mapLength; ++i)
                {
                    ColourToRgba(stored + static_cast<size_t>(i) * BytesOf(header.mapEntryBits), header.mapEntryBits,
                                 map + static_cast<size_t>(i) * 4);
                }
            }
        }
        std::free(stored);
        if (format.kind == kTypeColourMapped && map == nullptr)
        {
            return kImageBroken;
        }
    }
    format.map = map;
    format.mapFirstEntry = header.mapFirstEntry;
    format.mapLength = header.mapLength;

    const size_t count = static_cast<size_t>(header.width) * static_cast<size_t>(header.height);
    const bool runLength = (header.imageType & kRunLengthBit) != 0;
    // Run-length data is at most one packet byte per pixel more than the pixels themselves; anything after that
    // (a footer, extension area) is never needed.
    const size_t most = count * format.bytesPerPixel + (runLength ? count : 0);
    const int64_t left = FileBytesLeft(file);
    const size_t available = left < 0 ? 0 : static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(left), most));
    // Every packet holds at least one stored pixel after its count byte and yields at most 128 pixels, so a
    // header that claims more pixels than the data can hold is refused before its pixel buffer is allocated.
    const size_t packetBytes = 1 + format.bytesPerPixel;
    const bool enoughData =
        runLength ? count <= (available + packetBytes - 1) / packetBytes * kMaxPacketPixels : available >= most;
    uint8_t* data = enoughData ? ReadExactly(file, available) : nullptr;
    uint8_t* pixels = data != nullptr ? AllocatePixels(header.width, header.height) : nullptr;
    bool decoded = pixels != nullptr;
    if (decoded && runLength)
    {
        decoded = DecodeRunLength(format, data, available, count, pixels);
    }
    else if (decoded)
    {
        // Each stored row goes straight to its place, top row first.
        const size_t width = static_cast<size_t>(header.width);
        const bool topFirst = (header.descriptor & kDescriptorTopToBottom) != 0;
        for (int32_t row = 0; decoded && row < header.height; ++row)
        {
            const int32_t y = topFirst ? row : header.height - 1 - row;
            decoded = ConvertPixels(format, data + static_cast<size_t>(row) * width * format.bytesPerPixel, width,
                                    pixels + static_cast<size_t>(y) * width * 4);
        }
    }
    std::free(data);
    std::free(map);
    if (!decoded)
    {
        std::free(pixels);
        return kImageBroken;
    }
    // Run-length pixels are decoded in file order; stored rows are in place already.
    ToTopLeftOrder(pixels, header.width, header.height,
                   runLength ? header.descriptor : header.descriptor | kDescriptorTopToBottom);
    image->width = header.width;
    image->height = header.height;
    image->bitsPerPixel = 32;
    image->pixels = pixels;
    return kImageDecoded;
}
} // namespace

IMAGE_RESULT DecodeTga(IMAGE* image, const char* path, IMAGE_DECODE decode)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
    {
        return kImageMissingFile;
    }
    uint8_t bytes[kHeaderSize];
    IMAGE_RESULT result = kImageBroken;
    if (std::fread(bytes, 1, kHeaderSize, file) == kHeaderSize)
    {
        const TGA_HEADER header = ParseHeader(bytes);
        // Colour-map types other than 0 (none) and 1 (a map follows the image ID) mean the file is no TGA file,
        // a broken one.
        if (header.colourMapType <= 1)
        {
            result = decode == kImageDecodeExtended ? DecodeExtended(image, file, header)
                                                    : DecodeEngine(image, file, header);
        }
    }
    std::fclose(file);
    return result;
}
