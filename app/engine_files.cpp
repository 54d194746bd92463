// Looking for the engine's shaders around the running executable, for programs started from any directory.
#include "app/engine_files.h"

#include <SDL.h>

#include <cstdio>
#include <string>

#include "render/shader_program.h"

namespace
{

// The shaders are there when the default program's fragment stage can be opened.
bool HoldsEngineShaders(const std::string& directory)
{
    FILE* file = std::fopen((directory + "default_fs.glsl").c_str(), "rb");
    if (!file)
    {
        return false;
    }
    std::fclose(file);
    return true;
}

std::string WithSlash(std::string directory)
{
    if (!directory.empty() && directory.back() != '/')
    {
        directory += '/';
    }
    return directory;
}

} // namespace

bool FindEngineShaders(const char* fallback)
{
    std::string executableDirectory;
    if (char* base = SDL_GetBasePath())
    {
        executableDirectory = WithSlash(base);
        SDL_free(base);
    }
    std::string candidates[3];
    int count = 0;
    if (!executableDirectory.empty())
    {
        candidates[count++] = executableDirectory + "shaders/";
        candidates[count++] = executableDirectory + "../share/tarn/shaders/";
    }
    if (fallback && *fallback)
    {
        candidates[count++] = WithSlash(fallback);
    }
    for (int i = 0; i < count; ++i)
    {
        if (HoldsEngineShaders(candidates[i]))
        {
            g_ShaderDirectory = candidates[i];
            return true;
        }
    }
    return false;
}
