// Linked GLSL programs with everything the engine needs to feed them: their stages, the locations of the
// uniforms the engine sets itself, a cache of locations looked up by name, and the engine's program slots.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gl.h"
#include "render/shader_source.h"

constexpr int UNIFORM_CACHE_SIZE = 150; // names a program's lookup cache holds; later names are not cached

struct UNIFORM_CACHE_ENTRY
{
    int32_t location = -1;    // GL's answer for the name; -1 when the program has no such uniform
    char* name = nullptr;     // owned, reallocated only when a longer name moves in
    int32_t nameCapacity = 0; // bytes allocated for name
};

// Locations of the members of one g_Lights[i] slot; -1 when the program lacks the member.
struct LIGHT_UNIFORMS
{
    int32_t diffuseLoc = -1;
    int32_t attenuationStartLoc = -1;
    int32_t positionLoc = -1;
    int32_t attenuationEndLoc = -1;
    int32_t directionLoc = -1;
    int32_t hotspotBeamLoc = -1;
    int32_t falloffLoc = -1;
    int32_t typeLoc = -1;
};

// One program, built once and never destroyed. Every location is -1 until the program links, and stays -1
// for a uniform the linked program does not have; a location of -1 is never sent.
struct SHADER_PROGRAM
{
    GLuint glProgram = 0;
    SHADER_OBJECT* shaders = nullptr; // stages in creation order (vertex, then fragment), owned
    int32_t shaderCount = 0;
    int32_t jointIndicesAttrib = -1; // attribute "joint_indices"
    int32_t jointWeightsAttrib = -1; // attribute "joint_weights"
    UNIFORM_CACHE_ENTRY uniformCache[UNIFORM_CACHE_SIZE];
    int32_t uniformCacheCount = 0;
    int32_t uniformCacheLastHit = -1; // where the next lookup starts comparing (the entry after it)
    LIGHT_UNIFORMS lights[MAX_LIGHTS];
    int32_t specularLoc = -1;
    int32_t emissionLoc = -1;
    int32_t transparencyLoc = -1;
    int32_t numTexturesLoc = -1;
    int32_t textureOffset0Loc = -1;
    int32_t textureOffset1Loc = -1;
    int32_t diffuseLoc = -1;         // "g_DatosMaterial.diffuse"
    int32_t materialAmbientLoc = -1; // "g_DatosMaterial.ambient"
    int32_t shininessLoc = -1;       // "g_DatosMaterial.shininess"
    int32_t texCoordSet0Loc = -1;    // "g_DatosMaterial.coord_set0"
    int32_t normalMatrixLoc = -1;
    int32_t mvpLoc = -1;
    int32_t worldMatrixLoc = -1;
    int32_t projectionMatrixLoc = -1;
    int32_t cameraPositionLoc = -1;
    int32_t ambientLoc = -1;
    bool cameraUniformsDirty = false; // the camera position and projection go out with the next draw
    bool linked = false;              // every stage compiled and the program linked
};

// The program of every static mesh and of CPU-skinned meshes. Written once by CreateEnginePrograms.
extern SHADER_PROGRAM* g_DefaultProgram;
// The program for meshes skinned in the vertex shader. CreateEnginePrograms sets it to null and nothing fills
// it, so items that need it are skipped.
extern SHADER_PROGRAM* g_SkinnedProgram;
// The program last made current by the draw path, or null. The main loop nulls it at the start of every
// frame so the first draw binds its program and sends its lights again.
extern SHADER_PROGRAM* g_CurrentProgram;

// The directory the engine's programs are read from, ending in '/'. "shaders/", below the working directory as
// the demo has it, unless a program started elsewhere names another before InitEngine (FindEngineShaders).
extern std::string g_ShaderDirectory;

// Start-up: builds the default program from "static_meshes_vs.glsl" and "default_fs.glsl" in g_ShaderDirectory.
void CreateEnginePrograms();
// Loads, compiles and links the two stages and looks up the engine's locations. Always returns a record; a
// missing file or a failed compile or link leaves its locations at -1, silently. GL's current program is the
// one g_CurrentProgram names before and after the call.
SHADER_PROGRAM* BuildProgram(const char* vertexPath, const char* fragmentPath);
// The location of a uniform through the program's name cache; -1 when the program has no such uniform. A
// fixed sequence of names repeated in the same order finds each at the first comparison.
int32_t GetUniformLocation(SHADER_PROGRAM* program, const char* name);
// Sends the lit scene's ambient colour and its first MAX_LIGHTS lights into the light slots; empty slots get
// LIGHT_TYPE_NONE. While there is no lit scene every slot gets LIGHT_TYPE_NONE and the ambient colour black.
void SendLightUniforms(SHADER_PROGRAM* program);
