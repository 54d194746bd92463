// Geometry import (see geometry.h): the assembly of a mesh from what the reading by id, the sources, the
// primitive corners and the vertex table give.
#include "import/geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "import/element.h"
#include "import/import_report.h"
#include "import/materials.h"
#include "import/mesh_sources.h"
#include "import/primitive_corners.h"
#include "import/sources_by_id.h"
#include "import/vertex_table.h"
#include "scene/list.h"
#include "scene/model.h"

namespace
{

// A geometry without an id is named with empty quotes, because an absent attribute reads as empty
// text.
std::string GeometryName(ELEMENT geometry)
{
    return "geometry \"" + std::string(ElementAttribute(geometry, "id")) + "\"";
}

// Gives, for example, polylist of geometry "box", the form the skip reports below use for a
// primitive element.
std::string PrimitiveName(ELEMENT primitive, ELEMENT geometry)
{
    return std::string(ElementName(primitive)) + " of " + GeometryName(geometry);
}

// Adds each triangle's area-weighted normal (the cross product of two edges) to the sums of its corners' groups,
// then writes the normalised sum into every vertex that asks for one. Only positions are read and only normals
// written, so the vertices are changed in place.
void SmoothNormals(VERTEX* vertices, size_t vertexCount, const std::vector<std::vector<uint16_t>>& indexLists,
                   const std::vector<float*>& sumOfVertex, const std::vector<bool>& wantsNormal)
{
    for (const std::vector<uint16_t>& indices : indexLists)
    {
        // Writing the bound as t + 2 < size, not t < size - 2, keeps an empty list from wrapping
        // the unsigned size, and leaves an incomplete last triangle unread.
        for (size_t t = 0; t + 2 < indices.size(); t += 3)
        {
            // Indices are not checked here: each one must be below vertexCount, in the vertex
            // array as well as in sumOfVertex.
            const float* a = vertices[indices[t]].position;
            const float* b = vertices[indices[t + 1]].position;
            const float* c = vertices[indices[t + 2]].position;
            const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            // The length of n is twice the triangle's area, so large triangles weigh more in the
            // sum. With a = (0,0,0), b = (1,0,0) and c = (0,1,0) the edges are (1,0,0) and
            // (0,1,0), and n is (0,0,1). A triangle without area adds zero.
            const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                e1[0] * e2[1] - e1[1] * e2[0]};
            for (size_t k = 0; k < 3; ++k)
            {
                // Several vertices may point to the same sum. That is how vertices split by a
                // texture seam still end up with one common normal.
                float* sum = sumOfVertex[indices[t + k]];
                sum[0] += n[0];
                sum[1] += n[1];
                sum[2] += n[2];
            }
        }
    }
    for (size_t i = 0; i < vertexCount; ++i)
    {
        // A vertex with its own normal has still contributed its triangles to the shared sum; only
        // the writing is skipped for it.
        if (!wantsNormal[i])
        {
            continue;
        }
        const float* sum = sumOfVertex[i];
        const float length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
        // The sum is zero for a vertex no triangle uses, or when its triangles cancel out. Such a
        // vertex keeps the normal it had, where dividing would give NaN.
        if (length > 0.0f)
        {
            vertices[i].normal[0] = sum[0] / length;
            vertices[i].normal[1] = sum[1] / length;
            vertices[i].normal[2] = sum[2] / length;
        }
    }
}

// Fills the submesh's indices (a resize even when none are kept, as for a counted triangles element).
void StoreIndices(SUBMESH* submesh, const std::vector<uint16_t>& indices)
{
    const int count = static_cast<int>(indices.size());
    // The resize comes first in the condition so that it also happens for an empty list; the copy
    // needs both a successful resize and something to copy.
    if (submesh->indices.Resize(count) && count > 0)
    {
        std::memcpy(submesh->indices.Indices(), indices.data(), indices.size() * sizeof(uint16_t));
    }
}

// The three lists run in parallel: entry i of corners and of indices belongs to primitive i, so
// callers must size them to the number of primitives.
void ReportLeftOut(ELEMENT geometry, const std::vector<ELEMENT>& primitives,
                   const std::vector<PRIMITIVE_CORNERS>& corners, const std::vector<std::vector<uint16_t>>& indices)
{
    for (size_t i = 0; i < primitives.size(); ++i)
    {
        if (corners[i].holesLeftOut > 0)
        {
            ReportSkipped(std::to_string(corners[i].holesLeftOut) + " holes of " +
                              PrimitiveName(primitives[i], geometry),
                          "holes are not cut out: their outlines are filled");
        }
        if (corners[i].fannedForCost > 0)
        {
            ReportSkipped(std::to_string(corners[i].fannedForCost) + " polygons of " +
                              PrimitiveName(primitives[i], geometry),
                          "cut as fans: ear clipping spent the mesh's budget");
        }
        if (indices[i].empty())
        {
            ReportSkipped(PrimitiveName(primitives[i], geometry), "no triangles to draw");
        }
    }
}

// Why the default import makes no mesh of a geometry (empty when it makes one): its first `triangles`
// (breadth-first) decides, counted or not.
std::string DefaultGeometryProblem(ELEMENT geometry)
{
    // The search covers all descendants of the geometry, and only the first match counts. If the
    // first triangles element has count 0 and a second has count 12, the geometry is still
    // refused.
    ELEMENT triangles = DescendantElement(geometry, "triangles");
    if (triangles)
    {
        // An absent or unreadable count reads as 0 and is refused just like a written 0.
        return ReadIntAttribute(triangles, "count") != 0 ? std::string()
                                                         : "its first triangles element counts no triangles";
    }
    ELEMENT meshElement = ChildElement(geometry, "mesh");
    if (!meshElement)
    {
        return "no mesh";
    }
    // The geometry is already refused at this point; the loop only looks for a more helpful
    // reason, naming the first element that the extended import would read.
    for (ELEMENT child = FirstChildElement(meshElement); child; child = NextSiblingElement(child))
    {
        if (IsExtendedKind(PrimitiveKindOf(child)))
        {
            return std::string(ElementName(child)) + " only: read by the extended import";
        }
    }
    return "no triangles, polylist, polygons, trifans or tristrips";
}

// Why the extended import makes no mesh of a geometry (empty when it makes one): it does when any primitive
// element of its mesh that it reads counts something, since exporters write empty groups for unused materials.
std::string ExtendedGeometryProblem(ELEMENT geometry)
{
    ELEMENT meshElement = ChildElement(geometry, "mesh");
    if (!meshElement)
    {
        return "no mesh";
    }
    bool anyPrimitive = false;
    // Unlike the default rule, one empty group does not decide: with triangles of count 0 followed
    // by a polylist of count 4, the loop goes on to the polylist and accepts the geometry.
    for (ELEMENT child = FirstChildElement(meshElement); child; child = NextSiblingElement(child))
    {
        if (IsImportedKind(PrimitiveKindOf(child)))
        {
            anyPrimitive = true;
            if (ReadIntAttribute(child, "count") != 0)
            {
                return std::string();
            }
        }
    }
    // anyPrimitive separates a mesh whose groups are all empty from one that has no readable
    // primitive at all.
    return anyPrimitive ? "none of its triangles, polylist, polygons, trifans or tristrips counts anything"
                        : "no triangles, polylist, polygons, trifans or tristrips";
}

// The extended import makes no submesh for a primitive element that counts nothing (an empty material group),
// and reports it; the default import keeps an empty submesh, as it always has.
bool LeavesOutEmptyGroup(ELEMENT primitive)
{
    // A primitive without a count attribute is left out too, since the absent attribute reads as
    // 0.
    return g_ImportOptions.extended && ReadIntAttribute(primitive, "count") == 0;
}

// ---------------------------------------------------------------------------------------------------------------
// The two ways a mesh is built.

// Every imported primitive lists one index per corner: vertex i is entry i of every source. The engine's own
// reading by id, then (extended import only) the fields it left empty from the sources the inputs name.
void ImportDirect(ELEMENT geometry, const std::vector<ELEMENT>& children, const std::vector<ELEMENT>& primitives,
                  MESH* mesh, ELEMENT instance)
{
    // Records which fields the reading by id has supplied, so that the fallback below fills only
    // the gaps and smooth normals are made only when no normals were found.
    FILLED_BY_ID filled;
    for (ELEMENT child : children)
    {
        ReadSourceById(child, mesh, &filled);
    }
    if (g_ImportOptions.extended)
    {
        MESH_SOURCES sources;
        PRIMITIVE_LAYOUT layout;
        for (ELEMENT primitive : primitives)
        {
            const PRIMITIVE_LAYOUT own = ReadLayout(primitive, &sources);
            for (int f = 0; f < kFieldCount; ++f)
            {
                // The first primitive that names a source for a field decides it for the whole
                // mesh; later ones only fill gaps. If the first names positions alone and the
                // second positions and normals, the positions come from the first and the normals
                // from the second.
                if (layout.fields[f].source < 0)
                {
                    layout.fields[f] = own.fields[f];
                }
            }
        }
        if (!filled.positions && layout.fields[kPositionField].source >= 0)
        {
            const SOURCE_VALUES& positions = sources[layout.fields[kPositionField].source];
            // Indices are 16 bits wide, so the vertex array stops at the limit. A source of 70,000
            // positions gives 65,536 vertices, and the flag lets the triangles lost by this be
            // counted further down.
            filled.positionsTruncated = positions.entries > kMaxMeshVertices;
            const int count = static_cast<int>(std::min(positions.entries, kMaxMeshVertices));
            if (mesh->vertices.Resize(count, mesh->skinned) && count > 0)
            {
                VERTEX* vertices = mesh->vertices.Vertices();
                // Zeroing first gives a defined value to the fields that no source fills.
                std::memset(vertices, 0, sizeof(VERTEX) * static_cast<size_t>(count));
                for (int i = 0; i < count; ++i)
                {
                    ReadEntry(positions, i, 3, vertices[i].position);
                    vertices[i].position[3] = 1.0f;
                }
            }
        }
        // The pointer and the count are fetched after the resize above, which may have replaced
        // the storage, and they also serve when the positions came from the reading by id.
        VERTEX* vertices = mesh->vertices.Vertices();
        const int count = mesh->vertices.count;
        if (!filled.normals && layout.fields[kNormalField].source >= 0)
        {
            // Marking the normals as filled keeps the smoothing at the end from overwriting them.
            // Without vertices there is nothing to mark.
            filled.normals = count > 0;
            for (int i = 0; i < count; ++i)
            {
                ReadEntry(sources[layout.fields[kNormalField].source], i, 3, vertices[i].normal);
            }
        }
        if (!filled.texCoords && layout.fields[kTexCoord0Field].source >= 0)
        {
            // Without a second set of texture coordinates, the first set's source is read for
            // both.
            const int second = layout.fields[kTexCoord1Field].source >= 0 ? layout.fields[kTexCoord1Field].source
                                                                          : layout.fields[kTexCoord0Field].source;
            for (int i = 0; i < count; ++i)
            {
                float uv[2] = {0.0f, 0.0f};
                if (ReadEntry(sources[layout.fields[kTexCoord0Field].source], i, 2, uv))
                {
                    vertices[i].texCoord0[0] = uv[0];
                    // The vertical coordinate is flipped: 0.25 in the document becomes 0.75 in the
                    // vertex. It is written only after a successful read, so a vertex without an
                    // entry keeps its old value.
                    vertices[i].texCoord0[1] = 1.0f - uv[1];
                }
                float uv1[2] = {0.0f, 0.0f};
                if (ReadEntry(sources[second], i, 2, uv1))
                {
                    vertices[i].texCoord1[0] = uv1[0];
                    vertices[i].texCoord1[1] = 1.0f - uv1[1];
                }
            }
        }
    }

    // The vertex array has its final size from here on; the index checks below rely on this
    // number.
    const int vertexCount = mesh->vertices.count;
    std::vector<std::vector<uint16_t>> indexLists;
    std::vector<PRIMITIVE_CORNERS> cornerLists(primitives.size());
    TRIANGULATION_SCRATCH triangulation;
    long long lostToTheLimit = 0;
    for (size_t i = 0; i < primitives.size(); ++i)
    {
        ELEMENT primitive = primitives[i];
        SUBMESH* submesh = new SUBMESH;
        // The submesh is appended before anything is read into it, so the mesh gets one part per
        // primitive, in the same order, even for a primitive that draws nothing.
        AppendToList(&mesh->parts, submesh);
        const PRIMITIVE_KIND kind = PrimitiveKindOf(primitive);
        if (kind == kTriangles)
        {
            lostToTheLimit += ReadTrianglesCountingLosses(submesh, primitive, vertexCount);
        }
        else
        {
            PRIMITIVE_CORNERS& corners = cornerLists[i];
            // A tuple size of 1 is right here because ImportMesh takes this way only when no
            // primitive has more than one number per corner.
            ReadCorners(primitive, kind, 1, &corners);
            const VERTEX* vertices = mesh->vertices.Vertices();
            TriangulatePolygons(
                &corners,
                [&](int corner)
                {
                    const int at = corners.numbers[static_cast<size_t>(corner)];
                    // A corner with an index outside the vertices is placed at the origin so that
                    // the polygon can still be cut. The triangles that use it are left out below.
                    if (at < 0 || at >= vertexCount)
                    {
                        return std::array<float, 3>{0.0f, 0.0f, 0.0f};
                    }
                    const float* p = vertices[at].position;
                    return std::array<float, 3>{p[0], p[1], p[2]};
                },
                &triangulation);
            std::vector<uint16_t> indices;
            indices.reserve(corners.triangles.size());
            for (size_t t = 0; t + 2 < corners.triangles.size(); t += 3)
            {
                int v[3];
                bool fits = true;
                for (size_t k = 0; k < 3; ++k)
                {
                    v[k] = corners.numbers[static_cast<size_t>(corners.triangles[t + k])];
                    // The range is checked on the int, before the cast to 16 bits: unchecked, an
                    // index of 65,537 would turn into 1 and draw a wrong triangle.
                    fits = fits && v[k] >= 0 && v[k] < vertexCount;
                }
                if (fits)
                {
                    AppendTriangle(&indices, uint16_t(v[0]), uint16_t(v[1]), uint16_t(v[2]));
                }
                else if (filled.positionsTruncated)
                {
                    // A triangle counts as lost to the limit only when positions were cut off.
                    // Otherwise its index is simply one the document has no vertex for, and it is
                    // left out uncounted.
                    ++lostToTheLimit;
                }
            }
            if (ReadIntAttribute(primitive, "count") != 0)
            {
                StoreIndices(submesh, indices);
            }
        }
        BindSubmeshMaterial(primitive, submesh, instance);
        // The list is copied back from the submesh, after both ways of filling it, so that
        // smoothing and reporting work on the indices the submesh really holds.
        indexLists.emplace_back(submesh->indices.Indices(), submesh->indices.Indices() + submesh->indices.count);
    }
    if (filled.positionsTruncated)
    {
        // The clamp comes before the cast: 3,000,000,000 lost triangles would be added as
        // 2,147,483,647 and not as a wrapped negative number.
        g_ImportReport.droppedTriangles += static_cast<int>(std::min<long long>(lostToTheLimit, 0x7fffffff));
        if (lostToTheLimit > 0)
        {
            ReportSkipped(std::to_string(lostToTheLimit) + " triangles of " + GeometryName(geometry),
                          "beyond the 65,536 vertices one mesh can address");
        }
    }
    ReportLeftOut(geometry, primitives, cornerLists, indexLists);

    if (!filled.normals && vertexCount > 0)
    {
        std::vector<float> sums(static_cast<size_t>(vertexCount) * 3, 0.0f);
        std::vector<float*> sumOfVertex(static_cast<size_t>(vertexCount));
        for (size_t i = 0; i < sumOfVertex.size(); ++i)
        {
            // Vertex i is position i here, so each vertex has a sum of its own. The pointers stay
            // valid because sums is not resized after this.
            sumOfVertex[i] = &sums[i * 3];
        }
        SmoothNormals(mesh->vertices.Vertices(), static_cast<size_t>(vertexCount), indexLists, sumOfVertex,
                      std::vector<bool>(static_cast<size_t>(vertexCount), true));
    }
}

// Writes the vertex of a combination of indices through the sources of its layout's fields, straight into the
// mesh's array.
void BuildVertex(const VERTEX_KEY& key, const std::array<int, kFieldCount>& fields, MESH_SOURCES& sources, VERTEX* made)
{
    // The blank vertex comes first: fields whose source is missing keep its values.
    MakeBlankVertex(made);
    // The position source is used without a check. Keys are made only for layouts that have one,
    // and with entries already checked against their sources.
    ReadEntry(sources[fields[kPositionField]], key.entry[kPositionField], 3, made->position);
    if (fields[kNormalField] >= 0)
    {
        ReadEntry(sources[fields[kNormalField]], key.entry[kNormalField], 3, made->normal);
    }
    if (fields[kTexCoord0Field] >= 0)
    {
        float uv[2] = {0.0f, 0.0f};
        ReadEntry(sources[fields[kTexCoord0Field]], key.entry[kTexCoord0Field], 2, uv);
        // The first set goes into both texture coordinates; the block below then overwrites the
        // second when the layout has a source for it.
        made->texCoord0[0] = made->texCoord1[0] = uv[0];
        made->texCoord0[1] = made->texCoord1[1] = 1.0f - uv[1];
    }
    if (fields[kTexCoord1Field] >= 0)
    {
        float uv[2] = {0.0f, 0.0f};
        ReadEntry(sources[fields[kTexCoord1Field]], key.entry[kTexCoord1Field], 2, uv);
        made->texCoord1[0] = uv[0];
        made->texCoord1[1] = 1.0f - uv[1];
    }
}

// Some primitive uses several index offsets: each distinct combination of indices becomes one vertex, its fields
// read through the inputs' sources.
void ImportDeIndexed(ELEMENT geometry, const std::vector<ELEMENT>& primitives, MESH* mesh, ELEMENT instance)
{
    MESH_SOURCES sources;
    std::vector<PRIMITIVE_LAYOUT> layouts;
    std::vector<PRIMITIVE_CORNERS> cornerLists(primitives.size());
    // Layouts that read the same sources share their vertices.
    std::vector<std::array<int, kFieldCount>> signatures;
    std::vector<int> signatureOf;
    TRIANGULATION_SCRATCH triangulation;
    size_t totalCorners = 0;
    for (size_t i = 0; i < primitives.size(); ++i)
    {
        layouts.push_back(ReadLayout(primitives[i], &sources));
        // This reference holds only until the next push_back into layouts, so it must not be kept
        // beyond this pass of the loop.
        const PRIMITIVE_LAYOUT& layout = layouts.back();
        std::array<int, kFieldCount> signature;
        for (int f = 0; f < kFieldCount; ++f)
        {
            // Only the sources go into the signature, not the offsets. Two primitives that list
            // the same sources at swapped offsets share one signature, because the keys store
            // entries by field and not by offset.
            signature[static_cast<size_t>(f)] = layout.fields[f].source;
        }
        const auto known = std::find(signatures.begin(), signatures.end(), signature);
        // For a new signature, known is the end of the list, so the difference is the very index
        // that the push_back below gives it.
        signatureOf.push_back(static_cast<int>(known - signatures.begin()));
        if (known == signatures.end())
        {
            signatures.push_back(signature);
        }

        PRIMITIVE_CORNERS& corners = cornerLists[i];
        ReadCorners(primitives[i], PrimitiveKindOf(primitives[i]), layout.tupleSize, &corners);
        const FIELD_INPUT position = layout.fields[kPositionField];
        TriangulatePolygons(
            &corners,
            [&](int corner)
            {
                std::array<float, 3> p = {0.0f, 0.0f, 0.0f};
                if (position.source >= 0)
                {
                    // The numbers lie flat, one tuple after another. For corner 5 with a tuple
                    // size of 3 and the position at offset 1, the number is at 5 * 3 + 1 = 16.
                    ReadEntry(sources[position.source],
                              corners.numbers[static_cast<size_t>(corner) * static_cast<size_t>(layout.tupleSize) +
                                              static_cast<size_t>(position.offset)],
                              3, p.data());
                }
                return p;
            },
            &triangulation);
        totalCorners += corners.triangles.size();
    }

    // The distinct corners first, as keys; the vertices are then built straight into the mesh's array.
    std::vector<VERTEX_KEY> keys;
    // There can be no more vertices than triangle corners, nor more than the limit. Twelve
    // triangles reserve 36 keys, though shared corners usually need fewer.
    const size_t expected = std::min<size_t>(totalCorners, kMaxMeshVertices);
    keys.reserve(expected);
    VERTEX_TABLE table(expected);
    std::vector<std::vector<uint16_t>> indexLists(primitives.size());
    long long dropped = 0;

    for (size_t i = 0; i < primitives.size(); ++i)
    {
        const PRIMITIVE_LAYOUT& layout = layouts[i];
        const PRIMITIVE_CORNERS& corners = cornerLists[i];
        if (layout.fields[kPositionField].source < 0)
        {
            continue; // no vertex without a position: the primitive draws nothing
        }
        std::vector<uint16_t>& indices = indexLists[i];
        indices.reserve(corners.triangles.size());
        for (size_t t = 0; t + 2 < corners.triangles.size(); t += 3)
        {
            VERTEX_KEY key[3];
            int32_t vertex[3];
            VERTEX_SLOT slot[3];
            bool valid = true;
            int added = 0;
            // This first pass over the corners only looks up and counts. Nothing is added until
            // the whole triangle is accepted, so a rejected triangle leaves no unused vertices
            // behind.
            for (size_t k = 0; k < 3 && valid; ++k)
            {
                const int* numbers = &corners.numbers[static_cast<size_t>(corners.triangles[t + k]) *
                                                      static_cast<size_t>(layout.tupleSize)];
                // The same entry numbers mean different vertices when they point into different
                // sources; the signature in the key keeps those apart.
                key[k].layout = signatureOf[i];
                for (int f = 0; f < kFieldCount; ++f)
                {
                    const FIELD_INPUT& input = layout.fields[f];
                    // A field without a source gets -1 in each key, so it makes no difference
                    // between corners and is exempt from the range check.
                    key[k].entry[f] = input.source >= 0 ? numbers[input.offset] : -1;
                    // BuildVertex and the normal sums index the sources with these entries later
                    // on, so this check must cover each field that has a source.
                    if (input.source >= 0 && (key[k].entry[f] < 0 || key[k].entry[f] >= sources[input.source].entries))
                    {
                        valid = false; // an index its source does not have: the triangle is left out
                    }
                }
                if (!valid)
                {
                    break;
                }
                vertex[k] = table.Find(key[k], keys, &slot[k]);
                if (vertex[k] < 0)
                {
                    // A corner repeating a new combination of this triangle becomes the same new vertex.
                    bool repeat = false;
                    for (size_t j = 0; j < k; ++j)
                    {
                        // For a triangle with the new combinations A, B, A, the third corner
                        // matches the first and added stays at 2. Counting 3 could drop a triangle
                        // that still fits.
                        repeat = repeat || (vertex[j] < 0 && key[j] == key[k]);
                    }
                    added += repeat ? 0 : 1;
                }
            }
            if (!valid)
            {
                continue;
            }
            // With 65,535 vertices made, a triangle adding one still fits and one adding two is
            // dropped. The loop goes on, since later triangles may use existing vertices only.
            if (static_cast<long long>(keys.size()) + added > kMaxMeshVertices)
            {
                ++dropped;
                continue;
            }
            // Until a corner of this triangle adds a vertex, the table is as the first look-ups found it.
            bool tableChanged = false;
            for (size_t k = 0; k < 3; ++k)
            {
                if (vertex[k] >= 0)
                {
                    continue;
                }
                VERTEX_SLOT at = slot[k];
                // An earlier corner may have taken the slot remembered for this one, or made this
                // very vertex. Writing to the old slot could overwrite that entry, hence the
                // second look-up.
                if (tableChanged)
                {
                    vertex[k] = table.Find(key[k], keys, &at);
                    if (vertex[k] >= 0)
                    {
                        continue; // made a moment ago by an earlier corner of this triangle
                    }
                }
                // A vertex's number is its place in keys, so it is taken before the push_back.
                vertex[k] = static_cast<int32_t>(keys.size());
                table.Set(at, key[k], vertex[k]);
                keys.push_back(key[k]);
                tableChanged = true;
            }
            // The limit check above keeps the three numbers within 16 bits, so the casts lose
            // nothing.
            AppendTriangle(&indices, uint16_t(vertex[0]), uint16_t(vertex[1]), uint16_t(vertex[2]));
        }
    }

    const int vertexCount = static_cast<int>(keys.size());
    // When no triangle survived, the vertex steps are skipped, but the submeshes further down are
    // still made and reported.
    if (vertexCount > 0 && mesh->vertices.Resize(vertexCount, mesh->skinned))
    {
        VERTEX* vertices = mesh->vertices.Vertices();
        for (size_t v = 0; v < keys.size(); ++v)
        {
            const VERTEX_KEY& key = keys[v];
            BuildVertex(key, signatures[static_cast<size_t>(key.layout)], sources, &vertices[v]);
        }

        // Vertices of layouts without normals get smooth ones, summed over every triangle that shares the
        // position.
        std::vector<bool> wantsNormal(keys.size());
        bool anyWanted = false;
        for (size_t v = 0; v < keys.size(); ++v)
        {
            // A negative source means that the layout has no normals. Vertices of other layouts
            // keep the normals they read, even when they share a position with these.
            wantsNormal[v] = signatures[static_cast<size_t>(keys[v].layout)][kNormalField] < 0;
            anyWanted = anyWanted || wantsNormal[v];
        }
        if (anyWanted)
        {
            std::vector<float*> sumOfVertex(keys.size());
            for (size_t v = 0; v < keys.size(); ++v)
            {
                SOURCE_VALUES& positions = sources[signatures[static_cast<size_t>(keys[v].layout)][kPositionField]];
                // The sums are allocated once per source, with three floats for each position.
                // Assigning them again would clear them and could invalidate pointers already
                // stored in sumOfVertex.
                if (positions.normalSums.empty())
                {
                    positions.normalSums.assign(static_cast<size_t>(positions.entries) * 3, 0.0f);
                }
                // Vertices made from the same position entry get the same address: entry 7 starts
                // at float 21 for each of them, whatever their texture coordinates.
                sumOfVertex[v] = &positions.normalSums[static_cast<size_t>(keys[v].entry[kPositionField]) * 3];
            }
            SmoothNormals(vertices, keys.size(), indexLists, sumOfVertex, wantsNormal);
        }
        // Ties each vertex back to the position entry it was made from, as one position may have
        // become several vertices.
        mesh->vertexPositions.resize(keys.size());
        for (size_t v = 0; v < keys.size(); ++v)
        {
            mesh->vertexPositions[v] = keys[v].entry[kPositionField];
        }
    }
    // Submeshes are made for all primitives, including those skipped for want of a position, so
    // the parts keep the order of the primitives.
    for (size_t i = 0; i < primitives.size(); ++i)
    {
        SUBMESH* submesh = new SUBMESH;
        AppendToList(&mesh->parts, submesh);
        if (ReadIntAttribute(primitives[i], "count") != 0)
        {
            StoreIndices(submesh, indexLists[i]);
        }
        BindSubmeshMaterial(primitives[i], submesh, instance);
    }
    g_ImportReport.droppedTriangles += static_cast<int>(std::min<long long>(dropped, 0x7fffffff));
    if (dropped > 0)
    {
        ReportSkipped(std::to_string(dropped) + " triangles of " + GeometryName(geometry),
                      "beyond the 65,536 vertices one mesh can address");
    }
    ReportLeftOut(geometry, primitives, cornerLists, indexLists);
}

} // namespace

void ImportMesh(ELEMENT geometry, MESH* mesh, ELEMENT instance)
{
    // Cleared before anything can return, so no mapping of an earlier import remains. It stays
    // empty on the direct way, where vertex numbers and position entries are the same.
    mesh->vertexPositions.clear();
    ELEMENT meshElement = ChildElement(geometry, "mesh");
    if (!meshElement)
    {
        return;
    }
    std::vector<ELEMENT> children = ChildElements(meshElement);
    std::vector<ELEMENT> primitives;
    bool severalOffsets = false;
    for (ELEMENT child : children)
    {
        const PRIMITIVE_KIND kind = PrimitiveKindOf(child);
        if (kind == kNotPrimitive)
        {
            continue;
        }
        if (!IsImportedKind(kind))
        {
            ReportSkipped(PrimitiveName(child, geometry), kind == kLines || kind == kLinestrips
                                                              ? "lines are not drawn"
                                                              : "read by the extended import only");
            continue;
        }
        if (LeavesOutEmptyGroup(child))
        {
            ReportSkipped(PrimitiveName(child, geometry), "an empty group (count 0): no submesh is made for it");
            continue;
        }
        const int tupleSize = TupleSizeOf(child);
        // A tuple size of 0 is the sign for an offset out of range. The primitive is refused here
        // because both ways of building the mesh index its numbers by offset.
        if (tupleSize == 0)
        {
            ReportSkipped(PrimitiveName(child, geometry),
                          "an input offset outside 0 to " + std::to_string(kMaxTupleSize - 1) + ": not read");
            continue;
        }
        primitives.push_back(child);
        // One primitive with several offsets decides for all, since they share one vertex array.
        // Triangles with offset 0 alone beside a polylist with offsets 0 and 1 are both
        // de-indexed.
        severalOffsets = severalOffsets || tupleSize > 1;
    }
    if (severalOffsets)
    {
        ImportDeIndexed(geometry, primitives, mesh, instance);
    }
    else
    {
        // All children are passed along because the sources among them are read by id. This way is
        // also taken when no primitive is left: the sources are read, but no submesh is made.
        ImportDirect(geometry, children, primitives, mesh, instance);
    }
}

void ReadMeshSource(ELEMENT child, MESH* mesh)
{
    // The record of filled fields is dropped here, so this entry point reads by id alone, without
    // the fallback or the smooth normals of ImportMesh.
    FILLED_BY_ID filled;
    ReadSourceById(child, mesh, &filled);
}

void ReadTriangles(SUBMESH* submesh, ELEMENT triangles, int vertexCount)
{
    // The number of lost triangles is discarded; only ImportDirect adds it to the report.
    ReadTrianglesCountingLosses(submesh, triangles, vertexCount);
}

bool CanImportGeometry(ELEMENT geometry)
{
    // A null geometry is refused without a report, as there is no element to name.
    if (!geometry)
    {
        return false;
    }
    const std::string reason =
        g_ImportOptions.extended ? ExtendedGeometryProblem(geometry) : DefaultGeometryProblem(geometry);
    if (reason.empty())
    {
        return true;
    }
    // Asking has an effect: a refusal is entered in the import report along with its reason.
    ReportSkippedOnce(GeometryName(geometry), reason);
    return false;
}
