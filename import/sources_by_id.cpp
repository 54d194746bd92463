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

// The numbers of up to `entries` entries of `stride` numbers each, read in one call for the whole source instead
// of one per vertex.
std::vector<float> ReadEntries(NUMBER_STREAM& numbers, int entries, size_t stride)
{
    return ReadFloatList(numbers, static_cast<size_t>(std::max(entries, 0)) * stride);
}

// The numbers of read from first on, three at most, one store each: a copy per vertex would be a call to the
// library's memmove.
void CopyUpToThree(const std::vector<float>& read, size_t first, float* out)
{
    for (size_t k = 0; k < 3 && first + k < read.size(); ++k)
    {
        out[k] = read[first + k];
    }
}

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
    // Each vertex is written whole, once: zero but for its point's w of 1, and its position as far as the text
    // has one.
    const std::vector<float> read = ReadEntries(numbers, vertexCount, 3);
    VERTEX* vertices = mesh->vertices.Vertices();
    for (int i = 0; i < vertexCount; ++i)
    {
        MakeBlankVertex(&vertices[i]);
        CopyUpToThree(read, static_cast<size_t>(i) * 3, vertices[i].position);
    }
    return truncated;
}

void ReadNormals(ELEMENT floatArray, MESH* mesh)
{
    NUMBER_STREAM numbers(ElementText(floatArray));
    const std::vector<float> read = ReadEntries(numbers, mesh->vertices.count, 3);
    VERTEX* vertices = mesh->vertices.Vertices();
    for (size_t first = 0; first < read.size(); first += 3)
    {
        CopyUpToThree(read, first, vertices[first / 3].normal);
    }
}

// Map channel 1 sources carry three components per entry; the third is skipped. A vertex takes its coordinates
// only when both were read.
void ReadTexCoords(ELEMENT floatArray, MESH* mesh, bool threePerEntry)
{
    NUMBER_STREAM numbers(ElementText(floatArray));
    const size_t stride = threePerEntry ? 3 : 2;
    const std::vector<float> read = ReadEntries(numbers, mesh->vertices.count, stride);
    VERTEX* vertices = mesh->vertices.Vertices();
    for (size_t first = 0, i = 0; first + 2 <= read.size(); first += stride, ++i)
    {
        const float u = read[first];
        const float v = read[first + 1];
        vertices[i].texCoord0[0] = u;
        vertices[i].texCoord0[1] = 1.0f - v;
        vertices[i].texCoord1[0] = u;
        vertices[i].texCoord1[1] = 1.0f - v;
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

    // A number that is not an unsigned 16-bit integer ends the list, and only whole triangles count; a triangle
    // naming a vertex the mesh does not have is left out on its own. Every index takes at least two characters,
    // which bounds the list. The triangles kept are moved down over those left out, in the list itself.
    std::vector<uint16_t> kept(static_cast<size_t>(std::min<long long>(3LL * std::max(0, count), text.size() / 2 + 1)));
    const long long read = static_cast<long long>(numbers.ReadIndices(kept.data(), kept.size()) / 3);
    size_t keptCount = 0;
    for (size_t corner = 0; corner < static_cast<size_t>(read) * 3; corner += 3)
    {
        const uint16_t a = kept[corner];
        const uint16_t b = kept[corner + 1];
        const uint16_t c = kept[corner + 2];
        if (a < vertexCount && b < vertexCount && c < vertexCount)
        {
            kept[keptCount++] = a;
            kept[keptCount++] = b;
            kept[keptCount++] = c;
        }
    }
    kept.resize(keptCount);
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
