// Textures: the process-wide cache that turns an image file name into a GL texture (decoded once, shared by
// every material that names it), texture creation with the engine's filter and wrap options, binding through
// the per-unit mirror, and the scan for see-through pixels that decides a material's transparency.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "render/image.h"
#include "scene/list.h"

// One image file as a GL texture. Created by RequestTexture and never freed: it stays in g_TextureCache, with
// its GL texture and its decoded pixels, until the process ends.
struct TEXTURE
{
    char* name = nullptr;             // the file name as requested (owned copy)
    char* directory = nullptr;        // the directory the request was relative to (owned copy), or null
    char* fullPath = nullptr;         // the composed path (owned copy); the cache key, compared case-sensitively
    int32_t refCount = 0;             // number of requests that returned this texture
    TEXTURE* next = nullptr;          // next texture of the cache
    IMAGE* image = nullptr;           // owned; empty when the file could not be decoded
    int32_t glSlot = -1;              // index in g_GlObjectTable; -1 while no GL texture exists
    bool hasTransparency = false;     // some pixel has alpha below 255 (set by ScanTransparency)
    bool transparencyScanned = false; // ScanTransparency has looked at the image (which never changes after load)
    IMAGE_DECODE decode = kImageDecodeEngine; // how the file was read; part of the cache key with fullPath
    IMAGE_RESULT loadResult = kImageDecoded;  // what LoadImage made of the file (why the image is empty)
};

// Every texture ever requested, in request order. Written only by RequestTexture; main thread only.
extern LIST<TEXTURE> g_TextureCache;
// The same textures by cache key (fullPath, a NUL, then the decode), so that a request finds its texture without
// comparing its path with every other: a document of thousands of materials asks for thousands of images.
// Written only by RequestTexture, together with g_TextureCache.
extern std::unordered_map<std::string, TEXTURE*> g_TextureIndex;

// CreateTexture options. Filters: 0 nearest (GL_NEAREST_MIPMAP_NEAREST when minifying, which leaves the
// texture incomplete since no mipmaps are built), 1 linear. Wraps: 0 clamp to edge, 1 repeat, 2 mirrored
// repeat. Pixel formats: 0 red-green-blue-alpha, 1 blue-green-red-alpha. A value outside its list leaves that
// GL parameter at GL's default (a pixel format outside means red-green-blue-alpha).
constexpr int kTextureNearest = 0;
constexpr int kTextureLinear = 1;
constexpr int kTextureClamp = 0;
constexpr int kTextureRepeat = 1;
constexpr int kTextureMirroredRepeat = 2;

// The texture of directory + name (a leading "./" of name dropped; name alone when directory is null): the
// cached one with one more reference, or a new one decoded from the file, with linear filtering and repeat
// wrapping. A file that cannot be decoded still gives a texture, with an empty image and no pixels in GL.
// decode chooses the image reading; a file read both ways is two cache entries, so that one reading never
// hands out the other's pixels (or lack of them).
TEXTURE* RequestTexture(const char* name, const char* directory, IMAGE_DECODE decode = kImageDecodeEngine);

// Creates a GL texture in a new table slot (written to *glSlot), binds it on unit 0, sets its filters and
// wraps, and uploads width x height pixels when both are positive (null pixels give storage without contents).
void CreateTexture(int32_t* glSlot, int32_t width, int32_t height, const uint8_t* pixels, int32_t pixelFormat,
                   int minFilter, int magFilter, int wrapS, int wrapT);

// Binds the texture on unit 0 or 1, unless the unit's mirror says it is bound already. The active texture unit
// changes only together with a bind.
void BindTexture(const TEXTURE* texture, int unit);

// hasTransparency := some pixel of a 32-bit image has an alpha other than 255. The pixels are looked at once per
// texture: every later call (each load of a document that shares the cached texture) keeps the answer.
void ScanTransparency(TEXTURE* texture);
