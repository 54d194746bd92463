// Skinning under Mesa: the joint matrices the shader path sends to a real skinned program, read back from GL;
// and the skinned test asset (a tube on a three-joint chain with a bend animation) loaded like the demo's
// models, ticked, deformed on the CPU and compared with positions computed here from the document's numbers,
// then drawn through the frame pass at two ticks (saved as test-artifacts/skinned_bend_tick*.png in the build
// directory).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "animation/animation.h"
#include "animation/armature.h"
#include "animation/skin_upload.h"
#include "import/document.h"
#include "math/matrix_stack.h"
#include "platform/gl.h"
#include "platform/platform.h"
#include "platform/render_state.h"
#include "platform/window.h"
#include "render/render_pass.h"
#include "render/shader_program.h"
#include "render/vertex.h"
#include "scene/camera.h"
#include "scene/model.h"
#include "scene/scene.h"
#include "scene/scene_globals.h"
#include "tests/gl_test_support.h"
#include "tests/render_fixtures.h"

namespace
{
// A vertex stage that blends every vertex from its four joints, so all 40 elements of both arrays stay active.
const char* const kSkinnedVertexShader = R"(
uniform mat4 ModelViewProjectionMatrix;
uniform mat4 bind_shape_matrix;
uniform mat4 transformation_matrix[NUMERO_MAXIMO_JOINTS_POR_ARMATURE];
uniform mat4 inverse_bind_matrix[NUMERO_MAXIMO_JOINTS_POR_ARMATURE];
attribute vec4 joint_indices;
attribute vec4 joint_weights;

void main()
{
    vec4 p = bind_shape_matrix * gl_Vertex;
    vec4 skinned = vec4(0.0);
    for (int k = 0; k < NUMERO_MAXIMO_INFLUENCIAS_POR_VERTICE; ++k)
    {
        int j = int(joint_indices[k]);
        skinned += joint_weights[k] * (transformation_matrix[j] * (inverse_bind_matrix[j] * p));
    }
    gl_Position = ModelViewProjectionMatrix * skinned;
}
)";

const char* const kFlatFragmentShader = R"(
void main()
{
    gl_FragColor = vec4(1.0, 0.5, 0.25, 1.0);
}
)";

// The skinned program of the tests, built through the engine like its own programs and made current.
SHADER_PROGRAM* BuildSkinnedProgram()
{
    EnsureGlWindow();
    SHADER_PROGRAM* program = BuildTestProgram(WriteTestShader("skinned_vs.glsl", kSkinnedVertexShader).c_str(),
                                               WriteTestShader("flat_fs.glsl", kFlatFragmentShader).c_str());
    GLint linked = GL_FALSE;
    glGetProgramiv(program->glProgram, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
    glUseProgram(program->glProgram);
    return program;
}

MATRIX4 Numbered(float base)
{
    MATRIX4 m;
    for (int i = 0; i < 16; ++i)
    {
        m.m[i] = base + float(i) * 0.25f;
    }
    return m;
}

MATRIX4 ReadUniform(const SHADER_PROGRAM* program, const char* name)
{
    MATRIX4 m;
    for (float& value : m.m)
    {
        value = -12345.0f;
    }
    const GLint location = glGetUniformLocation(program->glProgram, name);
    EXPECT_NE(location, -1) << name;
    glGetUniformfv(program->glProgram, location, m.m);
    return m;
}

void ExpectMatrixEq(const MATRIX4& actual, const MATRIX4& expected, const std::string& what)
{
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(actual.m[i], expected.m[i]) << what << " element " << i;
    }
}

std::string Indexed(const char* array, int index)
{
    char name[100];
    snprintf(name, sizeof(name), "%s[%d]", array, index);
    return name;
}
} // namespace

// 41 numbered joints in two trees, plus an unlisted joint (index -1) whose child is listed: joints 0..39 reach
// the program, joint 40 is never even looked up, and the unlisted joint's child is still sent.
TEST(SkinnedRender, UploadArmatureSendsTheFirstFortyJointsOfEveryTree)
{
    SHADER_PROGRAM* program = BuildSkinnedProgram();
    g_SkinnedProgram = program;

    const int jointCount = 41;
    ARMATURE armature(jointCount);
    armature.bindShapeMatrix = Numbered(-7.0f);
    ARMATURE_JOINT* joints[jointCount];
    for (int j = 0; j < jointCount; ++j)
    {
        joints[j] = new ARMATURE_JOINT;
        joints[j]->index = j;
        joints[j]->worldMatrix = Numbered(float(j));
        joints[j]->inverseBindMatrix = Numbered(100.0f + float(j));
        armature.array_total_joints[j] = joints[j];
    }
    // Tree one: 0 with children 1..19, the unlisted joint under 19 carrying 20. Tree two (second root entry):
    // the chain 21 -> 22 -> ... -> 40.
    ARMATURE_ROOT* first = new ARMATURE_ROOT;
    ARMATURE_ROOT* second = new ARMATURE_ROOT;
    AppendToList(&armature.roots, first);
    AppendToList(&armature.roots, second);
    AddRootJoint(first, joints[0]);
    for (int j = 1; j < 20; ++j)
    {
        AddChildJoint(joints[0], joints[j]);
    }
    ARMATURE_JOINT* unlisted = new ARMATURE_JOINT;
    unlisted->worldMatrix = Numbered(-50.0f);
    AddChildJoint(joints[19], unlisted);
    AddChildJoint(unlisted, joints[20]);
    AddRootJoint(second, joints[21]);
    for (int j = 22; j < jointCount; ++j)
    {
        AddChildJoint(joints[j - 1], joints[j]);
    }

    GlCallRecorder rec;
    UploadArmature(&armature);

    // One lookup and one send per name: the bind-shape matrix and two names for each of joints 0..39.
    EXPECT_EQ(rec.Count("glGetUniformLocation"), 1 + 2 * 40);
    EXPECT_EQ(rec.Count("glUniformMatrix4fv"), 1 + 2 * 40);
    for (int i = 0; i < program->uniformCacheCount; ++i)
    {
        EXPECT_EQ(std::string(program->uniformCache[i].name).find("[40]"), std::string::npos);
    }
    ExpectMatrixEq(ReadUniform(program, "bind_shape_matrix"), Numbered(-7.0f), "bind_shape_matrix");
    for (int j = 0; j < 40; ++j)
    {
        const std::string world = Indexed("transformation_matrix", j);
        const std::string inverse = Indexed("inverse_bind_matrix", j);
        ExpectMatrixEq(ReadUniform(program, world.c_str()), Numbered(float(j)), world);
        ExpectMatrixEq(ReadUniform(program, inverse.c_str()), Numbered(100.0f + float(j)), inverse);
    }

    // A second upload finds every name in the cache: no further GL lookups.
    rec.Clear();
    UploadArmature(&armature);
    EXPECT_EQ(rec.Count("glGetUniformLocation"), 0);
    EXPECT_EQ(rec.Count("glUniformMatrix4fv"), 1 + 2 * 40);
    g_SkinnedProgram = nullptr;
}

TEST(SkinnedRender, UploadArmatureWithoutSkinnedProgramSendsNothing)
{
    EnsureGlWindow();
    g_SkinnedProgram = nullptr;
    ARMATURE armature(1);
    ARMATURE_ROOT* root = new ARMATURE_ROOT;
    AppendToList(&armature.roots, root);
    ARMATURE_JOINT* joint = new ARMATURE_JOINT;
    joint->index = 0;
    armature.array_total_joints[0] = joint;
    AddRootJoint(root, joint);

    GlCallRecorder rec;
    UploadArmature(&armature);
    EXPECT_TRUE(rec.Calls().empty());
}

namespace
{
// The numbers of tests/data/skinned_bend*.dae (tools/gen_skinned.py): a tube of 13 rings of 13 vertices (the
// seam vertex repeated) at x = -3, -2.5, ..., 3, radius 0.5, moved by the bind-shape matrix T(3, 0, 0) to
// x = 0..6; joints at x = 0, 2, 4 (inverse binds T(0), T(-2, 0, 0), T(-4, 0, 0)); 11 keys k with
// wave = sin(pi k / 10): Bone1 translated by (0, 0, 0.5 wave) and turned 10 wave degrees about z, Bone2 and
// Bone3 translated by (2, 0, 0) and turned 40 wave degrees.
constexpr int kRings = 13;
constexpr int kSides = 12;
constexpr int kKeys = 11;

struct REF_INFLUENCE
{
    int joint;
    double weight;
};

// The influences of the ring at bind-shape x, as the document lists them.
std::vector<REF_INFLUENCE> RingInfluences(double x)
{
    if (x == 2.0)
        return {{0, 0.5}, {1, 0.5}};
    if (x == 2.5)
        return {{0, 0.25}, {1, 0.75}};
    if (x == 3.0)
        return {{2, 0.0}, {0, 0.1}, {1, 0.5}, {0, 0.0}, {2, 0.15}, {1, 0.25}};
    if (x == 3.5)
        return {{1, 0.8}, {2, 0.1}, {0, 0.1}};
    if (x == 4.0)
        return {{1, 0.5}, {2, 0.5}};
    if (x == 4.5)
        return {{1, 0.25}, {2, 0.75}};
    return {{x < 2.0 ? 0 : 2, 1.0}};
}

// Row-major 4 x 4 in double precision, written out here rather than taken from the engine's math.
struct M4
{
    double r[4][4];
};

M4 Ident()
{
    M4 m = {};
    for (int i = 0; i < 4; ++i)
    {
        m.r[i][i] = 1.0;
    }
    return m;
}

M4 Mul(const M4& a, const M4& b)
{
    M4 m = {};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                m.r[i][j] += a.r[i][k] * b.r[k][j];
    return m;
}

M4 Trans(double x, double y, double z)
{
    M4 m = Ident();
    m.r[0][3] = x;
    m.r[1][3] = y;
    m.r[2][3] = z;
    return m;
}

// A turn about z by degrees; counter-clockwise for the matrix channels (COLLADA's sense, which those matrices
// hold), clockwise for rotationZ.ANGLE channels, which the engine applies with its own Rotate.
M4 TurnZ(double degrees, bool clockwise)
{
    const double a = degrees * 3.14159265358979323846 / 180.0;
    const double s = clockwise ? -std::sin(a) : std::sin(a);
    M4 m = Ident();
    m.r[0][0] = std::cos(a);
    m.r[0][1] = -s;
    m.r[1][0] = s;
    m.r[1][1] = std::cos(a);
    return m;
}

// Skinned position of every vertex for key k: the four strongest influences (first of equal weights wins),
// each W_j * IB_j * BS * p.
std::vector<std::array<double, 3>> ReferencePositions(int key, bool clockwise)
{
    const double wave = std::sin(3.14159265358979323846 * key / (kKeys - 1));
    M4 world[3];
    world[0] = Mul(Trans(0, 0, 0.5 * wave), TurnZ(10 * wave, clockwise));
    world[1] = Mul(world[0], Mul(Trans(2, 0, 0), TurnZ(40 * wave, clockwise)));
    world[2] = Mul(world[1], Mul(Trans(2, 0, 0), TurnZ(40 * wave, clockwise)));
    std::vector<std::array<double, 3>> positions;
    for (int i = 0; i < kRings; ++i)
    {
        const double x = 6.0 * i / (kRings - 1);
        std::vector<REF_INFLUENCE> influences = RingInfluences(x);
        std::vector<bool> used(influences.size(), false);
        for (int k = 0; k <= kSides; ++k)
        {
            const double phi = 2 * 3.14159265358979323846 * k / kSides;
            // Bind-shape space: the document's x - 3 moved back by T(3, 0, 0).
            const double p[4] = {x, 0.5 * std::cos(phi), 0.5 * std::sin(phi), 1.0};
            std::fill(used.begin(), used.end(), false);
            std::array<double, 3> sum = {0, 0, 0};
            for (int slot = 0; slot < 4 && slot < int(influences.size()); ++slot)
            {
                int best = -1;
                for (size_t n = 0; n < influences.size(); ++n)
                {
                    if (!used[n] && (best < 0 || influences[n].weight > influences[size_t(best)].weight))
                    {
                        best = int(n);
                    }
                }
                used[size_t(best)] = true;
                const REF_INFLUENCE& in = influences[size_t(best)];
                const M4 m = Mul(world[in.joint], Trans(-2.0 * in.joint, 0, 0));
                for (int row = 0; row < 3; ++row)
                {
                    double v = 0;
                    for (int c = 0; c < 4; ++c)
                    {
                        v += m.r[row][c] * p[c];
                    }
                    sum[size_t(row)] += in.weight * v;
                }
            }
            positions.push_back(sum);
        }
    }
    return positions;
}

// The skinned model of an asset loaded below a fresh root of scene, as the demo loads its models.
MODEL3D* LoadAsset(SCENE* scene, const char* path)
{
    MODEL3D* root = scene->AddModel(&scene->models);
    EXPECT_TRUE(LoadModelFileFrom(root, path));
    MODEL3D* tube = root->firstChild;
    EXPECT_NE(tube, nullptr);
    return tube;
}
} // namespace

// Both variants of the asset, ticked to the bind pose (key 0) and to the strongest bend (key 5): the CPU-skinned
// vertices match the reference. The matrix variant holds counter-clockwise matrices, the other one angles the
// engine turns clockwise, so the two bend to opposite sides.
TEST(SkinnedAsset, TickedTubeFollowsTheBendComputedFromTheDocument)
{
    EnsureGlWindow();
    if (!g_ModelMatrixStack)
    {
        g_ModelMatrixStack = new MATRIXSTACK(64);
    }
    const struct
    {
        const char* path;
        bool clockwise;
    } variants[] = {{"tests/data/skinned_bend.dae", true}, {"tests/data/skinned_bend_matrix.dae", false}};
    for (const auto& variant : variants)
    {
        SCENE scene;
        MODEL3D* tube = LoadAsset(&scene, variant.path);
        ASSERT_NE(tube, nullptr);
        ASSERT_NE(tube->armature, nullptr);
        ASSERT_NE(tube->animation, nullptr);
        ASSERT_NE(tube->mesh, nullptr);
        EXPECT_EQ(tube->armature->jointCount, 3);
        EXPECT_EQ(tube->animation->frameCount, kKeys);
        ASSERT_EQ(tube->mesh->vertices.count, kRings * (kSides + 1));
        // The six-influence ring keeps its four strongest: 0.5, 0.25 on Bone2, 0.15 on Bone3, 0.1 on Bone1.
        const VERTEX& six = tube->mesh->bindPoseVertices.Vertices()[6 * (kSides + 1)];
        const float joints[4] = {1, 1, 2, 0};
        const float weights[4] = {0.5f, 0.25f, 0.15f, 0.1f};
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ(six.jointIndices[k], joints[k]) << variant.path;
            EXPECT_FLOAT_EQ(six.jointWeights[k], weights[k]) << variant.path;
        }

        // After tick n the phase is n / 240 and the frame is trunc(10 n / 240): tick 1 shows key 0, tick 132
        // key 5 (5.5 truncated).
        const struct
        {
            int tick;
            int key;
        } checks[] = {{1, 0}, {132, 5}};
        int ticks = 0;
        for (const auto& check : checks)
        {
            while (ticks < check.tick)
            {
                scene.Tick();
                ++ticks;
            }
            ASSERT_EQ(tube->posedFrame, &tube->animation->frames[check.key]) << variant.path;
            const std::vector<std::array<double, 3>> expected = ReferencePositions(check.key, variant.clockwise);
            const VERTEX* skinned = tube->mesh->vertices.Vertices();
            for (size_t v = 0; v < expected.size(); ++v)
            {
                for (int c = 0; c < 3; ++c)
                {
                    ASSERT_NEAR(skinned[v].position[c], expected[v][size_t(c)], 2e-5)
                        << variant.path << " key " << check.key << " vertex " << v << " component " << c;
                }
                EXPECT_NEAR(skinned[v].position[3], 1.0, 1e-6);
            }
        }
    }
}

namespace
{
// Ticks the scene up to tick (counted by *ticks), the last tick inside a frame as the main loop runs it.
FRAME RenderAtTick(SCENE* scene, int tick, int* ticks)
{
    while (*ticks < tick - 1)
    {
        scene->Tick();
        ++*ticks;
    }
    ++*ticks;
    return TickRenderAndReadBack(scene);
}

// Window pixel (y up) of a world point through the scene's camera.
PIXEL Project(const SCENE& scene, const std::array<double, 3>& world)
{
    return ProjectToWindow(scene.activeCamera, {float(world[0]), float(world[1]), float(world[2])});
}

class SkinnedSceneTest : public ::testing::Test
{
protected:
    SCENE scene;
    MODEL3D* tube = nullptr;
    // Where the loaded tube's root model stands: the tube's bind pose spans x = -3..3 of the world.
    const std::array<double, 3> rootPosition = {-3.0, 0.0, -1.5};

    void SetUp() override
    {
        EnsureRenderEngine();
        scene.ambient = {0.5f, 0.5f, 0.5f, 0.0f};
        PlaceCamera(scene.AddCamera(), 9.0f, 4.0f);
        AddPointLight(&scene, 0.0f, 6.0f, 2.0f, 1.0f, 1.0f, 1.0f);
        tube = LoadAsset(&scene, "tests/data/skinned_bend.dae");
        scene.models.first->position = {float(rootPosition[0]), float(rootPosition[1]), float(rootPosition[2])};
        g_Scene = &scene;
    }
    void TearDown() override
    {
        g_Scene = nullptr;
        g_LitScene = nullptr;
        g_ActiveCamera = g_DefaultCamera;
    }

    // World position of a model-space point of the tube: the top-level controller node is turned by 90
    // degrees about +x, (x, y, z) -> (x, z, -y), then placed at the root's position.
    std::array<double, 3> World(const std::array<double, 3>& p) const
    {
        return {p[0] + rootPosition[0], p[2] + rootPosition[1], -p[1] + rootPosition[2]};
    }

    // Window pixel of the top of ring i (the vertex at a quarter turn, on the side facing the camera) at key.
    PIXEL RingTop(int ring, int key) const
    {
        return Project(scene, World(ReferencePositions(key, true)[size_t(ring * (kSides + 1) + 3)]));
    }
};
} // namespace

// The tube drawn at tick 1 (bind pose) and tick 132 (strongest bend): near its root it covers the same
// pixels, near its tip it has left the pixels it covered and covers others, as the reference bend says.
TEST_F(SkinnedSceneTest, RenderedTubeMovesOnScreenWhereItBends)
{
    int ticks = 0;
    const FRAME straight = RenderAtTick(&scene, 1, &ticks);
    const FRAME bent = RenderAtTick(&scene, 132, &ticks);
    ASSERT_EQ(tube->posedFrame, &tube->animation->frames[5]);
    SaveArtifact(straight, "skinned_bend_tick1.png");
    SaveArtifact(bent, "skinned_bend_tick132.png");
    const float background[3] = {g_Window->clearColor[0] * 255, g_Window->clearColor[1] * 255,
                                 g_Window->clearColor[2] * 255};
    EXPECT_LT(straight.DistanceTo(5, 5, background), 3.0f) << "corner shows the clear colour";

    const PIXEL root[2] = {RingTop(1, 0), RingTop(1, 5)};
    for (const PIXEL& p : root)
    {
        ASSERT_TRUE(p.x > 0 && p.x < straight.width && p.y > 0 && p.y < straight.height);
        EXPECT_GT(straight.DistanceTo(p.x, p.y, background), 30.0f) << "root ring drawn in the bind pose";
        EXPECT_GT(bent.DistanceTo(p.x, p.y, background), 30.0f) << "root ring drawn in the bent pose";
    }
    for (int ring : {10, 12})
    {
        const PIXEL before = RingTop(ring, 0);
        const PIXEL after = RingTop(ring, 5);
        ASSERT_TRUE(after.x > 0 && after.x < bent.width && after.y > 0 && after.y < bent.height);
        EXPECT_GT(std::abs(after.x - before.x) + std::abs(after.y - before.y), 40) << "ring " << ring;
        EXPECT_GT(straight.DistanceTo(before.x, before.y, background), 30.0f) << "ring " << ring;
        EXPECT_LT(bent.DistanceTo(before.x, before.y, background), 3.0f) << "ring " << ring << " left its place";
        EXPECT_GT(bent.DistanceTo(after.x, after.y, background), 30.0f) << "ring " << ring << " drawn bent";
        EXPECT_LT(straight.DistanceTo(after.x, after.y, background), 3.0f) << "ring " << ring;
    }
}

// The shader path: with cpuSkinning off the mesh keeps its bind pose on the CPU and the skinned program bends
// it from the uniforms UploadArmature sends and the joint attributes; the tube appears in its flat colour
// where the reference bend puts it.
TEST_F(SkinnedSceneTest, ShaderPathBendsTheTubeOnTheGpu)
{
    g_SkinnedProgram = BuildSkinnedProgram();
    tube->cpuSkinning = false;
    int ticks = 0;
    const FRAME bent = RenderAtTick(&scene, 132, &ticks);
    g_SkinnedProgram = nullptr;
    SaveArtifact(bent, "skinned_bend_shader_path.png");

    ASSERT_EQ(tube->posedFrame, &tube->animation->frames[5]);
    const VERTEXBUFFER& drawn = tube->mesh->vertices;
    EXPECT_EQ(std::memcmp(drawn.data, tube->mesh->bindPoseVertices.data, size_t(drawn.count) * sizeof(VERTEX)), 0)
        << "the CPU leaves the vertices in the bind pose";
    const float flat[3] = {255.0f, 127.5f, 63.75f};
    const float background[3] = {g_Window->clearColor[0] * 255, g_Window->clearColor[1] * 255,
                                 g_Window->clearColor[2] * 255};
    for (int ring : {1, 6, 10, 12})
    {
        const PIXEL after = RingTop(ring, 5);
        EXPECT_LT(bent.DistanceTo(after.x, after.y, flat), 6.0f) << "ring " << ring;
    }
    for (int ring : {10, 12})
    {
        const PIXEL before = RingTop(ring, 0);
        EXPECT_LT(bent.DistanceTo(before.x, before.y, background), 3.0f) << "ring " << ring;
    }
}
