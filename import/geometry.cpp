// Geometry import (see geometry.h).
#include "import/geometry.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "import/element.h"
#include "import/materials.h"
#include "scene/list.h"
#include "scene/model.h"

namespace
{

constexpr long long kMaxMeshVertices = 65536; // what one mesh's 16-bit indices can address

bool Contains(std::string_view text, const char* part)
{
    return text.find(part) != std::string_view::npos;
}

void ReadPositions(ELEMENT floatArray, MESH* mesh)
{
    NUMBER_STREAM numbers(ElementText(floatArray));
    // The count attribute is the document's claim; the text decides how much can actually be filled, so a huge
    // count cannot turn into a huge allocation. Vertices beyond what 16-bit indices address are never drawn and
    // are not kept.
    long long claimed = ReadIntAttribute(floatArray, "count") / 3;
    long long present = static_cast<long long>(numbers.CountTokens() / 3);
    int vertexCount = static_cast<int>(std::max(0LL, std::min({claimed, present, kMaxMeshVertices})));
    if (!mesh->vertices.Resize(vertexCount, mesh->skinned))
    {
        return;
    }
    VERTEX* vertices = mesh->vertices.Vertices();
    if (vertexCount > 0)
    {
        std::memset(vertices, 0, sizeof(VERTEX) * static_cast<size_t>(vertexCount));
    }
    for (int i = 0; i < vertexCount; ++i)
    {
        vertices[i].position[3] = 1.0f;
    }
    for (int i = 0; i < vertexCount; ++i)
    {
        float* p = vertices[i].position;
        if (!numbers.ReadFloat(p[0]) || !numbers.ReadFloat(p[1]) || !numbers.ReadFloat(p[2]))
        {
            return;
        }
    }
}

void ReadNormals(ELEMENT floatArray, MESH* mesh)
{
    NUMBER_STREAM numbers(ElementText(floatArray));
    VERTEX* vertices = mesh->vertices.Vertices();
    for (int i = 0; i < mesh->vertices.count; ++i)
    {
        float* n = vertices[i].normal;
        if (!numbers.ReadFloat(n[0]) || !numbers.ReadFloat(n[1]) || !numbers.ReadFloat(n[2]))
        {
            return;
        }
    }
}

// Map channel 1 sources carry three components per entry; the third is skipped.
void ReadTexCoords(ELEMENT floatArray, MESH* mesh, bool threePerEntry)
{
    NUMBER_STREAM numbers(ElementText(floatArray));
    VERTEX* vertices = mesh->vertices.Vertices();
    for (int i = 0; i < mesh->vertices.count; ++i)
    {
        float u = 0.0f;
        float v = 0.0f;
        if (!numbers.ReadFloat(u) || !numbers.ReadFloat(v))
        {
            return;
        }
        vertices[i].texCoord0[0] = u;
        vertices[i].texCoord0[1] = 1.0f - v;
        vertices[i].texCoord1[0] = u;
        vertices[i].texCoord1[1] = 1.0f - v;
        if (threePerEntry)
        {
            float dropped;
            numbers.ReadFloat(dropped);
        }
    }
}

} // namespace

void ImportMesh(ELEMENT geometry, MESH* mesh, ELEMENT instance)
{
    ELEMENT meshElement = ChildElement(geometry, "mesh");
    if (!meshElement)
    {
        return;
    }
    std::vector<ELEMENT> children = ChildElements(meshElement);
    for (ELEMENT child : children)
    {
        ReadMeshSource(child, mesh);
    }
    for (ELEMENT child : children)
    {
        if (!ElementIs(child, "triangles"))
        {
            continue;
        }
        SUBMESH* submesh = new SUBMESH;
        AppendToList(&mesh->parts, submesh);
        ReadTriangles(submesh, child, mesh->vertices.count);
        BindSubmeshMaterial(child, submesh, instance);
    }
}

void ReadMeshSource(ELEMENT child, MESH* mesh)
{
    const std::string_view id = ElementAttribute(child, "id");
    if (Contains(id, "map1-tangents") || Contains(id, "textangents") || Contains(id, "map1-binormals") ||
        Contains(id, "texbinormals"))
    {
        return;
    }
    ELEMENT floatArray = ChildElement(child, "float_array");
    if (Contains(id, "position") || Contains(id, "POSITION"))
    {
        if (floatArray)
        {
            ReadPositions(floatArray, mesh);
        }
    }
    else if (Contains(id, "normal") || Contains(id, "Normal") || Contains(id, "NORMAL"))
    {
        if (floatArray)
        {
            ReadNormals(floatArray, mesh);
        }
    }
    else if (Contains(id, "map1") || Contains(id, "UV0"))
    {
        if (floatArray)
        {
            ReadTexCoords(floatArray, mesh, Contains(id, "map1"));
        }
    }
}

void ReadTriangles(SUBMESH* submesh, ELEMENT triangles, int vertexCount)
{
    int count = ReadIntAttribute(triangles, "count");
    if (count == 0)
    {
        return;
    }
    NUMBER_STREAM numbers(ElementText(ChildElement(triangles, "p")));
    long long available = static_cast<long long>(numbers.CountTokens() / 3);
    long long wanted = std::max(0LL, std::min<long long>(count, available));

    // A number that is not an unsigned 16-bit integer ends the list; a triangle naming a vertex the mesh does not
    // have is left out on its own.
    std::vector<uint16_t> kept;
    kept.reserve(static_cast<size_t>(wanted) * 3);
    for (long long t = 0; t < wanted; ++t)
    {
        uint16_t corner[3];
        if (!numbers.ReadIndex(corner[0]) || !numbers.ReadIndex(corner[1]) || !numbers.ReadIndex(corner[2]))
        {
            break;
        }
        if (corner[0] < vertexCount && corner[1] < vertexCount && corner[2] < vertexCount)
        {
            kept.insert(kept.end(), corner, corner + 3);
        }
    }
    int indexCount = static_cast<int>(kept.size());
    if (submesh->indices.Resize(indexCount) && indexCount > 0)
    {
        std::memcpy(submesh->indices.Indices(), kept.data(), kept.size() * sizeof(uint16_t));
    }
}
