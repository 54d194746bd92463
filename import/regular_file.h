// The check every document reader makes before it opens a path: only a regular file is read. Reading a directory,
// a fifo or a device would block, fail half-way or ask for a nonsense size, and opening a device can itself do
// something, so the path is looked at without opening it.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

// True when path names a regular file, with its size in bytes in *size. Otherwise false, with a few words in *why
// on what the path names ("a directory, not a file") or that it cannot be opened.
inline bool FindRegularFile(const std::string& path, size_t* size, std::string* why)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
    {
        *why = "the file cannot be opened";
        return false;
    }
    if (S_ISREG(info.st_mode) && info.st_size >= 0)
    {
        *size = static_cast<size_t>(info.st_size);
        return true;
    }
    *why = S_ISDIR(info.st_mode)                            ? "a directory, not a file"
           : S_ISFIFO(info.st_mode)                         ? "a fifo, not a regular file"
           : S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) ? "a device, not a regular file"
                                                            : "not a regular file";
    return false;
}
