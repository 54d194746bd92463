// Shader source assembly: the injected header, the include expansion and the hand-over to GL.
#include "render/shader_source.h"

#include <cstdio>
#include <cstring>
#include <vector>

static const char* const kBanner =
    "// ------------------------------------------------------------------------------------------------\n";

// The value of every define starts in column 63: "#define " plus the name padded to 54 characters.
static void AppendDefine(std::string& text, const char* name, int value)
{
    char line[128];
    snprintf(line, sizeof(line), "#define %-54s%d\n", name, value);
    text += line;
}

void AppendEngineHeader(std::string& text)
{
    text += kBanner;
    text += "//                           Code injected dynamically by the engine\n";
    text += kBanner;
    text += "\n#version 120\n\n#define _WIN32\n\n";
    AppendDefine(text, "NUMERO_MAXIMO_INFLUENCIAS_POR_VERTICE", NUMERO_MAXIMO_INFLUENCIAS_POR_VERTICE);
    AppendDefine(text, "NUMERO_MAXIMO_JOINTS_POR_ARMATURE", NUMERO_MAXIMO_JOINTS_POR_ARMATURE);
    text += "#define ACTIVAR_DIFFUSE\n#define ACTIVAR_SPECULAR\n#define ACTIVAR_TEXTURA\n\n\n";
    AppendDefine(text, "LIGHT_TYPE_NONE", LIGHT_TYPE_NONE);
    AppendDefine(text, "LIGHT_TYPE_DIRECTIONAL", LIGHT_TYPE_DIRECTIONAL);
    AppendDefine(text, "LIGHT_TYPE_POINT", LIGHT_TYPE_POINT);
    AppendDefine(text, "LIGHT_TYPE_SPOT", LIGHT_TYPE_SPOT);
    text += "\n";
    AppendDefine(text, "MAX_LIGHTS", MAX_LIGHTS);
    text += "\n";
    AppendDefine(text, "NUMERO_MAXIMO_TEXTURAS_POR_MATERIAL", NUMERO_MAXIMO_TEXTURAS_POR_MATERIAL);
    AppendDefine(text, "ANIMACION_DE_TEXTURA_ACTIVA", 1);
    text += "\n\n";
    text += kBanner;
    text += "//                                                                            End of code injection\n";
    text += kBanner;
    text += "\n";
}

// The directory part of the stage's path, separator included; "./" for a bare file name.
static std::string IncludeDirectory(const SHADER_OBJECT* shader)
{
    const std::string path = shader->file ? shader->file->path : "";
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

void ExpandIncludes(SHADER_OBJECT* shader, std::string& text)
{
    static const char kDirective[] = "#include";
    const size_t directiveLength = sizeof(kDirective) - 1;
    const std::string dir = IncludeDirectory(shader);
    // End offsets of the inserted files that enclose the current position, outermost first: the nesting depth
    // of a directive is the number of inserted files it lies in.
    std::vector<size_t> openEnds;
    int includes = 0; // files inserted so far

    size_t pos = text.find(kDirective);
    while (pos != std::string::npos)
    {
        while (!openEnds.empty() && openEnds.back() <= pos)
        {
            openEnds.pop_back();
        }
        if (int(openEnds.size()) >= MAX_INCLUDE_DEPTH)
        {
            return;
        }
        const size_t start = text.find_first_not_of(' ', pos + directiveLength);
        if (start == std::string::npos)
        {
            return;
        }
        char closing;
        if (text[start] == '<')
        {
            closing = '>';
        }
        else if (text[start] == '"')
        {
            closing = '"';
        }
        else
        {
            return;
        }
        const size_t end = text.find(closing, start + 1);
        if (end == std::string::npos)
        {
            return;
        }
        const size_t nameLength = end - start - 1;
        if (nameLength > 2046)
        {
            return;
        }
        const CACHED_FILE* file = LoadFileCached((dir + text.substr(start + 1, nameLength)).c_str());
        if (!file)
        {
            return;
        }
        const size_t erased = end + 1 - pos;
        const size_t inserted = size_t(file->size);
        if (++includes > MAX_INCLUDES_PER_STAGE || text.size() - erased + inserted > MAX_EXPANDED_SOURCE_BYTES)
        {
            return;
        }
        text.replace(pos, erased, reinterpret_cast<const char*>(file->bytes), inserted);
        // The enclosing files now end where their text moved to; a directive that ran past an enclosing
        // file's end (its closing delimiter came from the text after it) closes that file at the insertion.
        for (size_t& openEnd : openEnds)
        {
            openEnd = openEnd >= end + 1 ? openEnd - erased + inserted : pos + inserted;
        }
        openEnds.push_back(pos + inserted);
        pos = text.find(kDirective, pos);
    }
}

bool LoadShaderSource(SHADER_OBJECT* shader, const char* path)
{
    extraBytes = 1;
    CACHED_FILE* file = LoadFileCached(path);
    if (!file)
    {
        return false;
    }
    shader->file = file;
    // The text ends at the first zero byte, or with the file. It is measured rather than terminated in place:
    // a record cached earlier by another reader may have no spare byte to write the terminator into.
    const void* zero = memchr(file->bytes, 0, size_t(file->size));
    const size_t length = zero ? size_t(static_cast<const unsigned char*>(zero) - file->bytes) : size_t(file->size);
    shader->source.clear();
    AppendEngineHeader(shader->source);
    shader->source.append(reinterpret_cast<const char*>(file->bytes), length);
    ExpandIncludes(shader, shader->source);
    shader->glShader = GL_RESULT(glCreateShader(shader->type));
    if (shader->glShader == 0)
    {
        return false;
    }
    const GLchar* sources[1] = {shader->source.c_str()};
    GL_CALL(glShaderSource(shader->glShader, 1, sources, nullptr));
    return true;
}
