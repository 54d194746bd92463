// Programs under Mesa: the engine's own shader files build and expose every location the engine looks up; a
// failed stage is silent and leaves every location at -1; the uniform-name cache.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/gl.h"
#include "render/shader_program.h"
#include "tests/gl_test_support.h"

namespace fs = std::filesystem;

namespace
{
GLint ShaderStatus(GLuint shader)
{
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    return status;
}

std::string ShaderLog(GLuint shader)
{
    char log[4096] = {0};
    glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
    return log;
}

std::string WriteTemp(const std::string& name, const std::string& text)
{
    const fs::path dir = fs::path(TARN_BINARY_DIR) / "test-tmp" / "programs";
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary) << text;
    return (dir / name).string();
}
} // namespace

TEST(ShaderProgram, EngineShaderFilesCompileLinkAndExposeEveryLocation)
{
    EnsureGlWindow();
    CreateEnginePrograms();
    SHADER_PROGRAM* program = g_DefaultProgram;
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(g_SkinnedProgram, nullptr);
    EXPECT_EQ(g_CurrentProgram, nullptr);

    ASSERT_EQ(program->shaderCount, 2);
    const SHADER_OBJECT* vertex = program->shaders;
    const SHADER_OBJECT* fragment = vertex->next;
    EXPECT_EQ(vertex->type, GLenum(GL_VERTEX_SHADER));
    EXPECT_EQ(fragment->type, GLenum(GL_FRAGMENT_SHADER));
    EXPECT_EQ(ShaderStatus(vertex->glShader), GL_TRUE) << ShaderLog(vertex->glShader);
    EXPECT_EQ(ShaderStatus(fragment->glShader), GL_TRUE) << ShaderLog(fragment->glShader);
    GLint linked = GL_FALSE;
    glGetProgramiv(program->glProgram, GL_LINK_STATUS, &linked);
    ASSERT_EQ(linked, GL_TRUE);
    // The shared file was really pulled in by both stages.
    EXPECT_EQ(vertex->source.find("#include"), std::string::npos);
    EXPECT_EQ(fragment->source.find("#include"), std::string::npos);
    EXPECT_NE(fragment->source.find("uniform LIGHT_SLOT g_Lights[MAX_LIGHTS];"), std::string::npos);

    for (int i = 0; i < MAX_LIGHTS; ++i)
    {
        const LIGHT_UNIFORMS& l = program->lights[i];
        const int32_t locations[] = {l.typeLoc,           l.diffuseLoc,         l.positionLoc,    l.directionLoc,
                                     l.attenuationStartLoc, l.attenuationEndLoc, l.hotspotBeamLoc, l.falloffLoc};
        for (int32_t location : locations)
        {
            EXPECT_NE(location, -1) << "g_Lights[" << i << "]";
        }
    }
    const struct
    {
        const char* name;
        int32_t location;
    } named[] = {
        {"g_DatosMaterial.emission", program->emissionLoc},
        {"g_DatosMaterial.specular", program->specularLoc},
        {"g_DatosMaterial.transparency", program->transparencyLoc},
        {"g_DatosMaterial.numTextures", program->numTexturesLoc},
        {"g_DatosMaterial.offset_animacion0", program->textureOffset0Loc},
        {"g_DatosMaterial.offset_animacion1", program->textureOffset1Loc},
        {"ModelViewProjectionMatrix", program->mvpLoc},
        {"ProjectionMatrix", program->projectionMatrixLoc},
        {"WorldMatrix", program->worldMatrixLoc},
        {"NormalMatrix", program->normalMatrixLoc},
        {"posicion_camara_world", program->cameraPositionLoc},
        {"g_LightModel.ambient", program->ambientLoc},
    };
    for (const auto& n : named)
    {
        EXPECT_NE(n.location, -1) << n.name;
        EXPECT_EQ(n.location, glGetUniformLocation(program->glProgram, n.name)) << n.name;
    }
    // The static program leaves the skinning attributes to the skinned one.
    EXPECT_EQ(program->jointIndicesAttrib, -1);
    EXPECT_EQ(program->jointWeightsAttrib, -1);

    // The samplers were pointed at units 0 and 1 right after the build.
    for (int unit = 0; unit < 2; ++unit)
    {
        const std::string name = "shader_texture_ids[" + std::to_string(unit) + "]";
        const int32_t location = GetUniformLocation(program, name.c_str());
        ASSERT_NE(location, -1) << name;
        GLint value = -1;
        glGetUniformiv(program->glProgram, location, &value);
        EXPECT_EQ(value, unit) << name;
    }
}

TEST(ShaderProgram, FailedVertexStageStopsTheBuildSilently)
{
    EnsureGlWindow();
    const std::string badVertex = WriteTemp("bad_vs.glsl", "void main() { gl_Position = undefined_name; }\n");
    GlCallRecorder rec;
    SHADER_PROGRAM* program = BuildProgram(badVertex.c_str(), "shaders/default_fs.glsl");
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(rec.Count("glCompileShader"), 1); // the fragment stage is never compiled
    EXPECT_EQ(rec.Count("glDeleteShader"), 1);
    EXPECT_EQ(rec.Count("glAttachShader"), 0);
    EXPECT_EQ(rec.Count("glLinkProgram"), 0);
    EXPECT_EQ(rec.Count("glUniform1i"), 0); // "shader_texture_ids[%d]" finds no location
    EXPECT_EQ(GetUniformLocation(program, "shader_texture_ids[0]"), -1);
    EXPECT_EQ(program->mvpLoc, -1);
    EXPECT_EQ(program->ambientLoc, -1);
    EXPECT_EQ(program->lights[0].typeLoc, -1);
    EXPECT_EQ(program->jointIndicesAttrib, -1);

    SHADER_PROGRAM* missing = BuildProgram("shaders/no_such_file.glsl", "shaders/default_fs.glsl");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->shaders->glShader, 0u);
    EXPECT_EQ(missing->shaders->file, nullptr);
    EXPECT_EQ(missing->worldMatrixLoc, -1);
}

TEST(ShaderProgram, SkinningAttributesAreFoundWhenAProgramDeclaresThem)
{
    EnsureGlWindow();
    const std::string vs = WriteTemp("skinned_vs.glsl", "attribute vec4 joint_indices;\n"
                                                        "attribute vec4 joint_weights;\n"
                                                        "void main() { gl_Position = gl_Vertex + "
                                                        "joint_indices * joint_weights.x; }\n");
    const std::string fs = WriteTemp("plain_fs.glsl", "void main() { gl_FragColor = vec4(1.0); }\n");
    SHADER_PROGRAM* program = BuildProgram(vs.c_str(), fs.c_str());
    EXPECT_NE(program->jointIndicesAttrib, -1);
    EXPECT_NE(program->jointWeightsAttrib, -1);
    EXPECT_NE(program->jointIndicesAttrib, program->jointWeightsAttrib);
}

TEST(ShaderProgram, RepeatedLookupsHitTheCacheAtTheFirstComparison)
{
    EnsureGlWindow();
    SHADER_PROGRAM* program = BuildProgram("shaders/static_meshes_vs.glsl", "shaders/default_fs.glsl");
    GlCallRecorder rec;
    const int32_t before = program->uniformCacheCount;
    const int32_t a = GetUniformLocation(program, "WorldMatrix");
    const int32_t b = GetUniformLocation(program, "no_such_uniform");
    EXPECT_EQ(rec.Count("glGetUniformLocation"), 2);
    EXPECT_EQ(a, program->worldMatrixLoc);
    EXPECT_EQ(b, -1); // cached like any other answer
    EXPECT_EQ(program->uniformCacheCount, before + 2);

    // Starting after the last hit, the names come round in the order they were cached: each repeat of the
    // sequence finds its name in the entry right after the previous hit.
    for (int round = 0; round < 3; ++round)
    {
        EXPECT_EQ(GetUniformLocation(program, "WorldMatrix"), a);
        EXPECT_EQ(program->uniformCacheLastHit, before);
        EXPECT_EQ(GetUniformLocation(program, "no_such_uniform"), -1);
        EXPECT_EQ(program->uniformCacheLastHit, before + 1);
    }
    EXPECT_EQ(rec.Count("glGetUniformLocation"), 2);
    EXPECT_EQ(program->uniformCacheCount, before + 2);
}

TEST(ShaderProgram, NamesBeyondTheCacheAreQueriedWithoutCaching)
{
    EnsureGlWindow();
    SHADER_PROGRAM* program = BuildProgram("shaders/static_meshes_vs.glsl", "shaders/default_fs.glsl");
    const int32_t free = UNIFORM_CACHE_SIZE - program->uniformCacheCount;
    for (int i = 0; i < free; ++i)
    {
        GetUniformLocation(program, ("filler_" + std::to_string(i)).c_str());
    }
    ASSERT_EQ(program->uniformCacheCount, UNIFORM_CACHE_SIZE);

    GlCallRecorder rec;
    EXPECT_EQ(GetUniformLocation(program, "NormalMatrix"), program->normalMatrixLoc);
    EXPECT_EQ(GetUniformLocation(program, "NormalMatrix"), program->normalMatrixLoc);
    EXPECT_EQ(rec.Count("glGetUniformLocation"), 2); // asked twice: there is no room to remember it
    EXPECT_EQ(program->uniformCacheCount, UNIFORM_CACHE_SIZE);
    // The cached names are untouched and still answered from the cache.
    EXPECT_EQ(GetUniformLocation(program, "shader_texture_ids[1]"),
              glGetUniformLocation(program->glProgram, "shader_texture_ids[1]"));
    EXPECT_EQ(GetUniformLocation(program, "filler_0"), -1);
    EXPECT_EQ(rec.Count("glGetUniformLocation"), 2);
    EXPECT_STREQ(program->uniformCache[UNIFORM_CACHE_SIZE - 1].name,
                 ("filler_" + std::to_string(free - 1)).c_str());
}
