// Geometry import: the `mesh` of a COLLADA geometry becomes a MESH with one vertex array shared by the whole
// mesh and one SUBMESH (16-bit indices and a material) per primitive element the import reads. A mesh whose
// primitives list one index per corner is read as the engine always has: sources recognised by their id, every
// attribute source one entry per vertex in the order of the position source. A mesh where some primitive gives
// its inputs several offsets is de-indexed: each distinct combination of indices becomes one vertex, its fields
// read through the inputs' sources and accessors. The extended import (g_ImportOptions.extended) also reads
// polylist, polygons, trifans and tristrips as triangles and takes sources by their input semantic whatever
// their ids.
#pragma once

#include "import/element.h"

struct MESH;
struct SUBMESH;

// Reads the geometry's `mesh` into mesh (whose `skinned` flag the caller has set; it selects the GL usage of the
// vertex buffer): the vertices, then one submesh per primitive element read, in document order, each bound to
// its material through instance (the instance_geometry or instance_controller carrying the `bind_material`). A
// mesh without a normal source gets smooth normals (area-weighted over the triangles sharing a position).
// Triangles that would take the mesh past 65,536 vertices are dropped and counted in g_ImportReport; primitive
// elements not read are reported there too. A de-indexed mesh records in vertexPositions the position entry each
// vertex was made from (skin weights and morph targets are listed per position). A geometry without `mesh` (or a null
// one) leaves mesh empty.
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
// True when the geometry makes a mesh: its first `triangles` (breadth-first) counts triangles, or, in the
// extended import, it has no `triangles` and the first polylist, polygons, trifans or tristrips of its mesh
// counts something. A geometry that does not is reported once per load with the reason. Null: false, unreported.
// The walk asks it once per geometry and load (walk_search.h).
bool CanImportGeometry(ELEMENT geometry);
