// Fuzz target: shader source assembly with includes. The input is cut at each "\n#--\n" into a top-level
// shader and up to two further files ("a.glsl", "b.glsl") beside it, which the shader may include under any
// spelling; the stage is then built the way programs build it, through LoadShaderSource.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/gl.h"
#include "render/file_cache.h"
#include "render/shader_source.h"
#include "tests/fuzz/support.h"
#include "tests/gl_test_support.h"

namespace
{
// The engine keeps every file it reads until exit; between two inputs the cache is emptied here so each
// input is read afresh and memory does not grow with the number of runs.
void EmptyFileCache()
{
    CACHED_FILE* file = g_FileCache.first;
    while (file)
    {
        CACHED_FILE* next = file->next;
        free(file->bytes);
        free(file->path);
        delete file;
        file = next;
    }
    g_FileCache = FILE_CACHE();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EnsureGlWindow();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string separator = "\n#--\n";
    const char* names[] = {"main.glsl", "a.glsl", "b.glsl"};
    size_t start = 0;
    std::string mainPath;
    for (int part = 0; part < 3; ++part)
    {
        size_t end = part < 2 ? input.find(separator, start) : std::string::npos;
        if (end == std::string::npos)
        {
            end = input.size();
        }
        const std::string path = WriteFuzzFile(names[part], data + start, end - start);
        if (part == 0)
        {
            mainPath = path;
        }
        start = end < input.size() ? end + separator.size() : input.size();
    }

    SHADER_OBJECT shader;
    shader.type = GL_VERTEX_SHADER;
    if (LoadShaderSource(&shader, mainPath.c_str()) && shader.glShader != 0)
    {
        GL_CALL(glDeleteShader(shader.glShader));
    }
    EmptyFileCache();
    return 0;
}
