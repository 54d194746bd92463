// The texture cache, GL texture creation and binding, and the transparency scan.
#include "render/texture.h"

#include <cstring>
#include <string>

#include "platform/gl.h"
#include "platform/render_state.h"
#include "render/gl_object_table.h"

// Turns image requests into shared GL textures. A request is looked up in the index by path and
// decode; a miss decodes the file, uploads its pixels and enters the new record in both the list
// and the index. Creation and later binds go through one helper that keeps
// g_RenderState.boundTexture in step with GL.
LIST<TEXTURE> g_TextureCache;
std::unordered_map<std::string, TEXTURE*> g_TextureIndex;

namespace
{
const GLint kMinFilters[] = {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR};
const GLint kMagFilters[] = {GL_NEAREST, GL_LINEAR};
const GLint kWraps[] = {GL_CLAMP_TO_EDGE, GL_REPEAT, GL_MIRRORED_REPEAT};

template <size_t N> void SetParameter(GLenum parameter, const GLint (&values)[N], int option)
{
    if (option >= 0 && static_cast<size_t>(option) < N)
    {
        GL_CALL(glTexParameteri(GL_TEXTURE_2D, parameter, values[option]));
    }
}

char* CopyText(const char* text)
{
    const size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

void BindOnUnit(GLuint name, int unit)
{
    // The mirror holds GL names, not table slots. A bind made elsewhere without updating it would
    // make this test skip a bind that is needed.
    if (g_RenderState.boundTexture[unit] != static_cast<int>(name))
    {
        g_RenderState.boundTexture[unit] = static_cast<int>(name);
        GL_CALL(glActiveTexture(GL_TEXTURE0 + unit));
        GL_CALL(glBindTexture(GL_TEXTURE_2D, name));
    }
}
} // namespace

TEXTURE* RequestTexture(const char* name, const char* directory, IMAGE_DECODE decode)
{
    std::string path;
    if (directory == nullptr)
    {
        path = name;
    }
    else
    {
        path = directory;
        // No separator is inserted, so directory must end in one: "models/" with "./wood.tga"
        // gives "models/wood.tga".
        path += std::strncmp(name, "./", 2) == 0 ? name + 2 : name;
    }

    std::string key = path;
    // A path built from C strings holds no zero byte, so the separator keeps path and decode from
    // running together.
    key += '\0';
    key += char(decode);
    // A miss inserts a null entry here, and the reference lets the new texture fill it without a
    // second lookup.
    TEXTURE*& indexed = g_TextureIndex[key];
    if (indexed != nullptr)
    {
        ++indexed->refCount;
        return indexed;
    }

    TEXTURE* texture = new TEXTURE;
    indexed = texture;
    texture->image = new IMAGE;
    AppendToList(&g_TextureCache, texture);
    texture->decode = decode;
    texture->loadResult = LoadImage(texture->image, path.c_str(), decode);
    const IMAGE* image = texture->image;
    CreateTexture(&texture->glSlot, image->width, image->height, image->pixels, image->pixelFormat, kTextureLinear,
                  kTextureLinear, kTextureRepeat, kTextureRepeat);
    texture->name = CopyText(name);
    texture->directory = directory != nullptr ? CopyText(directory) : nullptr;
    texture->fullPath = CopyText(path.c_str());
    texture->refCount = 1;
    return texture;
}

void CreateTexture(int32_t* glSlot, int32_t width, int32_t height, const uint8_t* pixels, int32_t pixelFormat,
                   int minFilter, int magFilter, int wrapS, int wrapT)
{
    const int32_t slot = g_GlObjectTable.AllocSlot();
    g_GlObjectTable.slots[size_t(slot)].kind = kSlotTexture;
    GL_CALL(glGenTextures(1, &g_GlObjectTable.slots[size_t(slot)].glName));
    *glSlot = slot;

    // The bind comes first because the parameter and upload calls act on the texture bound to the
    // active unit.
    BindOnUnit(g_GlObjectTable.GetGlName(slot), 0);
    SetParameter(GL_TEXTURE_MIN_FILTER, kMinFilters, minFilter);
    SetParameter(GL_TEXTURE_MAG_FILTER, kMagFilters, magFilter);
    SetParameter(GL_TEXTURE_WRAP_S, kWraps, wrapS);
    SetParameter(GL_TEXTURE_WRAP_T, kWraps, wrapT);

    if (width > 0 && height > 0)
    {
        // This describes only the byte order of the source pixels; the storage requested from GL
        // is GL_RGBA either way.
        const GLenum format = pixelFormat == 1 ? GL_BGRA : GL_RGBA;
        GL_CALL(glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, format, GL_UNSIGNED_BYTE, pixels));
    }
}

void BindTexture(const TEXTURE* texture, int unit)
{
    BindOnUnit(g_GlObjectTable.GetGlName(texture->glSlot), unit);
}

void ScanTransparency(TEXTURE* texture)
{
    if (texture->transparencyScanned)
    {
        return;
    }
    // Set before the early return, so an image without usable alpha is settled as opaque too.
    texture->transparencyScanned = true;
    texture->hasTransparency = false;
    const IMAGE* image = texture->image;
    if (image->bitsPerPixel != 32 || image->pixels == nullptr)
    {
        return;
    }
    const size_t count = static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
    for (size_t i = 0; i < count; ++i)
    {
        // Alpha is the fourth byte of each pixel, so pixel 2 is tested at byte 11.
        if (image->pixels[i * 4 + 3] != 255)
        {
            texture->hasTransparency = true;
            return;
        }
    }
}
