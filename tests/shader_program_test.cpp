// Programs under Mesa: the engine's own shader files build and expose every location the engine looks up; a
// failed stage is silent and leaves every location at -1; the uniform-name cache.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gl.h"
#include "render/shader_program.h"
#include "scene/scene.h"
#include "scene/scene_globals.h"
#include "tests/gl_test_support.h"
#include "tests/render_fixtures.h"

namespace
{
// Starts at GL_FALSE because GL leaves the output alone when a query fails: a shader name of 0
// then reads as "not compiled" instead of as an uninitialised value.
GLint ShaderStatus(GLuint shader)
{
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    return status;
}

std::string ShaderLog(GLuint shader)
{
    // Zeroed so that a failed query gives an empty string. GL writes at most the size passed,
    // terminator included, so a longer log is cut at 4095 characters.
    char log[4096] = {0};
    glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
    return log;
}
} // namespace

TEST(ShaderProgram, EngineShaderFilesCompileLinkAndExposeEveryLocation)
{
    EnsureGlWindow();
    CreateEnginePrograms();
    SHADER_PROGRAM* program = g_DefaultProgram;
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(g_SkinnedProgram, nullptr);
    // Creating the programs must not activate one: the engine's record of the current program
    // stays empty until something selects a program.
    EXPECT_EQ(g_CurrentProgram, nullptr);

    // ASSERT rather than EXPECT, because the next lines walk the shader list and read its second
    // node. The list is in build order, vertex stage first.
    ASSERT_EQ(program->shaderCount, 2);
    const SHADER_OBJECT* vertex = program->shaders;
    const SHADER_OBJECT* fragment = vertex->next;
    EXPECT_EQ(vertex->type, GLenum(GL_VERTEX_SHADER));
    EXPECT_EQ(fragment->type, GLenum(GL_FRAGMENT_SHADER));
    // gtest evaluates the streamed part only on failure, so the log is fetched only for a stage
    // that did not compile.
    EXPECT_EQ(ShaderStatus(vertex->glShader), GL_TRUE) << ShaderLog(vertex->glShader);
    EXPECT_EQ(ShaderStatus(fragment->glShader), GL_TRUE) << ShaderLog(fragment->glShader);
    GLint linked = GL_FALSE;
    glGetProgramiv(program->glProgram, GL_LINK_STATUS, &linked);
    // Locations exist only in a linked program. Going on without a link would bury the real cause
    // under dozens of failures reporting -1.
    ASSERT_EQ(linked, GL_TRUE);
    // The shared file was really pulled in by both stages.
    EXPECT_EQ(vertex->source.find("#include"), std::string::npos);
    EXPECT_EQ(fragment->source.find("#include"), std::string::npos);
    // The missing "#include" alone would also fit a file that never had one. Finding a declaration
    // with its text intact shows that the included content is in the source.
    EXPECT_NE(fragment->source.find("uniform LIGHT_SLOT g_Lights[MAX_LIGHTS];"), std::string::npos);

    // GL also answers -1 for a uniform that is declared but has no effect on the output. The loop
    // therefore requires the shaders to use every one of these fields in every slot, not just to
    // declare the array.
    for (int i = 0; i < MAX_LIGHTS; ++i)
    {
        const LIGHT_UNIFORMS& l = program->lights[i];
        const int32_t locations[] = {l.typeLoc,        l.diffuseLoc,          l.positionLoc,
                                     l.directionLoc,   l.attenuationStartLoc, l.attenuationEndLoc,
                                     l.hotspotBeamLoc, l.falloffLoc};
        for (int32_t location : locations)
        {
            EXPECT_NE(location, -1) << "g_Lights[" << i << "]";
        }
    }
    // Pairs each GLSL name with the field that should hold its location. A uniform renamed in the
    // shaders has to be renamed here and in the engine's lookup together.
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
        {"g_DatosMaterial.diffuse", program->diffuseLoc},
        {"g_DatosMaterial.ambient", program->materialAmbientLoc},
        {"g_DatosMaterial.shininess", program->shininessLoc},
        {"g_DatosMaterial.coord_set0", program->texCoordSet0Loc},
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
        // Asking GL again by name catches two fields that were filled from each other's names;
        // both would pass the check against -1.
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
        // The location is passed to glGetUniformiv below, which needs a real one, so a missing
        // sampler ends the test here.
        ASSERT_NE(location, -1) << name;
        // Starts at -1 so that a failed read cannot pass for unit 0. A fresh sampler uniform
        // already reads 0, so unit 1 is the one that proves the assignment took place.
        GLint value = -1;
        glGetUniformiv(program->glProgram, location, &value);
        EXPECT_EQ(value, unit) << name;
    }
}

TEST(ShaderProgram, FailedVertexStageStopsTheBuildSilently)
{
    EnsureGlWindow();
    // The file loads normally and fails only in the compiler, because undefined_name is not
    // declared. The missing file further down fails one step earlier.
    const std::string badVertex = WriteTestShader("bad_vs.glsl", "void main() { gl_Position = undefined_name; }\n");
    // Created after the window and before the build, so the exact counts below belong to this
    // build alone.
    GlCallRecorder rec;
    SHADER_PROGRAM* program = BuildTestProgram(badVertex.c_str(), "shaders/default_fs.glsl");
    // A failed build still returns a program object. A caller cannot detect the failure by testing
    // for null; it shows in the locations of -1.
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(rec.Count("glCompileShader"), 1); // the fragment stage is never compiled
    // The one shader object that was created is released again after its compile error, and with
    // nothing attached there is nothing to link.
    EXPECT_EQ(rec.Count("glDeleteShader"), 1);
    EXPECT_EQ(rec.Count("glAttachShader"), 0);
    EXPECT_EQ(rec.Count("glLinkProgram"), 0);
    EXPECT_EQ(rec.Count("glUniform1i"), 0); // "shader_texture_ids[%d]" finds no location
    EXPECT_EQ(GetUniformLocation(program, "shader_texture_ids[0]"), -1);
    EXPECT_EQ(program->mvpLoc, -1);
    EXPECT_EQ(program->ambientLoc, -1);
    EXPECT_EQ(program->lights[0].typeLoc, -1);
    EXPECT_EQ(program->jointIndicesAttrib, -1);

    SHADER_PROGRAM* missing = BuildTestProgram("shaders/no_such_file.glsl", "shaders/default_fs.glsl");
    ASSERT_NE(missing, nullptr);
    // With no file there is no text to compile: the stage's node is still in the program's list,
    // but it has neither a GL shader nor a cached file.
    EXPECT_EQ(missing->shaders->glShader, 0u);
    EXPECT_EQ(missing->shaders->file, nullptr);
    EXPECT_EQ(missing->worldMatrixLoc, -1);
}

TEST(ShaderProgram, SkinningAttributesAreFoundWhenAProgramDeclaresThem)
{
    EnsureGlWindow();
    // Both attributes feed gl_Position on purpose. The linker may drop an attribute that does not
    // affect the output, and its location would then be -1 despite the declaration.
    const std::string vs = WriteTestShader("skinned_vs.glsl", "attribute vec4 joint_indices;\n"
                                                              "attribute vec4 joint_weights;\n"
                                                              "void main() { gl_Position = gl_Vertex + "
                                                              "joint_indices * joint_weights.x; }\n");
    const std::string fs = WriteTestShader("plain_fs.glsl", "void main() { gl_FragColor = vec4(1.0); }\n");
    SHADER_PROGRAM* program = BuildTestProgram(vs.c_str(), fs.c_str());
    EXPECT_NE(program->jointIndicesAttrib, -1);
    EXPECT_NE(program->jointWeightsAttrib, -1);
    // Two different locations rule out that one lookup was stored in both fields.
    EXPECT_NE(program->jointIndicesAttrib, program->jointWeightsAttrib);
}

TEST(ShaderProgram, RepeatedLookupsHitTheCacheAtTheFirstComparison)
{
    EnsureGlWindow();
    SHADER_PROGRAM* program = BuildTestProgram("shaders/static_meshes_vs.glsl", "shaders/default_fs.glsl");
    GlCallRecorder rec;
    // The build has already cached some names of its own, so the positions below are relative to
    // this count: WorldMatrix lands in entry before, no_such_uniform in entry before + 1.
    const int32_t before = program->uniformCacheCount;
    const int32_t a = GetUniformLocation(program, "WorldMatrix");
    const int32_t b = GetUniformLocation(program, "no_such_uniform");
    EXPECT_EQ(rec.Count("glGetUniformLocation"), 2);
    // The name costs a new query and a new entry although worldMatrixLoc already holds the same
    // location: the build did not leave this name in the cache.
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
    // Still the two queries from the first lookups. The six repeats were answered from the cache,
    // including the three for a name whose stored answer is -1.
    EXPECT_EQ(rec.Count("glGetUniformLocation"), 2);
    EXPECT_EQ(program->uniformCacheCount, before + 2);
}

TEST(ShaderProgram, NamesBeyondTheCacheAreQueriedWithoutCaching)
{
    EnsureGlWindow();
    SHADER_PROGRAM* program = BuildTestProgram("shaders/static_meshes_vs.glsl", "shaders/default_fs.glsl");
    // Worked out from the current count, so the test does not depend on how many names the build
    // itself caches.
    const int32_t free = UNIFORM_CACHE_SIZE - program->uniformCacheCount;
    for (int i = 0; i < free; ++i)
    {
        // Each name is new and unknown to the shader, so each call stores an answer of -1 and uses
        // up one entry. The string is a temporary that dies with the statement, so the cache has
        // to keep its own copy of the name.
        GetUniformLocation(program, ("filler_" + std::to_string(i)).c_str());
    }
    ASSERT_EQ(program->uniformCacheCount, UNIFORM_CACHE_SIZE);

    // Starts after the fillers, whose queries would otherwise be counted too.
    GlCallRecorder rec;
    EXPECT_EQ(GetUniformLocation(program, "NormalMatrix"), program->normalMatrixLoc);
    EXPECT_EQ(GetUniformLocation(program, "NormalMatrix"), program->normalMatrixLoc);
    EXPECT_EQ(rec.Count("glGetUniformLocation"), 2); // asked twice: there is no room to remember it
    EXPECT_EQ(program->uniformCacheCount, UNIFORM_CACHE_SIZE);
    // The cached names are untouched and still answered from the cache.
    EXPECT_EQ(GetUniformLocation(program, "shader_texture_ids[1]"),
              glGetUniformLocation(program->glProgram, "shader_texture_ids[1]"));
    EXPECT_EQ(GetUniformLocation(program, "filler_0"), -1);
    // The expected count stays at 2: the two cached names needed no query from the engine, and the
    // direct call made by the test itself just above is not part of the number.
    EXPECT_EQ(rec.Count("glGetUniformLocation"), 2);
    // Fillers are stored in the order they were asked for, so the last entry holds the last one.
    // With 3 free entries that would be filler_2; NormalMatrix has not displaced it.
    EXPECT_STREQ(program->uniformCache[UNIFORM_CACHE_SIZE - 1].name, ("filler_" + std::to_string(free - 1)).c_str());
}

namespace
{
// A scene lit through g_LitScene and the engine's program made current, for reading light uniforms back.
class LightUniformsTest : public ::testing::Test
{
protected:
    // gtest builds a new fixture for each test, so each starts with its own scene and adds the
    // lights it needs.
    SCENE scene;
    SHADER_PROGRAM* program = nullptr;

    void SetUp() override
    {
        EnsureRenderEngine();
        program = g_DefaultProgram;
        // glUniform calls write to the program in use. Without this line neither the engine's
        // sends nor the values the tests plant would reach the program that is read back.
        glUseProgram(program->glProgram);
        g_LitScene = &scene;
    }
    // The global points at a member of this fixture and would dangle once the fixture is
    // destroyed.
    void TearDown() override { g_LitScene = nullptr; }

    // Elements 12 to 14 are the translation of a column-major matrix; the position sent for a
    // light is read back from there.
    LIGHT* AddLight(int type, float x, float y, float z)
    {
        LIGHT* light = scene.AddLight();
        light->type = type;
        light->matrix[12] = x;
        light->matrix[13] = y;
        light->matrix[14] = z;
        return light;
    }
    int Int(int32_t location) const
    {
        // A value no light type uses, so a failed read cannot look like LIGHT_TYPE_NONE, which is
        // 0.
        GLint value = -99;
        glGetUniformiv(program->glProgram, location, &value);
        return value;
    }
    std::vector<float> Floats(int32_t location, int n) const
    {
        // GL writes as many components as the uniform has, whatever n says, so the buffer has room
        // for a vec4. n must not exceed 4, and a matrix uniform would not fit.
        float values[4] = {-99, -99, -99, -99};
        glGetUniformfv(program->glProgram, location, values);
        return std::vector<float>(values, values + n);
    }
    // Number of recorded light sends of one member, e.g. "positionLoc".
    static int Sends(const GlCallRecorder& rec, const std::string& member)
    {
        int n = 0;
        for (const std::string& call : rec.Calls())
        {
            // Matches the recorded argument text, so it relies on the sending code calling its
            // LIGHT_UNIFORMS variable "u" and passing the location first. The bracket and the
            // comma make the whole member name match, not just a part of it.
            n += call.find("(u." + member + ",") != std::string::npos ? 1 : 0;
        }
        return n;
    }
};
} // namespace

TEST_F(LightUniformsTest, OnlyTheFirstFiveLightsFillTheSlots)
{
    // Two lights more than there are slots. Each has its own x and its own red value, so the
    // checks below also show that lights fill the slots in the order they were added.
    for (int i = 0; i < 7; ++i)
    {
        LIGHT* light = AddLight(LIGHT_TYPE_POINT, float(i), 0, 0);
        light->color = {0.1f * float(i + 1), 0, 0, 1};
        light->multiplier = 2.0f;
    }
    scene.ambient = {0.25f, 0.5f, 0.75f, 0};
    GlCallRecorder rec;
    SendLightUniforms(program);
    EXPECT_EQ(Sends(rec, "typeLoc"), 5);
    EXPECT_EQ(Sends(rec, "diffuseLoc"), 5);
    EXPECT_EQ(rec.Count("glUniform1i"), 5); // no slot left over for type 0
    for (int s = 0; s < MAX_LIGHTS; ++s)
    {
        EXPECT_EQ(Int(program->lights[s].typeLoc), LIGHT_TYPE_POINT);
        // Colour times multiplier: slot 2 holds the third light, 0.3 * 2 = 0.6.
        EXPECT_FLOAT_EQ(Floats(program->lights[s].diffuseLoc, 3)[0], 0.2f * float(s + 1)) << s;
        EXPECT_FLOAT_EQ(Floats(program->lights[s].positionLoc, 3)[0], float(s)) << s;
    }
    EXPECT_EQ(Floats(program->ambientLoc, 3), (std::vector<float>{0.25f, 0.5f, 0.75f}));
}

TEST_F(LightUniformsTest, EmptySlotsGetTypeNoneAtEveryActivation)
{
    // A fresh uniform already reads 0, the same as LIGHT_TYPE_NONE. Planting spots first means
    // that only a real send can make the empty slots read as none.
    for (int s = 0; s < MAX_LIGHTS; ++s)
    {
        glUniform1i(program->lights[s].typeLoc, LIGHT_TYPE_SPOT);
    }
    AddLight(LIGHT_TYPE_POINT, 0, 0, 0);
    AddLight(LIGHT_TYPE_DIRECTIONAL, 0, 1, 0);
    for (int activation = 0; activation < 2; ++activation)
    {
        SendLightUniforms(program);
        EXPECT_EQ(Int(program->lights[0].typeLoc), LIGHT_TYPE_POINT);
        EXPECT_EQ(Int(program->lights[1].typeLoc), LIGHT_TYPE_DIRECTIONAL);
        for (int s = 2; s < MAX_LIGHTS; ++s)
        {
            EXPECT_EQ(Int(program->lights[s].typeLoc), LIGHT_TYPE_NONE) << s;
            // Dirties the slot again for the second round, which fails if the engine skips slots
            // it believes are already empty.
            glUniform1i(program->lights[s].typeLoc, LIGHT_TYPE_SPOT);
        }
    }
}

TEST_F(LightUniformsTest, EachLightTypeSendsOnlyItsOwnFields)
{
    LIGHT* point = AddLight(LIGHT_TYPE_POINT, 1, 2, 3);
    point->attenuationStart = 4;
    point->attenuationEnd = 9;
    LIGHT* directional = AddLight(LIGHT_TYPE_DIRECTIONAL, 0, 10, 0);
    directional->target = {0, 0, 0};
    LIGHT* spot = AddLight(LIGHT_TYPE_SPOT, 0, 0, 5);
    spot->target = {0, 0, 0};
    spot->hotspot = 40;
    spot->falloff = 60;
    spot->attenuationEnd = 20;

    GlCallRecorder rec;
    SendLightUniforms(program);
    EXPECT_EQ(Sends(rec, "positionLoc"), 2);         // point and spot
    EXPECT_EQ(Sends(rec, "attenuationStartLoc"), 2); // point and spot
    EXPECT_EQ(Sends(rec, "attenuationEndLoc"), 2);
    EXPECT_EQ(Sends(rec, "directionLoc"), 2);   // directional and spot
    EXPECT_EQ(Sends(rec, "hotspotBeamLoc"), 1); // spot only
    EXPECT_EQ(Sends(rec, "falloffLoc"), 1);

    const LIGHT_UNIFORMS* u = program->lights;
    EXPECT_EQ(Floats(u[0].positionLoc, 3), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(Floats(u[0].attenuationStartLoc, 1)[0], 4.0f);
    EXPECT_EQ(Floats(u[0].attenuationEndLoc, 1)[0], 9.0f);
    // The direction points from the target towards the light and has length 1: (0, 10, 0) - (0, 0,
    // 0) becomes (0, 1, 0). The spot at z = 5 gives (0, 0, 1) in the same way.
    EXPECT_EQ(Floats(u[1].directionLoc, 3), (std::vector<float>{0, 1, 0}));
    EXPECT_EQ(Floats(u[2].directionLoc, 3), (std::vector<float>{0, 0, 1}));
    // The scene holds full cone angles and the shader gets half of them: 40 becomes 20 here, and
    // 60 becomes 30 for the falloff.
    EXPECT_EQ(Floats(u[2].hotspotBeamLoc, 1)[0], 20.0f);
    EXPECT_EQ(Floats(u[2].falloffLoc, 1)[0], 30.0f);
}

TEST_F(LightUniformsTest, LightOnItsOwnTargetSendsAFixedDirection)
{
    // Light and target coincide, so their difference has length zero and cannot be normalised. The
    // shader must still get a usable unit vector, here (0, 0, 1).
    LIGHT* light = AddLight(LIGHT_TYPE_DIRECTIONAL, 2, 2, 2);
    light->target = {2, 2, 2};
    SendLightUniforms(program);
    const std::vector<float> direction = Floats(program->lights[0].directionLoc, 3);
    EXPECT_EQ(direction, (std::vector<float>{0, 0, 1}));
}

// The program keeps what an earlier scene sent; once no scene is lit (the lit one was destroyed), an activation
// empties every slot and blackens the ambient colour instead of leaving the old scene's lights in place.
TEST_F(LightUniformsTest, WithoutALitSceneEverySlotIsEmptyAndTheAmbientBlack)
{
    for (int i = 0; i < MAX_LIGHTS; ++i)
    {
        AddLight(LIGHT_TYPE_SPOT, float(i), 0, 0);
    }
    scene.ambient = {0.25f, 0.5f, 0.75f, 0};
    SendLightUniforms(program);
    // Makes sure that the last slot was really occupied; otherwise finding it empty later would
    // prove nothing.
    ASSERT_EQ(Int(program->lights[MAX_LIGHTS - 1].typeLoc), LIGHT_TYPE_SPOT);

    g_LitScene = nullptr;
    // Created after the first send, so it sees only the activation without a scene.
    GlCallRecorder rec;
    SendLightUniforms(program);
    EXPECT_EQ(Sends(rec, "diffuseLoc"), 0); // only the types and the ambient colour change
    for (int s = 0; s < MAX_LIGHTS; ++s)
    {
        EXPECT_EQ(Int(program->lights[s].typeLoc), LIGHT_TYPE_NONE) << s;
    }
    EXPECT_EQ(Floats(program->ambientLoc, 3), (std::vector<float>{0, 0, 0}));
}

TEST(UniformCache, SearchStartsAfterTheLastHitAndWrapsRound)
{
    // Two entries under one name tell where a search began: the rotating start finds the one after the last
    // hit. (GetUniformLocation never caches a name twice; the duplicate is planted to make the start visible.)
    SHADER_PROGRAM program;
    const struct
    {
        const char* name;
        int32_t location;
    } planted[] = {{"a", 10}, {"b", 20}, {"a", 30}};
    for (const auto& p : planted)
    {
        // Entries are written straight into the array. Every name looked up below is among them,
        // so no lookup has to ask GL and the test needs no window.
        UNIFORM_CACHE_ENTRY& entry = program.uniformCache[program.uniformCacheCount++];
        entry.name = strdup(p.name);
        // The capacity counts the terminating zero: 2 for "a".
        entry.nameCapacity = int32_t(strlen(p.name) + 1);
        entry.location = p.location;
    }
    // Worked through: a fresh program starts at entry 0 and finds 10. After hit 0 the search
    // passes "b" and finds 30 in entry 2. After hit 2 it wraps to entry 0, then finds "b" in entry
    // 1, and from there entry 2 again.
    const struct
    {
        const char* name;
        int32_t location;
        int32_t lastHit;
    } lookups[] = {{"a", 10, 0}, {"a", 30, 2}, {"a", 10, 0}, {"b", 20, 1}, {"a", 30, 2}};
    for (const auto& l : lookups)
    {
        EXPECT_EQ(GetUniformLocation(&program, l.name), l.location);
        EXPECT_EQ(program.uniformCacheLastHit, l.lastHit);
    }
    for (int i = 0; i < program.uniformCacheCount; ++i)
    {
        free(program.uniformCache[i].name);
    }
}
