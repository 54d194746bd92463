// Geometry and engine set-up shared by the rendering tests: the engine initialised once per test process, and
// boxes and quads built in code with the engine's own vertex and index buffers.
#pragma once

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
