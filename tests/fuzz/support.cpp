// Scratch files for the fuzz targets.
#include "tests/fuzz/support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Kept on the heap so that it outlives the static destructors that run before the exit handler below.
const std::string& ScratchDirectory()
{
    static const std::string* directory = [] {
        struct stat info;
        const char* base = stat("/dev/shm", &info) == 0 ? "/dev/shm" : "/tmp";
        auto* dir = new std::string(std::string(base) + "/tarn-fuzz-" + std::to_string(getpid()));
        mkdir(dir->c_str(), 0700);
        // libFuzzer ends its runs through exit(), so the scratch files go with the process.
        atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(ScratchDirectory(), ignored);
        });
        return dir;
    }();
    return *directory;
}
} // namespace

std::string FuzzPath(const char* name)
{
    return ScratchDirectory() + "/" + name;
}

std::string WriteFuzzFile(const char* name, const uint8_t* data, size_t size)
{
    const std::string path = FuzzPath(name);
    FILE* file = fopen(path.c_str(), "wb");
    if (file)
    {
        if (size > 0)
        {
            fwrite(data, 1, size, file);
        }
        fclose(file);
    }
    return path;
}
