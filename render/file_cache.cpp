// Whole-file cache: a linear list walked by exact path, appended when a file is read for the first time.
#include "render/file_cache.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

FILE_CACHE g_FileCache;
int32_t extraBytes = 0;

static CACHED_FILE* FindCachedFile(const char* path)
{
    for (CACHED_FILE* file = g_FileCache.first; file; file = file->next)
    {
        if (strcmp(file->path, path) == 0)
        {
            return file;
        }
    }
    return nullptr;
}

// Reads the whole stream into a new block of size + extraBytes bytes; null when the size is unknown (a
// directory or a pipe reports none) or when fewer bytes arrive than the size promised.
static unsigned char* ReadWhole(FILE* stream, int32_t* size)
{
    if (fseek(stream, 0, SEEK_END) != 0)
    {
        return nullptr;
    }
    const long length = ftell(stream);
    if (length < 0 || length > long(INT32_MAX) - extraBytes || fseek(stream, 0, SEEK_SET) != 0)
    {
        return nullptr;
    }
    // At least one byte, so an empty file still gets a block of its own.
    const size_t blockSize = size_t(length) + size_t(extraBytes > 0 ? extraBytes : 0);
    unsigned char* block = static_cast<unsigned char*>(malloc(blockSize > 0 ? blockSize : 1));
    if (!block)
    {
        return nullptr;
    }
    if (fread(block, 1, size_t(length), stream) != size_t(length))
    {
        free(block);
        return nullptr;
    }
    *size = int32_t(length);
    return block;
}

CACHED_FILE* LoadFileCached(const char* path)
{
    if (CACHED_FILE* cached = FindCachedFile(path))
    {
        return cached;
    }
    FILE* stream = fopen(path, "rb");
    if (!stream)
    {
        return nullptr;
    }
    int32_t size = 0;
    unsigned char* bytes = ReadWhole(stream, &size);
    fclose(stream);
    if (!bytes)
    {
        return nullptr;
    }
    CACHED_FILE* file = new CACHED_FILE;
    file->path = strdup(path);
    file->bytes = bytes;
    file->size = size;
    file->next = nullptr;
    if (g_FileCache.last)
    {
        g_FileCache.last->next = file;
    }
    else
    {
        g_FileCache.first = file;
    }
    g_FileCache.last = file;
    ++g_FileCache.count;
    return file;
}
