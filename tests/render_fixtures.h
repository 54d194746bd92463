// Geometry and engine set-up shared by the rendering tests: the engine initialised once per test process, and
// boxes and quads built in code with the engine's own vertex and index buffers.
#pragma once

#include <string>
#include <vector>

#include "math/matrix.h"
#include "scene/model.h"
#include "scene/scene.h"

// The window, then InitEngine (GL state, render-state cache, model matrix stack, the engine's programs, the
// default camera), once per process.
void EnsureRenderEngine();

// BuildProgram for tests. Programs are never freed in the engine (its slots keep them for the whole run); the
// ones a test builds are kept in a table of their own for the same reason.
struct SHADER_PROGRAM;
SHADER_PROGRAM* BuildTestProgram(const char* vertexPath, const char* fragmentPath);
extern SHADER_PROGRAM* g_TestPrograms[64];
extern int g_TestProgramCount;
// Writes a shader source file for a test and returns its path. Each test of each process has a directory of its
// own: ctest runs tests side by side, and one of them rewriting a file another is compiling would break both;
// within one process the file cache would hand a later test the first test's file of the same name.
std::string WriteTestShader(const std::string& name, const std::string& text);

// A mesh of one part: an axis-aligned box centred at the origin with the given half-extents, outward normals
// and counter-clockwise front faces, with a default MATERIAL.
MESH* NewBoxMesh(float halfX, float halfY, float halfZ);
// A one-part mesh of one square of side 2 * half in the plane z = 0, facing +z, with a default MATERIAL.
MESH* NewQuadMesh(float half);
// A model of the scene (top-level when parent is null, else appended to parent's children) at position with
// the given mesh (may be null).
MODEL3D* AddTestModel(SCENE* scene, MODEL3D* parent, float x, float y, float z, MESH* mesh);
// A point light of the scene at (x, y, z).
LIGHT* AddPointLight(SCENE* scene, float x, float y, float z, float r, float g, float b);
// Places a camera at the world point eye looking at the origin from the front (+z side), as the engine's view
// convention expects: pitch about X only, the z of `position` entering the view unnegated.
void PlaceCamera(CAMERA3D* camera, float eyeY, float eyeZ);

// A colour read from a frame, 0..255 per channel.
struct RGB
{
    float r, g, b;
};

// A window pixel, y up.
struct PIXEL
{
    int x, y;
};

// Sum over r, g, b of the absolute differences, 0..765.
float Difference(const RGB& a, const RGB& b);
// A colour given 0..1 per channel, as 0..255.
RGB Colour255(float r, float g, float b);
// The window's clear colour, 0..255: what a frame shows where nothing is drawn.
RGB Background();
// Where the camera puts a world point, in window pixels (y up).
PIXEL ProjectToWindow(const CAMERA3D* camera, const VECTOR3& world);

// One frame read back from the window's back buffer.
struct FRAME
{
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels; // RGB rows, bottom row first (GL order)

    // Mean colour of the (2 * radius + 1)^2 pixels around (x, y).
    RGB At(int x, int y, int radius = 2) const;
    // Sum over r, g, b of the absolute difference between the pixel at (x, y) and colour (0..255 each).
    float DistanceTo(int x, int y, const float colour[3]) const;
};

// One frame as the main loop runs it: clear, default 3D state, one scene tick, the frame pass; then read back.
FRAME TickRenderAndReadBack(SCENE* scene);
// Writes the frame as test-artifacts/<name> in the build directory, for a person to look at.
void SaveArtifact(const FRAME& frame, const std::string& name);
