// Geometry import (see geometry.h).
#include "import/geometry.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "import/dom.h"
#include "import/materials.h"
#include "scene/list.h"
#include "scene/model.h"

namespace
{

bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

void ReadPositions(daeElement* floatArray, MESH* mesh)
{
    NUMBER_STREAM numbers(ElementText(floatArray));
    // The count attribute is the document's claim; the text decides how much can actually be filled, so a huge
    // count cannot turn into a huge allocation.
    long long claimed = ReadIntAttribute(floatArray, "count") / 3;
    long long present = static_cast<long long>(numbers.CountTokens() / 3);
    int vertexCount = static_cast<int>(std::max(0LL, std::min(claimed, present)));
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

void ReadNormals(daeElement* floatArray, MESH* mesh)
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
void ReadTexCoords(daeElement* floatArray, MESH* mesh, bool threePerEntry)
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

void ImportMesh(daeElement* geometry, MESH* mesh, daeElement* instance)
{
    daeElement* meshElement = ChildElement(geometry, "mesh");
    if (!meshElement)
    {
        return;
    }
    std::vector<daeElement*> children = ChildElements(meshElement);
    for (daeElement* child : children)
    {
        ReadMeshSource(child, mesh);
    }
    for (daeElement* child : children)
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

void ReadMeshSource(daeElement* child, MESH* mesh)
{
    std::string id = ElementAttribute(child, "id");
    if (Contains(id, "map1-tangents") || Contains(id, "textangents") || Contains(id, "map1-binormals") ||
        Contains(id, "texbinormals"))
    {
        return;
    }
    daeElement* floatArray = ChildElement(child, "float_array");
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

void ReadTriangles(SUBMESH* submesh, daeElement* triangles, int vertexCount)
{
    int count = ReadIntAttribute(triangles, "count");
    if (count == 0)
    {
        return;
    }
    NUMBER_STREAM numbers(ElementText(ChildElement(triangles, "p")));
    long long available = static_cast<long long>(numbers.CountTokens() / 3);
    long long wanted = std::max(0LL, std::min<long long>(count, available));
    long long limit = std::min(vertexCount, 65536);

    std::vector<uint16_t> kept;
    kept.reserve(static_cast<size_t>(wanted) * 3);
    for (long long t = 0; t < wanted; ++t)
    {
        long long corner[3];
        if (!numbers.ReadInteger(corner[0]) || !numbers.ReadInteger(corner[1]) || !numbers.ReadInteger(corner[2]))
        {
            break;
        }
        bool inside = true;
        for (long long index : corner)
        {
            inside = inside && index >= 0 && index < limit;
        }
        if (inside)
        {
            for (long long index : corner)
            {
                kept.push_back(static_cast<uint16_t>(index));
            }
        }
    }
    int indexCount = static_cast<int>(kept.size());
    if (submesh->indices.Resize(indexCount) && indexCount > 0)
    {
        std::memcpy(submesh->indices.Indices(), kept.data(), kept.size() * sizeof(uint16_t));
    }
}
