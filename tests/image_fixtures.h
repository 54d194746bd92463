// Image files made by the tests themselves: PNG through libpng's writer (every colour type, bit depth and
// interlacing), JPEG through libjpeg's compressor (colour, grey and CMYK, sampling, progressive, restart markers),
// TGA and BMP byte by byte with every header field settable, so that broken headers can be built as easily as
// valid ones. Each maker also tells which pixels the engine's decoders should produce, worked out
// from the samples it wrote rather than from the decoders. Header-only, for the tests and the benchmarks.
#pragma once

#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// After cstdio, which it needs.
#include <jpeglib.h>

namespace fixtures
{
// Pixels as the decoders should leave them: 4 bytes each, red, green, blue, alpha, in the stated row order.
struct EXPECTED_IMAGE
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// A deterministic byte sequence, so that neighbouring pixels and channels differ.
class BYTE_SOURCE
{
public:
    explicit BYTE_SOURCE(uint32_t seed) : state(seed) {}
    uint32_t Next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }

private:
    uint32_t state;
};

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file != nullptr)
    {
        if (!bytes.empty())
        {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
        }
        std::fclose(file);
    }
}

inline void PutLE16(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    out[at] = static_cast<uint8_t>(value);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}

inline void PutLE32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    PutLE16(out, at, value);
    PutLE16(out, at + 2, value >> 16);
}

// ---- PNG ----

struct PNG_FIXTURE
{
    int width = 5;
    int height = 3;
    int colourType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    bool transparencyChunk = false; // tRNS: per-entry alpha for palettes, one key colour otherwise
    uint32_t seed = 1;
};

inline int PngChannels(int colourType)
{
    switch (colourType)
    {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
        return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    default:
        return 4;
    }
}

inline void AppendToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

inline void FlushNothing(png_structp) {}

// Writes the prepared rows through libpng; libpng interlaces them itself when the header says Adam7.
inline bool EncodePng(const PNG_FIXTURE& f, const std::vector<png_color>& palette,
                      const std::vector<png_byte>& paletteAlpha, const png_color_16& key,
                      const std::vector<png_bytep>& rows, std::vector<uint8_t>* file)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, file, AppendToVector, FlushNothing);
    png_set_IHDR(png, info, f.width, f.height, f.bitDepth, f.colourType,
                 f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty())
    {
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    }
    if (f.transparencyChunk)
    {
        if (!palette.empty())
        {
            png_set_tRNS(png, info, paletteAlpha.data(), static_cast<int>(paletteAlpha.size()), nullptr);
        }
        else
        {
            png_set_tRNS(png, info, nullptr, 0, &key);
        }
    }
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Encodes the fixture with libpng and fills expected with what the engine's decoder must produce: 16-bit
// samples keep their high byte, grey of 1, 2 or 4 bits is scaled to 0..255, palette indices become their
// entry's colour with alpha 255, and a transparency chunk changes nothing.
inline std::vector<uint8_t> MakePng(const PNG_FIXTURE& f, EXPECTED_IMAGE* expected)
{
    const int channels = PngChannels(f.colourType);
    const int maxSample = (1 << f.bitDepth) - 1;
    BYTE_SOURCE source(f.seed);

    std::vector<png_color> palette;
    std::vector<png_byte> paletteAlpha;
    if (f.colourType == PNG_COLOR_TYPE_PALETTE)
    {
        for (int i = 0; i <= maxSample; ++i)
        {
            palette.push_back({static_cast<png_byte>(source.Next()), static_cast<png_byte>(source.Next()),
                               static_cast<png_byte>(source.Next())});
            paletteAlpha.push_back(static_cast<png_byte>(i * 37));
        }
    }

    std::vector<uint16_t> samples(static_cast<size_t>(f.width) * f.height * channels);
    for (uint16_t& s : samples)
    {
        s = static_cast<uint16_t>(source.Next() % (maxSample + 1));
    }

    expected->width = f.width;
    expected->height = f.height;
    expected->rgba.assign(static_cast<size_t>(f.width) * f.height * 4, 0);
    for (size_t p = 0; p < static_cast<size_t>(f.width) * f.height; ++p)
    {
        const uint16_t* in = &samples[p * channels];
        uint8_t* out = &expected->rgba[p * 4];
        auto to8 = [&](uint16_t v) -> uint8_t
        {
            if (f.bitDepth == 16)
            {
                return static_cast<uint8_t>(v >> 8);
            }
            return static_cast<uint8_t>(v * 255 / maxSample);
        };
        switch (f.colourType)
        {
        case PNG_COLOR_TYPE_PALETTE:
            out[0] = palette[in[0]].red;
            out[1] = palette[in[0]].green;
            out[2] = palette[in[0]].blue;
            out[3] = 255;
            break;
        case PNG_COLOR_TYPE_GRAY:
            out[0] = out[1] = out[2] = to8(in[0]);
            out[3] = 255;
            break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            out[0] = out[1] = out[2] = to8(in[0]);
            out[3] = to8(in[1]);
            break;
        case PNG_COLOR_TYPE_RGB:
            out[0] = to8(in[0]);
            out[1] = to8(in[1]);
            out[2] = to8(in[2]);
            out[3] = 255;
            break;
        default:
            for (int c = 0; c < 4; ++c)
            {
                out[c] = to8(in[c]);
            }
        }
    }

    // Rows packed as the file stores them: several samples per byte below 8 bits (first one in the high
    // bits), big-endian pairs at 16.
    const size_t rowBytes = (static_cast<size_t>(f.width) * channels * f.bitDepth + 7) / 8;
    std::vector<uint8_t> packed(rowBytes * f.height, 0);
    for (int y = 0; y < f.height; ++y)
    {
        uint8_t* row = &packed[y * rowBytes];
        for (int i = 0; i < f.width * channels; ++i)
        {
            const uint16_t s = samples[static_cast<size_t>(y) * f.width * channels + i];
            if (f.bitDepth == 16)
            {
                row[i * 2] = static_cast<uint8_t>(s >> 8);
                row[i * 2 + 1] = static_cast<uint8_t>(s);
            }
            else if (f.bitDepth == 8)
            {
                row[i] = static_cast<uint8_t>(s);
            }
            else
            {
                const int bit = i * f.bitDepth;
                row[bit / 8] |= static_cast<uint8_t>(s << (8 - f.bitDepth - bit % 8));
            }
        }
    }

    png_color_16 key{};
    if (f.transparencyChunk && palette.empty())
    {
        // Make the first pixel's colour the transparent key, so that a decoder applying it would show it.
        key.gray = key.red = samples[0];
        key.green = channels >= 3 ? samples[1] : 0;
        key.blue = channels >= 3 ? samples[2] : 0;
    }
    std::vector<png_bytep> rows(f.height);
    for (int y = 0; y < f.height; ++y)
    {
        rows[y] = &packed[y * rowBytes];
    }
    std::vector<uint8_t> file;
    if (!EncodePng(f, palette, paletteAlpha, key, rows, &file))
    {
        file.clear();
    }
    return file;
}

// Offset of the IHDR chunk's data (width at +0, height at +4, bit depth at +8, colour type at +9).
constexpr size_t kPngIhdrData = 16;

// Rewrites the CRC of the IHDR chunk after its fields were edited, so that libpng judges the fields themselves.
inline void FixPngHeaderCrc(std::vector<uint8_t>& file)
{
    const uLong crc = crc32(0L, &file[12], 17);
    file[29] = static_cast<uint8_t>(crc >> 24);
    file[30] = static_cast<uint8_t>(crc >> 16);
    file[31] = static_cast<uint8_t>(crc >> 8);
    file[32] = static_cast<uint8_t>(crc);
}

inline void PutBE32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    out[at] = static_cast<uint8_t>(value >> 24);
    out[at + 1] = static_cast<uint8_t>(value >> 16);
    out[at + 2] = static_cast<uint8_t>(value >> 8);
    out[at + 3] = static_cast<uint8_t>(value);
}

// ---- TGA ----

struct TGA_FIXTURE
{
    int width = 4;
    int height = 3;
    int imageType = 2; // 1 colour-mapped, 2 true colour, 3 grey; 9, 10, 11 the same run-length encoded
    int pixelDepth = 32;
    int idLength = 0;
    int colourMapType = 0;
    uint32_t seed = 7;
    // Read by MakeExporterTga only:
    bool topOrigin = false;   // descriptor bit 5: rows stored top row first
    bool rightToLeft = false; // descriptor bit 4: each row stored right to left
    int mapFirstEntry = 0;    // colour map written after the image ID when colourMapType is 1
    int mapLength = 0;
    int mapEntryBits = 24;
};

constexpr size_t kTgaWidthField = 12;
constexpr size_t kTgaHeightField = 14;

// Pixel data follows the 18-byte header and the image ID, rows in file order (the engine keeps that order).
// expected holds the decoded pixels for 32-bit true colour and 8-bit grey.
inline std::vector<uint8_t> MakeTga(const TGA_FIXTURE& f, EXPECTED_IMAGE* expected)
{
    BYTE_SOURCE source(f.seed);
    std::vector<uint8_t> file(18 + f.idLength, 0);
    file[0] = static_cast<uint8_t>(f.idLength);
    file[1] = static_cast<uint8_t>(f.colourMapType);
    file[2] = static_cast<uint8_t>(f.imageType);
    PutLE16(file, kTgaWidthField, static_cast<uint32_t>(f.width));
    PutLE16(file, kTgaHeightField, static_cast<uint32_t>(f.height));
    file[16] = static_cast<uint8_t>(f.pixelDepth);
    file[17] = 8; // 8 alpha bits, origin bottom left
    for (int i = 0; i < f.idLength; ++i)
    {
        file[18 + i] = static_cast<uint8_t>(0xA0 + i);
    }
    const size_t count = static_cast<size_t>(f.width) * f.height;
    const int bytesPerPixel = f.pixelDepth / 8;
    expected->width = f.width;
    expected->height = f.height;
    expected->rgba.clear();
    for (size_t p = 0; p < count; ++p)
    {
        uint8_t px[4];
        for (int c = 0; c < bytesPerPixel; ++c)
        {
            px[c] = static_cast<uint8_t>(source.Next());
            file.push_back(px[c]);
        }
        if (bytesPerPixel == 4)
        {
            expected->rgba.insert(expected->rgba.end(), {px[2], px[1], px[0], px[3]});
        }
        else if (bytesPerPixel == 1)
        {
            expected->rgba.insert(expected->rgba.end(), {px[0], px[0], px[0], 255});
        }
    }
    return file;
}

// The red, green, blue, alpha of one stored colour of 15/16 (5-5-5 word, opaque), 24 (blue, green, red) or 32
// bits (blue, green, red, alpha).
inline std::vector<uint8_t> TgaColour(const uint8_t* stored, int bits)
{
    if (bits == 15 || bits == 16)
    {
        const int word = stored[0] | (stored[1] << 8);
        auto widen = [](int five) { return static_cast<uint8_t>(five * 255 / 31 + (five * 255 % 31 > 15 ? 1 : 0)); };
        return {widen((word >> 10) & 31), widen((word >> 5) & 31), widen(word & 31), 255};
    }
    return {stored[2], stored[1], stored[0], static_cast<uint8_t>(bits == 32 ? stored[3] : 255)};
}

// Greedy run-length packets over the whole pixel stream (so they run across rows): repeats of one stored pixel
// become run packets, stretches of changing pixels raw packets, at most 128 pixels each.
inline std::vector<uint8_t> TgaRunLength(const std::vector<std::vector<uint8_t>>& stored)
{
    std::vector<uint8_t> out;
    size_t at = 0;
    while (at < stored.size())
    {
        size_t run = 1;
        while (at + run < stored.size() && run < 128 && stored[at + run] == stored[at])
        {
            ++run;
        }
        if (run > 1)
        {
            out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
            out.insert(out.end(), stored[at].begin(), stored[at].end());
            at += run;
            continue;
        }
        size_t raw = 1;
        while (at + raw < stored.size() && raw < 128 && stored[at + raw] != stored[at + raw - 1])
        {
            ++raw;
        }
        out.push_back(static_cast<uint8_t>(raw - 1));
        for (size_t i = at; i < at + raw; ++i)
        {
            out.insert(out.end(), stored[i].begin(), stored[i].end());
        }
        at += raw;
    }
    return out;
}

// A TGA file as exporters write them: any image type of 1, 2, 3, 9, 10, 11, 15/16/24/32-bit colours and
// colour-map entries, 8/16-bit grey (16: grey and alpha), either origin. About a third of the pixels repeat their
// left neighbour, so run-length files hold both kinds of packets. expected holds the pixels as the extended
// reading gives them: top row first, each row left to right, whatever order the file stores them in.
inline std::vector<uint8_t> MakeExporterTga(const TGA_FIXTURE& f, EXPECTED_IMAGE* expected)
{
    BYTE_SOURCE source(f.seed);
    const int kind = f.imageType & ~8;
    const bool runLength = (f.imageType & 8) != 0;
    std::vector<uint8_t> file(18 + f.idLength, 0);
    file[0] = static_cast<uint8_t>(f.idLength);
    file[1] = static_cast<uint8_t>(f.colourMapType);
    file[2] = static_cast<uint8_t>(f.imageType);
    PutLE16(file, 3, static_cast<uint32_t>(f.mapFirstEntry));
    PutLE16(file, 5, static_cast<uint32_t>(f.colourMapType == 1 ? f.mapLength : 0));
    file[7] = static_cast<uint8_t>(f.colourMapType == 1 ? f.mapEntryBits : 0);
    PutLE16(file, kTgaWidthField, static_cast<uint32_t>(f.width));
    PutLE16(file, kTgaHeightField, static_cast<uint32_t>(f.height));
    file[16] = static_cast<uint8_t>(f.pixelDepth);
    file[17] =
        static_cast<uint8_t>((f.pixelDepth == 32 ? 8 : 0) | (f.rightToLeft ? 0x10 : 0) | (f.topOrigin ? 0x20 : 0));
    for (int i = 0; i < f.idLength; ++i)
    {
        file[18 + i] = static_cast<uint8_t>(0xA0 + i);
    }
    std::vector<std::vector<uint8_t>> map;
    if (f.colourMapType == 1)
    {
        for (int i = 0; i < f.mapLength; ++i)
        {
            std::vector<uint8_t> entry;
            for (int c = 0; c < (f.mapEntryBits + 7) / 8; ++c)
            {
                entry.push_back(static_cast<uint8_t>(source.Next()));
            }
            file.insert(file.end(), entry.begin(), entry.end());
            map.push_back(entry);
        }
    }

    // The image top row first, left to right: stored bytes and the pixel they stand for.
    const int bytesPerPixel = (f.pixelDepth + 7) / 8;
    std::vector<std::vector<uint8_t>> image;
    expected->width = f.width;
    expected->height = f.height;
    expected->rgba.clear();
    for (int p = 0; p < f.width * f.height; ++p)
    {
        std::vector<uint8_t> stored;
        if (p > 0 && source.Next() % 3 == 0)
        {
            stored = image.back();
        }
        else if (kind == 1)
        {
            const int index = f.mapFirstEntry + static_cast<int>(source.Next() % static_cast<uint32_t>(f.mapLength));
            stored = {static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8)};
            stored.resize(static_cast<size_t>(bytesPerPixel));
        }
        else
        {
            for (int c = 0; c < bytesPerPixel; ++c)
            {
                stored.push_back(static_cast<uint8_t>(source.Next()));
            }
        }
        image.push_back(stored);
        std::vector<uint8_t> rgba;
        if (kind == 1)
        {
            const int index = (bytesPerPixel == 2 ? stored[0] | (stored[1] << 8) : stored[0]) - f.mapFirstEntry;
            rgba = TgaColour(map[static_cast<size_t>(index)].data(), f.mapEntryBits);
        }
        else if (kind == 2)
        {
            rgba = TgaColour(stored.data(), f.pixelDepth);
        }
        else
        {
            rgba = {stored[0], stored[0], stored[0], static_cast<uint8_t>(bytesPerPixel == 2 ? stored[1] : 255)};
        }
        expected->rgba.insert(expected->rgba.end(), rgba.begin(), rgba.end());
    }

    std::vector<std::vector<uint8_t>> inFileOrder;
    for (int row = 0; row < f.height; ++row)
    {
        const int y = f.topOrigin ? row : f.height - 1 - row;
        for (int column = 0; column < f.width; ++column)
        {
            const int x = f.rightToLeft ? f.width - 1 - column : column;
            inFileOrder.push_back(image[static_cast<size_t>(y) * f.width + x]);
        }
    }
    if (runLength)
    {
        const std::vector<uint8_t> packets = TgaRunLength(inFileOrder);
        file.insert(file.end(), packets.begin(), packets.end());
    }
    else
    {
        for (const std::vector<uint8_t>& stored : inFileOrder)
        {
            file.insert(file.end(), stored.begin(), stored.end());
        }
    }
    return file;
}

// The pixels of an image given top row first, left to right, in the order a TGA file with the given origin bits
// stores them: the order the engine's own reading keeps.
inline EXPECTED_IMAGE InFileOrder(const EXPECTED_IMAGE& topLeft, bool topOrigin, bool rightToLeft)
{
    EXPECTED_IMAGE stored = topLeft;
    stored.rgba.clear();
    for (int row = 0; row < topLeft.height; ++row)
    {
        const int y = topOrigin ? row : topLeft.height - 1 - row;
        for (int column = 0; column < topLeft.width; ++column)
        {
            const int x = rightToLeft ? topLeft.width - 1 - column : column;
            const auto pixel = topLeft.rgba.begin() + (static_cast<ptrdiff_t>(y) * topLeft.width + x) * 4;
            stored.rgba.insert(stored.rgba.end(), pixel, pixel + 4);
        }
    }
    return stored;
}

// ---- JPEG ----

// Four flat quarters (red, green, blue, white from the top left), each a whole number of 16 x 16 blocks when the
// size allows, so that the lossy coding leaves every colour within a few levels away from the quarter edges.
struct JPEG_FIXTURE
{
    int width = 32;
    int height = 32;
    int components = 3;   // 1 grey, 3 colour (stored as YCbCr), 4 CMYK
    int lumaSampling = 1; // horizontal and vertical sampling factor of the first component: 1 (4:4:4) or 2 (4:2:0)
    bool progressive = false;
    int restartInterval = 0; // MCUs between restart markers; 0 none
    int quality = 95;
};

// The colour of the quarter holding pixel (x, y) of a width x height image.
inline void JpegQuarterColour(int x, int y, int width, int height, uint8_t rgb[3])
{
    static const uint8_t colours[4][3] = {{220, 30, 30}, {30, 200, 40}, {40, 60, 220}, {240, 240, 240}};
    const int quarter = (y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1);
    for (int c = 0; c < 3; ++c)
    {
        rgb[c] = colours[quarter][c];
    }
}

// The file's bytes; expected gets the pixels that went in (red, green, blue, alpha 255; grey files the grey
// level the compressor was given, in all three channels), top row first.
inline std::vector<uint8_t> MakeJpeg(const JPEG_FIXTURE& f, EXPECTED_IMAGE* expected)
{
    expected->width = f.width;
    expected->height = f.height;
    expected->rgba.assign(size_t(f.width) * size_t(f.height) * 4, 255);
    std::vector<uint8_t> samples(size_t(f.width) * size_t(f.height) * size_t(f.components));
    for (int y = 0; y < f.height; ++y)
    {
        for (int x = 0; x < f.width; ++x)
        {
            uint8_t rgb[3];
            JpegQuarterColour(x, y, f.width, f.height, rgb);
            uint8_t* out = &expected->rgba[(size_t(y) * size_t(f.width) + size_t(x)) * 4];
            uint8_t* in = &samples[(size_t(y) * size_t(f.width) + size_t(x)) * size_t(f.components)];
            if (f.components == 1)
            {
                in[0] = uint8_t((rgb[0] * 299 + rgb[1] * 587 + rgb[2] * 114) / 1000);
                out[0] = out[1] = out[2] = in[0];
            }
            else
            {
                for (int c = 0; c < f.components; ++c)
                {
                    in[c] = c < 3 ? rgb[c] : 0; // CMYK: the colour's bytes as C, M, Y and no K
                }
                out[0] = rgb[0];
                out[1] = rgb[1];
                out[2] = rgb[2];
            }
        }
    }
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(f.width);
    info.image_height = JDIMENSION(f.height);
    info.input_components = f.components;
    info.in_color_space = f.components == 1 ? JCS_GRAYSCALE : f.components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, f.quality, TRUE);
    info.comp_info[0].h_samp_factor = f.lumaSampling;
    info.comp_info[0].v_samp_factor = f.lumaSampling;
    info.restart_interval = JDIMENSION(f.restartInterval);
    if (f.progressive)
    {
        jpeg_simple_progression(&info);
    }
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height)
    {
        JSAMPROW row = &samples[size_t(info.next_scanline) * size_t(f.width) * size_t(f.components)];
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return bytes;
}

// Offset of the first frame header (SOF0 to SOF2) of a JPEG file, whose height and width sit 5 and 7 bytes on;
// 0 when there is none.
inline size_t JpegFrameHeader(const std::vector<uint8_t>& bytes)
{
    for (size_t i = 2; i + 9 < bytes.size(); ++i)
    {
        if (bytes[i] == 0xFF && bytes[i + 1] >= 0xC0 && bytes[i + 1] <= 0xC2)
        {
            return i;
        }
    }
    return 0;
}

// ---- BMP ----

struct BMP_FIXTURE
{
    int width = 3;
    int height = 2;
    int bitCount = 24;
    int compression = 0;
    int infoSize = 40;
    int coloursUsed = 0;
    uint32_t seed = 11;
};

constexpr size_t kBmpWidthField = 18;
constexpr size_t kBmpHeightField = 22;
constexpr size_t kBmpBitCountField = 28;
constexpr size_t kBmpColoursUsedField = 46;

// A bottom-up BMP: 14-byte file header, the info header, for 8 bits a 256-entry palette (blue, green, red,
// reserved), then rows from the bottom one, each padded with zeros to a multiple of 4 bytes. expected holds
// the pixels top row first (for 24 and 8 bits).
inline std::vector<uint8_t> MakeBmp(const BMP_FIXTURE& f, EXPECTED_IMAGE* expected)
{
    BYTE_SOURCE source(f.seed);
    const size_t paletteBytes = f.bitCount == 8 ? 256 * 4 : 0;
    // A header size field below 40 still gets the 40 bytes written, so the other fields stay in place.
    const size_t infoBytes = f.infoSize > 40 ? static_cast<size_t>(f.infoSize) : 40;
    std::vector<uint8_t> file(14 + infoBytes + paletteBytes, 0);
    file[0] = 'B';
    file[1] = 'M';
    PutLE32(file, 10, static_cast<uint32_t>(file.size()));
    PutLE32(file, 14, static_cast<uint32_t>(f.infoSize));
    PutLE32(file, kBmpWidthField, static_cast<uint32_t>(f.width));
    PutLE32(file, kBmpHeightField, static_cast<uint32_t>(f.height));
    PutLE16(file, 26, 1);
    PutLE16(file, kBmpBitCountField, static_cast<uint32_t>(f.bitCount));
    PutLE32(file, 30, static_cast<uint32_t>(f.compression));
    PutLE32(file, kBmpColoursUsedField, static_cast<uint32_t>(f.coloursUsed));
    for (size_t i = 0; i < paletteBytes; ++i)
    {
        file[14 + infoBytes + i] = static_cast<uint8_t>(i % 4 == 3 ? 0 : source.Next());
    }
    const uint8_t* palette = paletteBytes != 0 ? &file[14 + infoBytes] : nullptr;

    expected->width = f.width;
    expected->height = f.height;
    expected->rgba.assign(static_cast<size_t>(f.width) * f.height * 4, 0);
    const int bytesPerPixel = f.bitCount / 8;
    const size_t rowBytes = (static_cast<size_t>(f.width) * bytesPerPixel + 3) / 4 * 4;
    std::vector<uint8_t> rows;
    for (int fileRow = 0; fileRow < f.height; ++fileRow)
    {
        uint8_t* out = &expected->rgba[static_cast<size_t>(f.height - 1 - fileRow) * f.width * 4];
        for (int x = 0; x < f.width; ++x, out += 4)
        {
            uint8_t bgr[3];
            if (bytesPerPixel != 1 && bytesPerPixel != 3)
            {
                // Depths the engine does not read: filler bytes, no expected colour.
                for (int c = 0; c < bytesPerPixel; ++c)
                {
                    rows.push_back(static_cast<uint8_t>(source.Next()));
                }
                continue;
            }
            if (bytesPerPixel == 3)
            {
                for (uint8_t& b : bgr)
                {
                    b = static_cast<uint8_t>(source.Next());
                    rows.push_back(b);
                }
            }
            else
            {
                const uint8_t index = static_cast<uint8_t>(source.Next());
                rows.push_back(index);
                for (int c = 0; c < 3; ++c)
                {
                    bgr[c] = palette[index * 4 + c];
                }
            }
            out[0] = bgr[2];
            out[1] = bgr[1];
            out[2] = bgr[0];
            out[3] = 255;
        }
        rows.resize(rows.size() + rowBytes - static_cast<size_t>(f.width) * bytesPerPixel, 0);
    }
    file.insert(file.end(), rows.begin(), rows.end());
    PutLE32(file, 2, static_cast<uint32_t>(file.size()));
    return file;
}

// ---- files on disk ----

// A fresh directory that is the working directory while the object lives, so tests can name their files with
// short relative paths free of dots (LoadImage takes the extension from the first '.' of the whole path).
class SCRATCH_DIR
{
public:
    SCRATCH_DIR()
    {
        static int serial = 0;
        previous = std::filesystem::current_path();
        const std::string leaf = "tarn-images-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
        // Memory-backed when the machine has it: the robustness test rewrites its files thousands of times.
        std::error_code failed;
        dir = std::filesystem::path("/dev/shm") / leaf;
        if (!std::filesystem::create_directory(dir, failed))
        {
            dir = std::filesystem::temp_directory_path() / leaf;
            std::filesystem::create_directories(dir);
        }
        std::filesystem::current_path(dir);
    }
    ~SCRATCH_DIR()
    {
        std::filesystem::current_path(previous);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    SCRATCH_DIR(const SCRATCH_DIR&) = delete;
    SCRATCH_DIR& operator=(const SCRATCH_DIR&) = delete;

private:
    std::filesystem::path previous;
    std::filesystem::path dir;
};
} // namespace fixtures
