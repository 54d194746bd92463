// LoadImage: clears the image and hands the file to the decoder its extension names (JPEG in the extended
// reading only). Also the size and buffer checks every decoder shares.
#include "render/image.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "render/image_decoders.h"

namespace
{
// The extension is at most this many characters, the '.' included; a longer tail matches no decoder.
constexpr size_t kMaxExtensionLength = 31;
} // namespace

IMAGE::~IMAGE()
{
    std::free(pixels);
}

void ClearImage(IMAGE* image)
{
    std::free(image->pixels);
    image->pixels = nullptr;
    image->width = 0;
    image->height = 0;
    image->bitsPerPixel = 0;
    image->pixelFormat = 0;
}

bool ImageSizeAccepted(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide;
}

int64_t FileBytesLeft(FILE* file)
{
    const long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0)
    {
        return -1;
    }
    const long end = std::ftell(file);
    if (std::fseek(file, here, SEEK_SET) != 0 || end < here)
    {
        return -1;
    }
    return static_cast<int64_t>(end) - here;
}

uint8_t* AllocatePixels(int32_t width, int32_t height)
{
    return static_cast<uint8_t*>(std::malloc(static_cast<size_t>(width) * static_cast<size_t>(height) * 4));
}

namespace
{
bool FileOpens(const char* path)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
    {
        return false;
    }
    std::fclose(file);
    return true;
}
} // namespace

IMAGE_RESULT LoadImage(IMAGE* image, const char* path, IMAGE_DECODE decode)
{
    ClearImage(image);
    // The extension is the file name's: from its last '.', never one of a directory name or of "./".
    const char* name = path;
    for (const char* at = path; *at != '\0'; ++at)
    {
        if (*at == '/' || *at == '\\')
        {
            name = at + 1;
        }
    }
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr || std::strlen(dot) > kMaxExtensionLength)
    {
        return FileOpens(path) ? kImageNoDecoder : kImageMissingFile;
    }
    char ext[kMaxExtensionLength + 1];
    size_t i = 0;
    for (; dot[i] != '\0'; ++i)
    {
        ext[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(dot[i])));
    }
    ext[i] = '\0';

    IMAGE_RESULT result = kImageBroken;
    if (std::strcmp(ext, ".png") == 0)
    {
        if (HasPngSignature(path))
        {
            DecodePng(image, path);
        }
    }
    else if (std::strcmp(ext, ".tga") == 0)
    {
        result = DecodeTga(image, path, decode);
    }
    else if (std::strcmp(ext, ".bmp") == 0)
    {
        DecodeBmp(image, path);
    }
    else if (std::strcmp(ext, ".jpg") == 0 || std::strcmp(ext, ".jpeg") == 0)
    {
        // JPEG is the extended reading's alone: to the engine's own it is an extension without a decoder.
        result = decode == kImageDecodeExtended ? DecodeJpeg(image, path) : kImageNoDecoder;
    }
    else
    {
        result = kImageNoDecoder;
    }
    // An image is its pixels: a size a decoder read from a header without reading the pixels would only make
    // the texture reserve storage (up to 1 GiB) for nothing.
    if (image->pixels == nullptr)
    {
        ClearImage(image);
        // The PNG and BMP readers do not tell a missing file from a broken one; the file itself does.
        return result == kImageBroken && !FileOpens(path) ? kImageMissingFile : result;
    }
    return kImageDecoded;
}
