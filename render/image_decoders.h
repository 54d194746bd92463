// The decoders behind LoadImage, one per file format, and the checks they share. Internal to render/: the rest
// of the engine loads images through LoadImage only.
#pragma once

#include <cstdint>
#include <cstdio>

#include "render/image.h"

// Each decoder expects a cleared image and leaves it either fully decoded (32 bits per pixel, red-green-blue-
// alpha, width x height x 4 bytes) or without pixels (LoadImage then clears whatever size it set). They never
// read or write outside their own buffers, whatever the file holds, and close every file they open.
void DecodePng(IMAGE* image, const char* path);
// The TGA reader also says why it left the image empty; decode picks the engine's own reading or the extended one.
IMAGE_RESULT DecodeTga(IMAGE* image, const char* path, IMAGE_DECODE decode);
void DecodeBmp(IMAGE* image, const char* path);
// The JPEG reader (extended reading only) says why it left the image empty.
IMAGE_RESULT DecodeJpeg(IMAGE* image, const char* path);

// True when path names a file whose first 8 bytes are the PNG signature.
bool HasPngSignature(const char* path);

// True when width and height are both in 1..kMaxImageSide.
bool ImageSizeAccepted(int64_t width, int64_t height);

// Bytes between the current position of file and its end; -1 when the stream cannot tell.
int64_t FileBytesLeft(FILE* file);

// Allocates width x height 4-byte pixels (the size must be accepted); null when memory is short.
uint8_t* AllocatePixels(int32_t width, int32_t height);
