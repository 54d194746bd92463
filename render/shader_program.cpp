// Program building, uniform lookup and the per-program light uniforms.
#include "render/shader_program.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "scene/scene.h"
#include "scene/scene_globals.h"

SHADER_PROGRAM* g_DefaultProgram = nullptr;
SHADER_PROGRAM* g_SkinnedProgram = nullptr;
SHADER_PROGRAM* g_CurrentProgram = nullptr;
std::string g_ShaderDirectory = "shaders/";

void CreateEnginePrograms()
{
    g_SkinnedProgram = nullptr;
    g_DefaultProgram = BuildProgram((g_ShaderDirectory + "static_meshes_vs.glsl").c_str(),
                                    (g_ShaderDirectory + "default_fs.glsl").c_str());
    g_CurrentProgram = nullptr;
}

static int32_t QueryUniform(const SHADER_PROGRAM* program, const char* name)
{
    return GL_RESULT(glGetUniformLocation(program->glProgram, name));
}

static void LookUpEngineLocations(SHADER_PROGRAM* program)
{
    static const char* const kLightMembers[] = {
        "type", "diffuse", "position", "direction", "attenuation_start", "attenuation_end", "hotspot_beam", "falloff"};
    for (int i = 0; i < MAX_LIGHTS; ++i)
    {
        LIGHT_UNIFORMS& slot = program->lights[i];
        int32_t* const fields[] = {&slot.typeLoc,        &slot.diffuseLoc,          &slot.positionLoc,
                                   &slot.directionLoc,   &slot.attenuationStartLoc, &slot.attenuationEndLoc,
                                   &slot.hotspotBeamLoc, &slot.falloffLoc};
        for (int m = 0; m < 8; ++m)
        {
            char name[64];
            snprintf(name, sizeof(name), "g_Lights[%d].%s", i, kLightMembers[m]);
            *fields[m] = QueryUniform(program, name);
        }
    }
    program->emissionLoc = QueryUniform(program, "g_DatosMaterial.emission");
    program->specularLoc = QueryUniform(program, "g_DatosMaterial.specular");
    program->transparencyLoc = QueryUniform(program, "g_DatosMaterial.transparency");
    program->numTexturesLoc = QueryUniform(program, "g_DatosMaterial.numTextures");
    program->textureOffset0Loc = QueryUniform(program, "g_DatosMaterial.offset_animacion0");
    program->textureOffset1Loc = QueryUniform(program, "g_DatosMaterial.offset_animacion1");
    program->diffuseLoc = QueryUniform(program, "g_DatosMaterial.diffuse");
    program->materialAmbientLoc = QueryUniform(program, "g_DatosMaterial.ambient");
    program->shininessLoc = QueryUniform(program, "g_DatosMaterial.shininess");
    program->texCoordSet0Loc = QueryUniform(program, "g_DatosMaterial.coord_set0");
    program->mvpLoc = QueryUniform(program, "ModelViewProjectionMatrix");
    program->projectionMatrixLoc = QueryUniform(program, "ProjectionMatrix");
    program->worldMatrixLoc = QueryUniform(program, "WorldMatrix");
    program->normalMatrixLoc = QueryUniform(program, "NormalMatrix");
    program->cameraPositionLoc = QueryUniform(program, "posicion_camara_world");
    program->ambientLoc = QueryUniform(program, "g_LightModel.ambient");
}

// Compiles every stage, links them and looks the engine's locations up. The first stage that fails to compile
// ends it: later stages are not compiled and nothing is attached or linked. Info logs are not read.
static bool CompileAndLink(SHADER_PROGRAM* program)
{
    for (SHADER_OBJECT* stage = program->shaders; stage; stage = stage->next)
    {
        GL_CALL(glCompileShader(stage->glShader));
        GLint compiled = GL_FALSE;
        GL_CALL(glGetShaderiv(stage->glShader, GL_COMPILE_STATUS, &compiled));
        if (compiled != GL_TRUE)
        {
            GL_CALL(glDeleteShader(stage->glShader));
            return false;
        }
    }
    for (SHADER_OBJECT* stage = program->shaders; stage; stage = stage->next)
    {
        GL_CALL(glAttachShader(program->glProgram, stage->glShader));
    }
    GL_CALL(glLinkProgram(program->glProgram));
    GLint linked = GL_FALSE;
    GL_CALL(glGetProgramiv(program->glProgram, GL_LINK_STATUS, &linked));
    if (linked != GL_TRUE)
    {
        return false;
    }
    program->jointIndicesAttrib = GL_RESULT(glGetAttribLocation(program->glProgram, "joint_indices"));
    program->jointWeightsAttrib = GL_RESULT(glGetAttribLocation(program->glProgram, "joint_weights"));
    LookUpEngineLocations(program);
    return true;
}

SHADER_PROGRAM* BuildProgram(const char* vertexPath, const char* fragmentPath)
{
    SHADER_PROGRAM* program = new SHADER_PROGRAM;
    program->glProgram = GL_RESULT(glCreateProgram());

    SHADER_OBJECT* vertex = new SHADER_OBJECT;
    vertex->type = GL_VERTEX_SHADER;
    SHADER_OBJECT* fragment = new SHADER_OBJECT;
    fragment->type = GL_FRAGMENT_SHADER;
    vertex->next = fragment;
    program->shaders = vertex;
    program->shaderCount = 2;

    LoadShaderSource(vertex, vertexPath);
    LoadShaderSource(fragment, fragmentPath);
    program->linked = CompileAndLink(program);

    // The samplers are set through the program itself, which needs it current for a moment; afterwards GL's
    // current program is again the one g_CurrentProgram names, so the draw path's mirror stays true.
    GL_CALL(glUseProgram(program->glProgram));
    for (int i = 0; i < NUMERO_MAXIMO_TEXTURAS_POR_MATERIAL; ++i)
    {
        char name[32];
        snprintf(name, sizeof(name), "shader_texture_ids[%d]", i);
        const int32_t location = GetUniformLocation(program, name);
        if (location != -1)
        {
            GL_CALL(glUniform1i(location, i));
        }
    }
    GL_CALL(glUseProgram(g_CurrentProgram ? g_CurrentProgram->glProgram : 0));
    return program;
}

// Looks for `name` among the used entries, starting after the last hit and wrapping round; -1 when absent.
static int32_t FindCachedUniform(const SHADER_PROGRAM* program, const char* name)
{
    const int32_t count = program->uniformCacheCount;
    int32_t index = program->uniformCacheLastHit;
    for (int32_t compared = 0; compared < count; ++compared)
    {
        index = index + 1 < count ? index + 1 : 0;
        if (strcmp(program->uniformCache[index].name, name) == 0)
        {
            return index;
        }
    }
    return -1;
}

int32_t GetUniformLocation(SHADER_PROGRAM* program, const char* name)
{
    const int32_t hit = FindCachedUniform(program, name);
    if (hit != -1)
    {
        program->uniformCacheLastHit = hit;
        return program->uniformCache[hit].location;
    }
    const int32_t location = QueryUniform(program, name);
    // A full cache answers the later names straight from GL, every time.
    if (program->uniformCacheCount == UNIFORM_CACHE_SIZE)
    {
        return location;
    }
    UNIFORM_CACHE_ENTRY& entry = program->uniformCache[program->uniformCacheCount++];
    entry.location = location;
    const int32_t needed = int32_t(strlen(name)) + 1;
    if (needed > entry.nameCapacity)
    {
        entry.name = static_cast<char*>(realloc(entry.name, size_t(needed)));
        entry.nameCapacity = needed;
    }
    memcpy(entry.name, name, size_t(needed));
    return location;
}

void SendLightUniforms(SHADER_PROGRAM* program)
{
    // A program keeps its uniforms between activations. Without a lit scene (none yet, or the last one was
    // destroyed) every slot is emptied and the ambient colour blackened, so nothing drawn now is lit by the
    // lights of a scene that is gone.
    const SCENE* scene = g_LitScene;
    if (program->ambientLoc != -1)
    {
        const COLOR4 ambient = scene ? scene->ambient : COLOR4{0.0f, 0.0f, 0.0f, 0.0f};
        GL_CALL(glUniform3f(program->ambientLoc, ambient.r, ambient.g, ambient.b));
    }
    bool used[MAX_LIGHTS] = {};
    for (const LIGHT* light = scene ? scene->lights.first : nullptr; light; light = NextInList(light))
    {
        const int s = light->slot;
        // Only the first MAX_LIGHTS lights reach the shader; a slot outside the table (never assigned by the
        // scene) is ignored like the lights beyond it.
        if (s < 0 || s >= MAX_LIGHTS)
        {
            continue;
        }
        const LIGHT_UNIFORMS& u = program->lights[s];
        const LIGHT_SHADER_VALUES v = ComputeLightShaderValues(light);
        if (u.typeLoc != -1)
        {
            GL_CALL(glUniform1i(u.typeLoc, v.type));
        }
        if (u.diffuseLoc != -1)
        {
            GL_CALL(glUniform3f(u.diffuseLoc, v.diffuse.x, v.diffuse.y, v.diffuse.z));
        }
        if (v.type == LIGHT_TYPE_POINT || v.type == LIGHT_TYPE_SPOT)
        {
            if (u.positionLoc != -1)
            {
                GL_CALL(glUniform3f(u.positionLoc, v.position.x, v.position.y, v.position.z));
            }
            if (u.attenuationStartLoc != -1)
            {
                GL_CALL(glUniform1f(u.attenuationStartLoc, v.attenuationStart));
            }
            if (u.attenuationEndLoc != -1)
            {
                GL_CALL(glUniform1f(u.attenuationEndLoc, v.attenuationEnd));
            }
        }
        if ((v.type == LIGHT_TYPE_SPOT || v.type == LIGHT_TYPE_DIRECTIONAL) && u.directionLoc != -1)
        {
            GL_CALL(glUniform3f(u.directionLoc, v.direction.x, v.direction.y, v.direction.z));
        }
        if (v.type == LIGHT_TYPE_SPOT)
        {
            if (u.hotspotBeamLoc != -1)
            {
                GL_CALL(glUniform1f(u.hotspotBeamLoc, v.hotspotHalf));
            }
            if (u.falloffLoc != -1)
            {
                GL_CALL(glUniform1f(u.falloffLoc, v.falloffHalf));
            }
        }
        used[s] = true;
    }
    for (int s = 0; s < MAX_LIGHTS; ++s)
    {
        if (!used[s] && program->lights[s].typeLoc != -1)
        {
            GL_CALL(glUniform1i(program->lights[s].typeLoc, LIGHT_TYPE_NONE));
        }
    }
}
