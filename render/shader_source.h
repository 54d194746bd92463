// Shader source assembly: every stage the engine compiles is the engine's own header, then the shader file,
// with each "#include" directive replaced by the named file. The header carries the GLSL version and the
// engine's limits, so the shaders and the engine share one set of numbers.
#pragma once

#include <string>

#include "platform/gl.h"
#include "render/file_cache.h"

// The engine's limits, injected into every shader as the defines of the same name.
constexpr int NUMERO_MAXIMO_INFLUENCIAS_POR_VERTICE = 4; // joint influences per vertex
constexpr int NUMERO_MAXIMO_JOINTS_POR_ARMATURE = 40;    // joints per skeleton sent to the skinned program
constexpr int LIGHT_TYPE_NONE = 0;
constexpr int LIGHT_TYPE_POINT = 1;
constexpr int LIGHT_TYPE_SPOT = 2;
constexpr int LIGHT_TYPE_DIRECTIONAL = 3;
constexpr int MAX_LIGHTS = 5;                          // light slots in the shaders
constexpr int NUMERO_MAXIMO_TEXTURAS_POR_MATERIAL = 2; // texture units per material

// A directive nested deeper than this inside included files ends the expansion like a missing file: a file
// that includes itself, directly or through others, would otherwise grow the source without end. The
// directive left behind makes the compile fail.
constexpr int MAX_INCLUDE_DEPTH = 16;
// Files that include others several times each multiply the work at every level without ever nesting deeply
// (sixteen files of four directives each make a billion insertions). A stage's expansion ends the same way once
// it has inserted this many files or an insertion would take the source past this size.
constexpr int MAX_INCLUDES_PER_STAGE = 1024;
constexpr size_t MAX_EXPANDED_SOURCE_BYTES = 1 << 20;

// One stage of a program. The program (shader_program.h) creates, compiles and owns it; this file fills it.
struct SHADER_OBJECT
{
    CACHED_FILE* file = nullptr;   // top-level file of the stage (not owned); null until loaded
    std::string source;            // the complete text handed to GL
    GLenum type = 0;               // GL_VERTEX_SHADER or GL_FRAGMENT_SHADER
    GLuint glShader = 0;           // 0 until the GL shader object exists
    SHADER_OBJECT* next = nullptr; // next stage of the same program
};

// Appends the engine header (30 lines, always the same text) to `text`.
void AppendEngineHeader(std::string& text);
// Replaces the "#include <name>" and "#include \"name\"" directives of `text` by the named files, all looked
// up in the directory of the shader's top-level file. A directive that cannot be expanded ends the expansion
// and stays in the text with every directive after it.
void ExpandIncludes(SHADER_OBJECT* shader, std::string& text);
// Builds the stage's source from the file at `path` and creates its GL shader object with it. False when the
// file cannot be read or GL gives no shader object; nothing is reported.
bool LoadShaderSource(SHADER_OBJECT* shader, const char* path);
