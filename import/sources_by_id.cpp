// The engine's own reading by id (see sources_by_id.h).
#include "import/sources_by_id.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "import/mesh_sources.h"
#include "scene/model.h"

namespace
{

// Reads the position source; returns true when it held more entries than one mesh can address.
bool ReadPositions(ELEMENT floatArray, MESH* mesh)
{
    NUMBER_STREAM numbers(ElementText(floatArray));
    // The count attribute is the document's claim; the text decides how much can actually be filled, so a huge
    // count cannot turn into a huge allocation. Vertices beyond what 16-bit indices address are never drawn and
    // are not kept.
    long long claimed = ReadIntAttribute(floatArray, "count") / 3;
    long long present = static_cast<long long>(numbers.CountTokens() / 3);
    const bool truncated = std::min(claimed, present) > kMaxMeshVertices;
    int vertexCount = static_cast<int>(std::max(0LL, std::min({claimed, present, kMaxMeshVertices})));
    if (!mesh->vertices.Resize(vertexCount, mesh->skinned))
    {
        return false;
    }
    // Each vertex is written whole, once: zero but for its point's w of 1, and its position where the text has
    // one.
    VERTEX* vertices = mesh->vertices.Vertices();
    VERTEX blank{};
    blank.position[3] = 1.0f;
    int i = 0;
    for (; i < vertexCount; ++i)
    {
        vertices[i] = blank;
        if (numbers.ReadFloats(vertices[i].position, 3) < 3)
        {
            break;
        }
    }
    std::fill(vertices + std::min(i + 1, vertexCount), vertices + vertexCount, blank);
    return truncated;
}

void ReadNormals(ELEMENT floatArray, MESH* mesh)
{
    NUMBER_STREAM numbers(ElementText(floatArray));
    VERTEX* vertices = mesh->vertices.Vertices();
    for (int i = 0; i < mesh->vertices.count; ++i)
    {
        if (numbers.ReadFloats(vertices[i].normal, 3) < 3)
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
        float uv[2];
        if (numbers.ReadFloats(uv, 2) < 2)
        {
            return;
        }
        const float u = uv[0];
        const float v = uv[1];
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

void ReadSourceById(ELEMENT child, MESH* mesh, FILLED_BY_ID* filled)
{
    const std::string_view id = ElementAttribute(child, "id");
    const FIELD field = FieldOfId(id);
    ELEMENT floatArray = field == kNoField ? nullptr : ChildElement(child, "float_array");
    if (!floatArray)
    {
        return;
    }
    if (field == kPositionField)
    {
        filled->positionsTruncated = ReadPositions(floatArray, mesh);
        filled->positions = true;
    }
    else if (field == kNormalField)
    {
        ReadNormals(floatArray, mesh);
        filled->normals = filled->normals || mesh->vertices.count > 0;
    }
    else
    {
        ReadTexCoords(floatArray, mesh, IdNamesMapChannel1(id));
        filled->texCoords = filled->texCoords || mesh->vertices.count > 0;
    }
}

long long ReadTrianglesCountingLosses(SUBMESH* submesh, ELEMENT triangles, int vertexCount)
{
    int count = ReadIntAttribute(triangles, "count");
    if (count == 0)
    {
        return 0;
    }
    const std::string_view text = ElementText(ChildElement(triangles, "p"));
    NUMBER_STREAM numbers(text);

    // A number that is not an unsigned 16-bit integer ends the list; a triangle naming a vertex the mesh does not
    // have is left out on its own. Every triangle takes at least six characters, which bounds the reservation.
    std::vector<uint16_t> kept;
    kept.reserve(static_cast<size_t>(std::max(0LL, std::min<long long>(count, text.size() / 6 + 1))) * 3);
    long long read = 0;
    for (; read < count; ++read)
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
    // The triangles the list was meant to hold: the count, or as many as its numbers make. Counted only when the
    // reading stopped early, which a well-formed list never does.
    long long wanted = std::max(0, count);
    if (read < wanted)
    {
        const long long available = static_cast<long long>(NUMBER_STREAM(text).CountTokens() / 3);
        wanted = std::min(wanted, available);
    }
    int indexCount = static_cast<int>(kept.size());
    if (submesh->indices.Resize(indexCount) && indexCount > 0)
    {
        std::memcpy(submesh->indices.Indices(), kept.data(), kept.size() * sizeof(uint16_t));
    }
    return wanted - static_cast<long long>(kept.size() / 3);
}
