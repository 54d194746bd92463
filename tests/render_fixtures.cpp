// Rendering test fixtures built in code.
#include "tests/render_fixtures.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "app/engine.h"
#include "platform/platform.h"
#include "platform/render_state.h"
#include "platform/window.h"
#include "render/render_pass.h"
#include "render/screenshot.h"
#include "render/shader_program.h"
#include "scene/camera.h"
#include "scene/light.h"
#include "tests/gl_test_support.h"

// Builds small meshes, models, lights and cameras in code, renders a frame through the engine and
// reads its pixels back for tests to check. The engine has to be up before the rest is used, and a
// non-null g_DefaultProgram is the sign that InitEngine has already run, so repeated calls are
// cheap. Meshes are filled face by face in memory and uploaded once complete. Frame rows and
// projected pixels both count y upwards, so a point from ProjectToWindow can go straight into
// FRAME::At or FRAME::DistanceTo.
void EnsureRenderEngine()
{
    EnsureGlWindow();
    if (!g_DefaultProgram)
    {
        InitEngine();
    }
}

// Plain pointers with external linkage and no destructor: the table stays in place until the process has
// exited, so the programs stay reachable like the engine's.
SHADER_PROGRAM* g_TestPrograms[64];
int g_TestProgramCount = 0;

SHADER_PROGRAM* BuildTestProgram(const char* vertexPath, const char* fragmentPath)
{
    SHADER_PROGRAM* program = BuildProgram(vertexPath, fragmentPath);
    // With the table full, the program is still built and returned but no longer recorded.
    if (g_TestProgramCount < 64)
    {
        g_TestPrograms[g_TestProgramCount++] = program;
    }
    return program;
}

namespace
{
struct FACE
{
    float normal[3];
    float u[3]; // first edge direction
    float v[3]; // second edge direction; u x v = normal, so the corners below run counter-clockwise
};

// Only sizes the buffers and links the single part; the caller has to fill every vertex and index
// before Upload.
MESH* NewMesh(int vertexCount, int indexCount)
{
    MESH* mesh = new MESH;
    SUBMESH* part = new SUBMESH;
    part->material = new MATERIAL;
    mesh->vertices.Resize(vertexCount, 0);
    part->indices.Resize(indexCount);
    AppendToList(&mesh->parts, part);
    return mesh;
}

// Face n owns vertices 4n to 4n+3 and indices 6n to 6n+5, so the mesh must already be sized for
// it.
void AddFace(MESH* mesh, int face, const FACE& f, const float half[3])
{
    VERTEX* v = mesh->vertices.Vertices() + face * 4;
    uint16_t* idx = mesh->parts.first->indices.Indices() + face * 6;
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int c = 0; c < 4; ++c)
    {
        VERTEX& out = v[c];
        // Clears the fields that the lines below leave unset.
        out = VERTEX{};
        for (int k = 0; k < 3; ++k)
        {
            // For the +x face of a box with half-extents (1, 2, 3), corner (-1, -1) gives (1, 0,
            // 0) - (0, 0, -1) - (0, 1, 0) = (1, -1, 1), scaled to (1, -2, 3).
            out.position[k] = (f.normal[k] + corners[c][0] * f.u[k] + corners[c][1] * f.v[k]) * half[k];
            out.normal[k] = f.normal[k];
        }
        out.position[3] = 1.0f;
        out.texCoord0[0] = out.texCoord1[0] = corners[c][0] * 0.5f + 0.5f;
        out.texCoord0[1] = out.texCoord1[1] = corners[c][1] * 0.5f + 0.5f;
    }
    const uint16_t base = uint16_t(face * 4);
    // Two triangles sharing the diagonal from corner 0 to corner 2. Face 2 has base 8 and gets 8,
    // 9, 10, 8, 10, 11.
    const uint16_t order[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i)
    {
        idx[i] = uint16_t(base + order[i]);
    }
}

void Upload(MESH* mesh)
{
    mesh->vertices.Upload(mesh->vertices.count);
    mesh->parts.first->indices.Upload(mesh->parts.first->indices.count);
}
} // namespace

MESH* NewBoxMesh(float halfX, float halfY, float halfZ)
{
    // In each row the cross product of the two edge directions gives the normal; breaking that in
    // a new row would turn its face inside out.
    static const FACE faces[6] = {
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
    };
    const float half[3] = {halfX, halfY, halfZ};
    // Six faces of 4 vertices and 6 indices. Corners are not shared between faces because each
    // face needs its own normal.
    MESH* mesh = NewMesh(24, 36);
    for (int f = 0; f < 6; ++f)
    {
        AddFace(mesh, f, faces[f], half);
    }
    Upload(mesh);
    return mesh;
}

MESH* NewQuadMesh(float half)
{
    // The zero normal keeps the corners at z = 0; with (0, 0, 1) AddFace would push the square out
    // to z = half.
    const FACE face = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const float halfExtents[3] = {half, half, half};
    MESH* mesh = NewMesh(4, 6);
    AddFace(mesh, 0, face, halfExtents);
    for (int c = 0; c < 4; ++c)
    {
        // AddFace copied the zero normal into the vertices, so the real one is set here, before
        // the upload.
        mesh->vertices.Vertices()[c].normal[2] = 1.0f;
    }
    Upload(mesh);
    return mesh;
}

MODEL3D* AddTestModel(SCENE* scene, MODEL3D* parent, float x, float y, float z, MESH* mesh)
{
    MODEL3D* model;
    if (parent)
    {
        // A child is linked through its parent only; adding it to scene->models as well would make
        // it a top-level model too.
        model = new MODEL3D(scene);
        parent->AddChild(model);
    }
    else
    {
        model = scene->AddModel(&scene->models);
    }
    model->position = {x, y, z};
    model->mesh = mesh;
    return model;
}

LIGHT* AddPointLight(SCENE* scene, float x, float y, float z, float r, float g, float b)
{
    LIGHT* light = scene->AddLight();
    light->type = LIGHT_TYPE_POINT;
    light->color = {r, g, b, 1.0f};
    light->position = {x, y, z};
    // Elements 12 to 14 are the matrix translation. They repeat the position so that both agree
    // without waiting for a tick.
    light->matrix[12] = x;
    light->matrix[13] = y;
    light->matrix[14] = z;
    return light;
}

void PlaceCamera(CAMERA3D* camera, float eyeY, float eyeZ)
{
    camera->position = {0.0f, eyeY, -eyeZ};
    // The pitch in degrees that aims at the origin: an eye at y = 5, z = 5 gives 45, and an eye at
    // y = 0 gives 0.
    camera->rotation = {float(std::atan2(eyeY, eyeZ) * 180.0 / M_PI), 0.0f, 0.0f};
    // The matrix holds the true world position, with z not negated as it is in `position`. The
    // render queue measures its sorting distances from this translation.
    camera->matrix[12] = 0.0f;
    camera->matrix[13] = eyeY;
    camera->matrix[14] = eyeZ;
    camera->UpdateView();
}

float Difference(const RGB& a, const RGB& b)
{
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

RGB Colour255(float r, float g, float b)
{
    return {r * 255.0f, g * 255.0f, b * 255.0f};
}

RGB Background()
{
    return Colour255(g_Window->clearColor[0], g_Window->clearColor[1], g_Window->clearColor[2]);
}

PIXEL ProjectToWindow(const CAMERA3D* camera, const VECTOR3& world)
{
    MATRIX4 pv;
    // Uses whatever is on top of the camera's two stacks at the time of the call, so the camera
    // has to be set up first.
    Multiply(&pv, camera->projectionStack->top, camera->viewStack->top);
    const VECTOR4 point = {world.x, world.y, world.z, 1.0f};
    VECTOR4 clip;
    TransformVector4(&clip, &pv, &point);
    // Dividing by w gives -1..1 across the viewport, which is then scaled to pixels: 0.5 in a
    // viewport 800 wide becomes 0.75 * 800 = 600.
    return {int((clip.x / clip.w * 0.5f + 0.5f) * float(camera->viewportWidth)),
            int((clip.y / clip.w * 0.5f + 0.5f) * float(camera->viewportHeight))};
}

// Nothing is clamped, so the whole square must lie inside the frame: with radius 2, x runs from 2
// to width - 3.
RGB FRAME::At(int x, int y, int radius) const
{
    RGB sum = {0, 0, 0};
    int n = 0;
    for (int dy = -radius; dy <= radius; ++dy)
    {
        for (int dx = -radius; dx <= radius; ++dx)
        {
            // Rows are tightly packed, 3 bytes a pixel: in a frame 100 wide, pixel (3, 2) starts
            // at byte (200 + 3) * 3 = 609.
            const unsigned char* p = &pixels[(size_t(y + dy) * size_t(width) + size_t(x + dx)) * 3];
            sum.r += p[0];
            sum.g += p[1];
            sum.b += p[2];
            ++n;
        }
    }
    return {sum.r / float(n), sum.g / float(n), sum.b / float(n)};
}

float FRAME::DistanceTo(int x, int y, const float colour[3]) const
{
    const unsigned char* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 3];
    return std::fabs(p[0] - colour[0]) + std::fabs(p[1] - colour[1]) + std::fabs(p[2] - colour[2]);
}

FRAME TickRenderAndReadBack(SCENE* scene)
{
    // Starts with no current program, whatever an earlier frame or test left there.
    g_CurrentProgram = nullptr;
    ClearFrame(g_Window->clearColor[0], g_Window->clearColor[1], g_Window->clearColor[2]);
    SetDefault3DState();
    scene->Tick();
    // RenderFrame takes no scene argument and draws g_Scene, which must be this scene by now.
    RenderFrame();
    FRAME frame;
    frame.width = g_Window->width;
    frame.height = g_Window->height;
    // Read before any buffer swap, while the back buffer still holds this frame.
    frame.pixels = ReadFramePixels();
    return frame;
}

std::string WriteTestShader(const std::string& name, const std::string& text)
{
    // Below the process, a directory per test: the engine's file cache keeps a file's first contents by path, so
    // two tests of one process (a run of the whole binary) writing the same name must not share the path.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path dir = std::filesystem::path(TARN_BINARY_DIR) / "test-tmp" / "shaders" /
                                      std::to_string(static_cast<long>(getpid())) /
                                      (std::string(test->test_suite_name()) + "." + test->name());
    std::filesystem::create_directories(dir);
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(dir / name, std::ios::binary) << text;
    return (dir / name).string();
}

void SaveArtifact(const FRAME& frame, const std::string& name)
{
    const std::string directory = std::string(TARN_BINARY_DIR) + "/test-artifacts";
    std::filesystem::create_directories(directory);
    // A failed write marks the test as failed but lets it carry on.
    EXPECT_TRUE(WriteRgbPng((directory + "/" + name).c_str(), frame.width, frame.height, frame.pixels.data())) << name;
}
