// Primitive corners: the kinds of primitive element a mesh holds, and the corners of one element (the index
// numbers of `p`, `vcount` and `ph`) with the triangles made of them: triangles as listed, fans and strips
// unrolled, polygons cut once their corners' positions are known.
#pragma once

#include <array>
#include <utility>
#include <vector>

#include "import/element.h"
#include "import/polygon_triangulation.h"

// The primitive elements of a mesh.
enum PRIMITIVE_KIND
{
    kNotPrimitive,
    kTriangles,
    kPolylist,
    kPolygons,
    kTrifans,
    kTristrips,
    kLines,
    kLinestrips,
};

PRIMITIVE_KIND PrimitiveKindOf(ELEMENT element);
// The kinds the extended import reads besides triangles.
bool IsExtendedKind(PRIMITIVE_KIND kind);
// Triangles, and in the extended import the extended kinds.
bool IsImportedKind(PRIMITIVE_KIND kind);

struct PRIMITIVE_CORNERS
{
    int tupleSize = 1;
    std::vector<int> numbers;   // tupleSize numbers per corner, in document order
    std::vector<int> triangles; // three corner numbers per triangle, in the document's winding
    // Polygons still to be cut into triangles: first corner and corner count, in document order.
    std::vector<std::pair<int, int>> polygons;
    int holesLeftOut = 0;
    int fannedForCost = 0; // polygons cut as fans because the mesh's ear-clipping budget ran out

    int CornerCount() const { return static_cast<int>(numbers.size() / static_cast<size_t>(tupleSize)); }
};

// Reads at most `count` (the element's attribute) triangles, polygons, fans or strips of tupleSize numbers per
// corner. Reading ends at the first number that is not an integer; only whole corners, and for triangles and
// polylists only whole primitives, are kept. Fans and strips become triangles at once; the outlines of polylist
// and polygons wait in `polygons` (the holes of a `ph` are counted and left out, its outline filled).
void ReadCorners(ELEMENT primitive, PRIMITIVE_KIND kind, int tupleSize, PRIMITIVE_CORNERS* out);

// Cuts the primitive's polygons into triangles; position(corner) gives a corner's position as std::array<float, 3>.
// The scratch carries the ear-clipping budget of the whole mesh from one primitive to the next.
template <typename POSITION_OF>
void TriangulatePolygons(PRIMITIVE_CORNERS* corners, POSITION_OF position, TRIANGULATION_SCRATCH* scratch)
{
    std::vector<std::array<float, 3>> positions;
    const int fannedBefore = scratch->fannedForCost;
    for (const std::pair<int, int>& polygon : corners->polygons)
    {
        if (polygon.second == 3)
        {
            // Most outlines of a polylist with some larger polygons are still triangles: listed as they are.
            AppendTriangle(&corners->triangles, polygon.first, polygon.first + 1, polygon.first + 2);
            continue;
        }
        positions.resize(static_cast<size_t>(polygon.second));
        for (int j = 0; j < polygon.second; ++j)
        {
            positions[static_cast<size_t>(j)] = position(polygon.first + j);
        }
        TriangulatePolygon(polygon.first, polygon.second, positions, &corners->triangles, scratch);
    }
    corners->fannedForCost += scratch->fannedForCost - fannedBefore;
    corners->polygons.clear();
}
