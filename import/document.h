// Front of the COLLADA scene import: opens a document through the process's one DOM context, checks its up axis
// and required libraries, walks the node tree of its first visual scene creating one MODEL3D per node that
// carries geometry or a skin controller, and finally uploads every imported vertex and index array to GL.
// Everything runs on the main thread at start-up; failures are reported only by the results.
#pragma once

#include "import/element.h"

#include <string>

class MODEL3D;
class SCENE;

// What one load builds at most, whatever its document: past this many models the walk stops, and once the
// distinct meshes hold this many vertices or triangles no further mesh is made (at most one mesh, 65,536
// vertices, past the mark). What is left out is reported; the engine stays ready for the next load.
constexpr int kMaxModelsPerLoad = 131072;
constexpr long long kMaxVerticesPerLoad = 1 << 21;
constexpr long long kMaxTrianglesPerLoad = 1 << 22;

// The demo's scene files.
constexpr const char* kModelFile = "data/teapot.DAE";
constexpr const char* kLightsFile = "data/PruebaLuces.DAE";

// Opens the document at path (re-reading it when it is already open) and fills g_ImportContext. False when the
// path is not a regular file (a directory, a fifo, a device), when the file cannot be read, has no asset/up_axis, is
// X-up, or lacks library_visual_scenes, library_geometries, library_effects or library_materials; the failed check is
// left in g_ImportContext.lastFailure. The extended import (g_ImportOptions.extended) opens X-up documents and needs
// only library_visual_scenes. The up_axis text is compared without the white space around it, case-sensitively; any
// other text keeps the previous axis.
bool OpenDocument(const std::string& path);
// Reads kModelFile into root: its nodes become descendants of root.
bool LoadModelFile(MODEL3D* root);
// The same from the document at path (tools that load any document). A refused document leaves the reason in
// g_ImportContext.lastFailure, kImportNoVisualScene when it opened but has no visual scene.
bool LoadModelFileFrom(MODEL3D* root, const std::string& path);
// Reads kLightsFile into scene: a new model named "Map root" in the scene's model list receives the nodes, then
// the file's lights are added to the scene (and, with the extended import, its cameras).
bool LoadLightsFile(SCENE* scene);
bool LoadLightsFileFrom(SCENE* scene, const std::string& path);

// Creates the models of the qualifying children of element (a visual_scene or a node) below parent: a child
// qualifies when its first instance_geometry (breadth-first) is importable, or, having none, when it has an
// instance_controller. Anything else is skipped with its whole subtree. topLevel is true only for the visual
// scene itself.
void ImportNodeChildren(ELEMENT element, MODEL3D* parent, bool topLevel);
// Fills a freshly created model from its node and recurses into the node's children. JOINT nodes stay empty
// and their subtrees are not visited.
void ImportNode(MODEL3D* model, bool topLevel, ELEMENT node);
// True when the instance's geometry exists and its first `triangles` (breadth-first) has a non-zero count.
bool IsImportableGeometry(ELEMENT instance);
// The mesh of the node's own (first, direct) instance_geometry, if it has one, and the node transform. Every
// instance of one geometry with the same material binding in a load gets the same mesh (MESH::owners).
void ImportGeometryNode(MODEL3D* model, bool topLevel, ELEMENT node);
// Uploads the vertex and index arrays of model and all its descendants (parent first, children in order), a mesh
// that several models hold once; index lists without indices are skipped.
void UploadMeshes(MODEL3D* model);
// Depth-first search below element (element itself excluded) for the element whose id is id; a child's subtree
// is searched before the child itself. Null when none, and for an empty id (an empty reference names nothing).
ELEMENT FindElementById(ELEMENT element, std::string_view id);
