// The engine's own reading of a mesh: sources recognised by their id, one entry per vertex in the order of the
// position source, and counted `triangles` of one index per corner.
#pragma once

#include "import/element.h"

struct MESH;
struct SUBMESH;

// What the reading by id filled in a mesh.
struct FILLED_BY_ID
{
    bool positions = false;
    bool positionsTruncated = false; // the position source held more than kMaxMeshVertices entries
    bool normals = false;
    bool texCoords = false;
};

// Reads one child of a `mesh` when its id marks it as the position, normal or texture-coordinate source (see
// ReadMeshSource in geometry.h) and notes in filled what it filled.
void ReadSourceById(ELEMENT child, MESH* mesh, FILLED_BY_ID* filled);
// ReadTriangles (geometry.h), returning how many of the counted triangles it did not keep.
long long ReadTrianglesCountingLosses(SUBMESH* submesh, ELEMENT triangles, int vertexCount);
