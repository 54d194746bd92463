// The draw path against Mesa: what one item costs in GL calls, the fixed draw state every mesh is drawn with,
// and the matrices and material values the shader receives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/armature.h"
#include "math/matrix_stack.h"
#include "platform/gl.h"
#include "platform/render_state.h"
#include "render/buffers.h"
#include "render/draw.h"
#include "render/gl_object_table.h"
#include "render/shader_program.h"
#include "render/texture.h"
#include "scene/scene.h"
#include "scene/scene_globals.h"
#include "tests/gl_test_support.h"
#include "tests/render_fixtures.h"

namespace
{
// Hand-made render items go through DrawItem, and the outcome is read from three places: the
// recorded GL calls, the state and uniforms GL itself reports, and the engine's mirrors such as
// g_CurrentProgram and g_RenderState. SetUp builds a scene with a camera, a light and a box and
// hangs it on the globals; the tests then alter the item or the box's material, draw, and compare.
// A recorder counts from its construction or its last Clear, so its place in a test decides which
// draws it sees. The globals and the GL state outlive a test, while the scene is new for each.
class DrawTest : public ::testing::Test
{
protected:
    SCENE scene;
    MESH* box = nullptr;

    // The engine must be up before the mesh is made, since the mesh's buffers need GL. Clearing
    // g_CurrentProgram makes a test's first draw activate its program; with the mirror left over
    // from an earlier test, that draw would skip the activation and keep the old scene's light and
    // camera values.
    void SetUp() override
    {
        EnsureRenderEngine();
        PlaceCamera(scene.AddCamera(), 2.0f, 8.0f);
        AddPointLight(&scene, 0, 5, 5, 1, 1, 1);
        g_ActiveCamera = scene.activeCamera;
        g_LitScene = &scene;
        g_CurrentProgram = nullptr;
        box = NewBoxMesh(1, 1, 1);
        scene.AddModel(&scene.models)->mesh = box; // the scene frees the mesh
    }
    // The scene is a member and dies with the fixture, just after this, so the global must stop
    // pointing at it first.
    void TearDown() override { g_LitScene = nullptr; }

    // The pointer leads into the live mesh, so changes made through it take effect at the next
    // draw, even for items built earlier.
    MATERIAL* Material() const { return box->parts.first->material; }

    // The world matrix is a pure move along x, and position repeats the same point. The alpha goes
    // in as given and is not multiplied by the material's, so a test that wants the queued value
    // must do that itself. The fields not named here, the armature among them, keep their initial
    // values.
    RENDER_ITEM Item(float x, float alpha = 1.0f) const
    {
        RENDER_ITEM item{};
        SetIdentity(&item.worldMatrix);
        Translate(&item.worldMatrix, x, 0, 0);
        item.program = g_DefaultProgram;
        item.mesh = box;
        item.submesh = box->parts.first;
        item.drawProperties.alpha = alpha;
        item.position = {x, 0, 0, 1};
        return item;
    }

    // Recorded calls that send to the named location field, e.g. "mvpLoc".
    static int Sends(const GlCallRecorder& rec, const std::string& location)
    {
        // The match is on the argument's spelling in the recorded call, so it depends on the
        // drawing code naming its variable "program" and, for the lights, its index "s". Renaming
        // either there turns these counts to 0.
        int n = 0;
        for (const std::string& call : rec.Calls())
        {
            n += call.find("program->" + location) != std::string::npos ? 1 : 0;
        }
        return n;
    }
    std::vector<float> Floats(int32_t location, int n) const
    {
        // GL writes as many floats as the uniform has, whatever n says, so the buffer has room for
        // a full 4x4 matrix. A location of -1 writes nothing and leaves the -99 fill, which then
        // fails the comparison instead of passing as a plausible zero.
        std::vector<float> values(16, -99.0f);
        glGetUniformfv(g_DefaultProgram->glProgram, location, values.data());
        values.resize(size_t(n));
        return values;
    }
    // As vectors, two matrices are compared in all 16 elements, exactly and without tolerance, and
    // a failure prints both.
    static std::vector<float> Values(const MATRIX4& m) { return std::vector<float>(m.m, m.m + 16); }
    // Recorded glBindBuffer calls on the named target.
    static int BufferBinds(const GlCallRecorder& rec, const std::string& target)
    {
        int n = 0;
        for (const std::string& call : rec.Calls())
        {
            // rfind with position 0 matches only at the start of the call, and the comma ends the
            // target's name, so a longer target name cannot be counted by mistake.
            n += call.rfind("glBindBuffer(" + target + ",", 0) == 0 ? 1 : 0;
        }
        return n;
    }
};

// Asks GL and not the mirror, so a mirror that has drifted from the real state shows up.
bool Enabled(GLenum cap)
{
    return glIsEnabled(cap) == GL_TRUE;
}
} // namespace

TEST_F(DrawTest, SecondItemWithTheSameMaterialSkipsProgramLightsAndCamera)
{
    const RENDER_ITEM first = Item(-2);
    const RENDER_ITEM second = Item(2);
    // Other buffers bound last (the box's own upload left its buffers bound): the first item must bind.
    BindArrayBuffer(0);
    BindElementBuffer(0);
    // Recording starts after the two zero binds above, which therefore do not count towards the
    // two binds expected below.
    GlCallRecorder rec;
    DrawItem(&first);
    DrawItem(&second);
    EXPECT_EQ(g_CurrentProgram, g_DefaultProgram);
    EXPECT_EQ(rec.Count("glUseProgram"), 1);
    EXPECT_EQ(Sends(rec, "ambientLoc"), 1); // the light uniforms go out with the activation only
    // This is the total over both draws: a second round of light uniforms would double it.
    EXPECT_EQ(Sends(rec, "lights[s].typeLoc"), MAX_LIGHTS - 1);
    EXPECT_EQ(Sends(rec, "cameraPositionLoc"), 1);
    EXPECT_EQ(Sends(rec, "projectionMatrixLoc"), 1);
    // These belong to the item or its material and are sent again for each draw, even when the
    // material is the one just used.
    for (const char* perDraw : {"mvpLoc", "worldMatrixLoc", "normalMatrixLoc", "numTexturesLoc", "emissionLoc",
                                "specularLoc", "transparencyLoc", "textureOffset0Loc", "textureOffset1Loc",
                                "diffuseLoc", "materialAmbientLoc", "shininessLoc", "texCoordSet0Loc"})
    {
        EXPECT_EQ(Sends(rec, perDraw), 2) << perDraw;
    }
    EXPECT_EQ(rec.Count("glDrawElements"), 2);
    // The first item binds the box's vertex and index buffers once each; the second finds both bound.
    EXPECT_EQ(rec.Count("glBindBuffer"), 2);
    EXPECT_EQ(BufferBinds(rec, "GL_ARRAY_BUFFER"), 1);
    EXPECT_EQ(BufferBinds(rec, "GL_ELEMENT_ARRAY_BUFFER"), 1);
    // The mirrors must name the box's real buffers, since it is by them that the next draw decides
    // to skip a bind.
    EXPECT_EQ(g_BoundArrayBuffer, g_GlObjectTable.GetGlName(box->vertices.glSlot));
    EXPECT_EQ(g_BoundElementBuffer, g_GlObjectTable.GetGlName(box->parts.first->indices.glSlot));
    EXPECT_EQ(rec.Count("glBlendFunc"), 1); // the blend mirror filters the second item's fixed state
}

TEST_F(DrawTest, NewFrameReactivatesTheProgramAndResendsLightsAndCamera)
{
    const RENDER_ITEM item = Item(0);
    DrawItem(&item);
    g_CurrentProgram = nullptr; // what the main loop does at the start of a frame
    GlCallRecorder rec;
    // GL still has this program bound from the first draw, yet glUseProgram is expected again: the
    // decision rests on the mirror alone. The lights and camera go out with it, which is how
    // values changed between frames reach the shader.
    DrawItem(&item);
    EXPECT_EQ(rec.Count("glUseProgram"), 1);
    EXPECT_EQ(Sends(rec, "ambientLoc"), 1);
    EXPECT_EQ(Sends(rec, "cameraPositionLoc"), 1);
    EXPECT_EQ(g_DefaultProgram->uniformCacheLastHit, -1);
}

TEST_F(DrawTest, ProgramBuiltMidFrameLeavesGlOnTheProgramTheMirrorNames)
{
    const RENDER_ITEM item = Item(0);
    DrawItem(&item);
    ASSERT_EQ(g_CurrentProgram, g_DefaultProgram);
    SHADER_PROGRAM* built = BuildTestProgram("shaders/static_meshes_vs.glsl", "shaders/default_fs.glsl");
    // Were the two names equal, the check below would pass even if the build had left its own
    // program bound.
    ASSERT_NE(built->glProgram, g_DefaultProgram->glProgram);
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(GLuint(current), g_DefaultProgram->glProgram);

    // The next draw trusts the mirror and skips the bind: it must land in the default program.
    GlCallRecorder rec;
    DrawItem(&item);
    EXPECT_EQ(rec.Count("glUseProgram"), 0);
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(GLuint(current), g_DefaultProgram->glProgram);

    // At the start of a frame the mirror names no program, and neither does GL after a build.
    g_CurrentProgram = nullptr;
    BuildTestProgram("shaders/static_meshes_vs.glsl", "shaders/default_fs.glsl");
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
}

TEST_F(DrawTest, ItemWithoutProgramChangesNothing)
{
    RENDER_ITEM item = Item(0);
    item.program = nullptr;
    // A copy by value: the stack is global, and a pointer to its top would show any change on both
    // sides of the comparison.
    const MATRIX4 topBefore = *g_ModelMatrixStack->top;
    GlCallRecorder rec;
    DrawItem(&item);
    EXPECT_TRUE(rec.Calls().empty());
    EXPECT_EQ(Values(*g_ModelMatrixStack->top), Values(topBefore));
    // The missing program must not be filled in on the material either.
    EXPECT_EQ(Material()->program, nullptr);
}

TEST_F(DrawTest, ShaderReceivesTheMatricesOfItemCameraAndWorld)
{
    RENDER_ITEM item = Item(0);
    // The turn and the uneven scale make the world matrix differ from its inverse transpose, so
    // sending the wrong one as the normal matrix is noticed.
    Rotate(&item.worldMatrix, 30, 0, 1, 0);
    Scale(&item.worldMatrix, 2, 1, 0.5f);
    DrawItem(&item);
    const CAMERA3D* camera = g_ActiveCamera;
    MATRIX4 pv;
    MATRIX4 mvp;
    // The comparison below is exact, so the order matters: projection times view first, then the
    // world matrix. Grouping the products the other way can round differently in the last bits.
    Multiply(&pv, camera->projectionStack->top, camera->viewStack->top);
    Multiply(&mvp, &pv, &item.worldMatrix);
    MATRIX4 normal;
    ASSERT_TRUE(Invert(&item.worldMatrix, &normal));
    Transpose(&normal);

    // The draw leaves the item's world matrix on top of the model stack.
    EXPECT_EQ(Values(*g_ModelMatrixStack->top), Values(item.worldMatrix));
    EXPECT_EQ(Floats(g_DefaultProgram->mvpLoc, 16), Values(mvp));
    EXPECT_EQ(Floats(g_DefaultProgram->worldMatrixLoc, 16), Values(item.worldMatrix));
    EXPECT_EQ(Floats(g_DefaultProgram->normalMatrixLoc, 16), Values(normal));
    EXPECT_EQ(Floats(g_DefaultProgram->projectionMatrixLoc, 16), Values(*camera->projectionStack->top));
    EXPECT_EQ(Floats(g_DefaultProgram->cameraPositionLoc, 3), (std::vector<float>{0, 2, 8}));
}

TEST_F(DrawTest, SingularWorldMatrixSendsItsOwnTransposeAsNormalMatrix)
{
    RENDER_ITEM item = Item(3);
    // A zero scale on y empties elements 4 to 7, so the matrix has no inverse. Setting element 1
    // afterwards leaves those at zero, and the matrix stays singular.
    Scale(&item.worldMatrix, 1, 0, 1);
    item.worldMatrix[1] = 0.5f; // not symmetric, so the transpose is visible
    DrawItem(&item);
    MATRIX4 transposed = item.worldMatrix;
    Transpose(&transposed);
    EXPECT_EQ(Floats(g_DefaultProgram->normalMatrixLoc, 16), Values(transposed));
}

TEST_F(DrawTest, MaterialUniformsCarryTheSquaredAlphaAndTheMaterialValues)
{
    // The values differ from one another so that a uniform sent to the wrong location cannot match
    // by chance. They are set before the item is built, because the item's alpha is computed from
    // m->alpha there.
    MATERIAL* m = Material();
    m->alpha = 0.5f;
    m->emission = {0.1f, 0.2f, 0.3f, 1};
    m->specular = {0.4f, 0.5f, 0.6f, 1};
    m->textureOffset0[0] = 0.25f;
    m->textureOffset1[1] = -0.75f;
    m->diffuse = {0.7f, 0.8f, 0.9f, 1};
    m->ambient = {0.35f, 0.45f, 0.55f, 1};
    m->shininess = 12.0f;
    m->texCoordSet0 = 1;
    const RENDER_ITEM item = Item(0, m->alpha * 0.8f); // as queued: material alpha times the model factor
    DrawItem(&item);
    EXPECT_EQ(Floats(g_DefaultProgram->diffuseLoc, 3), (std::vector<float>{0.7f, 0.8f, 0.9f}));
    EXPECT_EQ(Floats(g_DefaultProgram->materialAmbientLoc, 3), (std::vector<float>{0.35f, 0.45f, 0.55f}));
    EXPECT_EQ(Floats(g_DefaultProgram->shininessLoc, 1), (std::vector<float>{12.0f}));
    GLint set = -1;
    glGetUniformiv(g_DefaultProgram->glProgram, g_DefaultProgram->texCoordSet0Loc, &set);
    EXPECT_EQ(set, 1);
    // The material's alpha counts twice: the item carries 0.5 * 0.8 = 0.4, and the draw multiplies
    // by 0.5 again, giving 0.2.
    EXPECT_FLOAT_EQ(Floats(g_DefaultProgram->transparencyLoc, 1)[0], 0.5f * 0.5f * 0.8f);
    EXPECT_EQ(Floats(g_DefaultProgram->emissionLoc, 3), (std::vector<float>{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(Floats(g_DefaultProgram->specularLoc, 3), (std::vector<float>{0.4f, 0.5f, 0.6f}));
    EXPECT_EQ(Floats(g_DefaultProgram->textureOffset0Loc, 2), (std::vector<float>{0.25f, 0}));
    EXPECT_EQ(Floats(g_DefaultProgram->textureOffset1Loc, 2), (std::vector<float>{0, -0.75f}));
    GLint textures = -1;
    glGetUniformiv(g_DefaultProgram->glProgram, g_DefaultProgram->numTexturesLoc, &textures);
    EXPECT_EQ(textures, 0);
    EXPECT_EQ(g_RenderState.blendState, 2); // automatic blending: the item's alpha is below 1
}

TEST_F(DrawTest, FixedDrawStateFollowsTheMaterialsOwnModes)
{
    struct CASE
    {
        const char* what;
        int depthMode, cullMode, blendMode;
        int depthOverride, cullOverride, blendOverride;
        // What GL must report after the draw, as opposed to the two requested values below, which
        // are compared with cullState and blendState. The two can disagree: cull mode 0 requests
        // state 2 while face culling stays on.
        bool depthTest, depthWrite, cullFace;
        int requestedCull, requestedBlend;
    };
    const CASE cases[] = {
        {"defaults", 3, 1, 0, 256, 256, 256, true, true, true, 1, 0},
        {"depth mode 2: test off, writes on", 2, 1, 0, 256, 256, 256, false, true, true, 1, 0},
        {"depth mode 1: test on, writes off", 1, 1, 0, 256, 256, 256, true, false, true, 1, 0},
        {"cull mode 0 requests no culling, culls anyway", 3, 0, 0, 256, 256, 256, true, true, true, 2, 0},
        {"cull mode 2 draws both faces", 3, 2, 0, 256, 256, 256, true, true, false, 2, 0},
        {"override 1 writes off, own mode 3 tests", 3, 1, 0, 1, 256, 256, true, false, true, 1, 0},
        {"cull override 2 requested, own mode 1 culls", 3, 1, 0, 256, 2, 256, true, true, true, 2, 0},
        {"premultiplied blend requested, alpha blend drawn", 3, 1, 1, 256, 256, 256, true, true, true, 1, 1},
    };
    for (const CASE& c : cases)
    {
        MATERIAL* m = Material();
        m->depthMode = c.depthMode;
        m->cullMode = c.cullMode;
        m->blendMode = c.blendMode;
        m->depthOverride = c.depthOverride;
        m->cullOverride = c.cullOverride;
        m->blendOverride = c.blendOverride;
        // GL state outlives a draw: the case before may have left the depth test or the culling
        // off, so each case sets the state anew before it draws.
        SetDefault3DState();
        // The alpha stays at 1 on purpose. Below 1 the draw requests blend state 2, as the test
        // before this one shows, and that would hide the material's own blend mode.
        const RENDER_ITEM item = Item(0);
        DrawItem(&item);
        EXPECT_EQ(Enabled(GL_DEPTH_TEST), c.depthTest) << c.what;
        GLboolean writes = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
        EXPECT_EQ(writes == GL_TRUE, c.depthWrite) << c.what;
        EXPECT_EQ(Enabled(GL_CULL_FACE), c.cullFace) << c.what;
        // This mirror has the opposite sense to GL's flag: 0 while culling is on, 1 while it is
        // off.
        EXPECT_EQ(g_RenderState.mirrorCullDisabled, c.cullFace ? 0 : 1) << c.what;
        EXPECT_TRUE(Enabled(GL_BLEND)) << c.what; // every mesh is drawn with alpha blending
        GLint source = 0;
        glGetIntegerv(GL_BLEND_SRC_RGB, &source);
        EXPECT_EQ(source, GL_SRC_ALPHA) << c.what;
        EXPECT_EQ(g_RenderState.mirrorBlendEnabled, 1) << c.what;
        // The mirror stays at 0 even in the last case, where the request is 1, because it follows
        // the blend function really in use.
        EXPECT_EQ(g_RenderState.mirrorBlendFunc, 0) << c.what;
        EXPECT_EQ(g_RenderState.cullState, c.requestedCull) << c.what;
        EXPECT_EQ(g_RenderState.blendState, c.requestedBlend) << c.what;
    }
}

TEST_F(DrawTest, StaticMeshesUseTheClientArraysOnly)
{
    const RENDER_ITEM item = Item(0);
    GlCallRecorder rec;
    DrawItem(&item);
    EXPECT_EQ(rec.Count("glVertexPointer"), 1);
    EXPECT_EQ(rec.Count("glNormalPointer"), 1);
    EXPECT_EQ(rec.Count("glTexCoordPointer"), 2);
    EXPECT_EQ(rec.Count("glVertexAttribPointer"), 0);

    // A skinned mesh drawn with a program that has no joint attributes gets the client arrays only.
    box->skinned = true;
    // Without this the counts of the first draw would be added to those of the second.
    rec.Clear();
    DrawItem(&item);
    EXPECT_EQ(rec.Count("glVertexPointer"), 1);
    EXPECT_EQ(rec.Count("glVertexAttribPointer"), 0);
    EXPECT_EQ(rec.Count("glEnableVertexAttribArray"), 0);
}

TEST_F(DrawTest, SkinnedMeshGetsTheJointAttributesOfItsProgram)
{
    // The shader has to use both attributes and the matrix in its result: a GLSL linker may drop
    // unused ones, and their locations would then be -1.
    const std::string vertexPath = WriteTestShader("draw_skinned_vs.glsl", "uniform mat4 bind_shape_matrix;\n"
                                                                           "attribute vec4 joint_indices;\n"
                                                                           "attribute vec4 joint_weights;\n"
                                                                           "void main() { gl_Position = "
                                                                           "bind_shape_matrix * gl_Vertex + "
                                                                           "joint_indices * joint_weights.x; }\n");
    const std::string fragmentPath =
        WriteTestShader("draw_plain_fs.glsl", "void main() { gl_FragColor = vec4(1.0); }\n");
    SHADER_PROGRAM* skinned = BuildTestProgram(vertexPath.c_str(), fragmentPath.c_str());
    ASSERT_NE(skinned->jointIndicesAttrib, -1);
    box->skinned = true;
    RENDER_ITEM item = Item(0);
    item.program = skinned;
    GlCallRecorder rec;
    DrawItem(&item);
    EXPECT_EQ(rec.Count("glVertexPointer"), 1);
    EXPECT_EQ(rec.Count("glVertexAttribPointer"), 2);
    EXPECT_EQ(rec.Count("glEnableVertexAttribArray"), 2);
    EXPECT_EQ(rec.Count("glDrawElements"), 1);
    // Byte offsets into the bound vertex buffer, not addresses. The weights start 16 bytes after
    // the indices, room for four 4-byte components, and end at 76, within the stride of 88.
    const struct
    {
        int32_t location;
        uintptr_t offset;
    } attributes[] = {{skinned->jointIndicesAttrib, 44}, {skinned->jointWeightsAttrib, 60}};
    for (const auto& a : attributes)
    {
        GLint enabled = 0;
        GLint stride = 0;
        GLint size = 0;
        void* pointer = nullptr;
        glGetVertexAttribiv(GLuint(a.location), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        glGetVertexAttribiv(GLuint(a.location), GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
        glGetVertexAttribiv(GLuint(a.location), GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
        glGetVertexAttribPointerv(GLuint(a.location), GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        EXPECT_EQ(enabled, GL_TRUE);
        EXPECT_EQ(stride, 88);
        EXPECT_EQ(size, 4);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pointer), a.offset);
    }

    // Left to the shader, the item's armature goes to the skinned program before the draw; skinned on the CPU,
    // it does not.
    ARMATURE armature(0);
    // Three different factors, so that an identity matrix or one with its axes swapped would not
    // pass for this one.
    Scale(&armature.bindShapeMatrix, 2, 3, 4);
    g_SkinnedProgram = skinned;
    item.armature = &armature;
    item.cpuSkinning = true;
    rec.Clear();
    DrawItem(&item);
    EXPECT_EQ(rec.Count("glUniformMatrix4fv"), 0); // the test program has none of the engine's matrices
    item.cpuSkinning = false;
    DrawItem(&item);
    // The recorder was not cleared in between, so the count covers both draws: 0 from the first
    // and 1 from this one.
    EXPECT_EQ(rec.Count("glUniformMatrix4fv"), 1);
    const int32_t bindShape = GetUniformLocation(skinned, "bind_shape_matrix");
    ASSERT_NE(bindShape, -1);
    std::vector<float> sent(16);
    glGetUniformfv(skinned->glProgram, bindShape, sent.data());
    EXPECT_EQ(sent, Values(armature.bindShapeMatrix));
    // The global outlives the test and must not go on naming this test's program.
    g_SkinnedProgram = nullptr;
}

TEST_F(DrawTest, MaterialTexturesGoToTheirOwnUnits)
{
    const uint8_t white[4 * 4] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    TEXTURE textures[3];
    for (TEXTURE& texture : textures)
    {
        // The pixels are the same in all three, so the units are told apart by GL name and not by
        // contents.
        CreateTexture(&texture.glSlot, 2, 2, white, 0, kTextureLinear, kTextureLinear, kTextureRepeat, kTextureRepeat);
    }
    MATERIAL* m = Material();
    // The array already holds three pointers while the count says two, so raising the count later
    // is enough to offer the third texture.
    m->textures = new TEXTURE* [3] { &textures[0], &textures[1], &textures[2] };
    m->textureCount = 2;
    const RENDER_ITEM item = Item(0);
    DrawItem(&item);
    for (int unit = 0; unit < 2; ++unit)
    {
        // GL reports the 2D binding of the active unit only, so the unit has to be selected before
        // each query.
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(GLuint(bound), g_GlObjectTable.GetGlName(textures[unit].glSlot)) << "unit " << unit;
    }
    GLint count = -1;
    glGetUniformiv(g_DefaultProgram->glProgram, g_DefaultProgram->numTexturesLoc, &count);
    EXPECT_EQ(count, 2);

    // The same textures again cost no bind; a third texture has no unit of its own and is not bound.
    m->textureCount = 3;
    GlCallRecorder rec;
    DrawItem(&item);
    EXPECT_EQ(rec.Count("glBindTexture"), 0);
    // Both mirrors still name the first two textures, so the third has not displaced either of
    // them.
    EXPECT_EQ(g_RenderState.boundTexture[0], int(g_GlObjectTable.GetGlName(textures[0].glSlot)));
    EXPECT_EQ(g_RenderState.boundTexture[1], int(g_GlObjectTable.GetGlName(textures[1].glSlot)));
}
