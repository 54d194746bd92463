// Whole-file reads through a process-wide cache: each distinct path is read from disk once and its bytes stay
// in memory until the process ends. Shader sources and their includes are read this way.
#pragma once

#include <cstdint>

// One file read whole. The block behind `bytes` holds `size` bytes of contents plus the `extraBytes` spare
// bytes that were asked for when the file was read.
struct CACHED_FILE
{
    char* path;           // the path exactly as asked for; the cache key (owned copy)
    unsigned char* bytes; // file contents, then the spare bytes (owned)
    int32_t size;         // bytes read from the file
    CACHED_FILE* next;    // next record of the cache list
};

// Singly linked list of every file read so far, appended at the tail; records are never removed.
struct FILE_CACHE
{
    CACHED_FILE* first = nullptr;
    CACHED_FILE* last = nullptr;
    int32_t count = 0;
};

// Written by LoadFileCached, valid for the whole run.
extern FILE_CACHE g_FileCache;
// Spare bytes allocated behind the contents of each newly read file; shader loading sets it to 1 so the
// text can be terminated in place. Written by its users before they read, initially 0.
extern int32_t extraBytes;

// The cached record for `path`, reading the file on first use; null when the file cannot be opened or read
// whole. The path is compared byte for byte, so two spellings of one file are two records.
CACHED_FILE* LoadFileCached(const char* path);
