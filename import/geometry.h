// Geometry import: the `mesh` of a COLLADA geometry becomes a MESH with one vertex array shared by the whole
// mesh and one SUBMESH (16-bit indices and a material) per `triangles` element. Sources are recognised by their
// id text; every attribute source lists one entry per vertex, in the order of the position source.
#pragma once

#include "import/element.h"

struct MESH;
struct SUBMESH;

// Reads the geometry's `mesh` into mesh (whose `skinned` flag the caller has set; it selects the GL usage of the
// vertex buffer): first every source, then one submesh per `triangles` child, each bound to its material through
// instance (the instance_geometry or instance_controller carrying the `bind_material`). A geometry without
// `mesh` (or a null one) leaves mesh empty.
void ImportMesh(ELEMENT geometry, MESH* mesh, ELEMENT instance);
// Reads one child of a `mesh` element into the vertex records when its id marks it as the position, normal or
// texture-coordinate source. The position source sets the vertex count (its float_array count / 3, bounded by
// the numbers actually present) and clears every vertex; normals and texture coordinates fill the vertices
// that exist then, as far as their numbers go.
void ReadMeshSource(ELEMENT child, MESH* mesh);
// Fills submesh's indices from the `p` list of triangles: at most `count` triangles of three indices, read in
// order. A triangle naming an index at or beyond vertexCount (or beyond 16 bits) is dropped; reading ends at the
// first token that is not a number or at the end of the list, and only complete triangles are kept.
void ReadTriangles(SUBMESH* submesh, ELEMENT triangles, int vertexCount);
