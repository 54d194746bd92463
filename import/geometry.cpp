// Geometry import (see geometry.h).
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
#include "scene/list.h"
#include "scene/model.h"

namespace
{

constexpr long long kMaxMeshVertices = 65536; // what one mesh's 16-bit indices can address
// Polygons with more corners than this are cut as a fan from their first corner: ear clipping costs the square of
// the corner count, and outlines this long come from no exporter.
constexpr int kMaxEarClippedCorners = 512;

// The vertex fields a source can fill.
enum FIELD
{
    kPositionField,
    kNormalField,
    kTexCoord0Field,
    kTexCoord1Field,
    kFieldCount,
    kNoField = -1,
};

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

bool Contains(std::string_view text, const char* part)
{
    return text.find(part) != std::string_view::npos;
}

// The field a source's id names, tested in the order the engine has always used: the tangents and binormals of
// map channel 1 (never read) before positions, normals and texture coordinates.
FIELD FieldOfId(std::string_view id)
{
    if (Contains(id, "map1-tangents") || Contains(id, "textangents") || Contains(id, "map1-binormals") ||
        Contains(id, "texbinormals"))
    {
        return kNoField;
    }
    if (Contains(id, "position") || Contains(id, "POSITION"))
    {
        return kPositionField;
    }
    if (Contains(id, "normal") || Contains(id, "Normal") || Contains(id, "NORMAL"))
    {
        return kNormalField;
    }
    if (Contains(id, "map1") || Contains(id, "UV0"))
    {
        return kTexCoord0Field;
    }
    return kNoField;
}

PRIMITIVE_KIND KindOf(ELEMENT element)
{
    const std::string_view name = ElementName(element);
    if (name == "triangles")
    {
        return kTriangles;
    }
    if (name == "polylist")
    {
        return kPolylist;
    }
    if (name == "polygons")
    {
        return kPolygons;
    }
    if (name == "trifans")
    {
        return kTrifans;
    }
    if (name == "tristrips")
    {
        return kTristrips;
    }
    if (name == "lines")
    {
        return kLines;
    }
    if (name == "linestrips")
    {
        return kLinestrips;
    }
    return kNotPrimitive;
}

// The kinds the extended import reads besides triangles.
bool IsExtendedKind(PRIMITIVE_KIND kind)
{
    return kind == kPolylist || kind == kPolygons || kind == kTrifans || kind == kTristrips;
}

bool IsImportedKind(PRIMITIVE_KIND kind)
{
    return kind == kTriangles || (g_ImportOptions.extended && IsExtendedKind(kind));
}

std::string GeometryName(ELEMENT geometry)
{
    return "geometry \"" + std::string(ElementAttribute(geometry, "id")) + "\"";
}

std::string PrimitiveName(ELEMENT primitive, ELEMENT geometry)
{
    return std::string(ElementName(primitive)) + " of " + GeometryName(geometry);
}

// ---------------------------------------------------------------------------------------------------------------
// The engine's own reading: sources by id, one entry per vertex.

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
            break;
        }
    }
    return truncated;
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

// What the reading by id filled in a mesh.
struct FILLED_BY_ID
{
    bool positions = false;
    bool positionsTruncated = false; // the position source held more than kMaxMeshVertices entries
    bool normals = false;
    bool texCoords = false;
};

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
        ReadTexCoords(floatArray, mesh, Contains(id, "map1"));
        filled->texCoords = filled->texCoords || mesh->vertices.count > 0;
    }
}

// ReadTriangles, returning how many of the counted triangles it did not keep.
long long ReadTrianglesCountingLosses(SUBMESH* submesh, ELEMENT triangles, int vertexCount)
{
    int count = ReadIntAttribute(triangles, "count");
    if (count == 0)
    {
        return 0;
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
    return wanted - static_cast<long long>(kept.size() / 3);
}

// ---------------------------------------------------------------------------------------------------------------
// Sources read through their accessor, and the inputs of a primitive element.

// The numbers of one source with the accessor that lays them out.
struct SOURCE_VALUES
{
    ELEMENT element = nullptr;
    std::vector<float> numbers;
    int stride = 3;                // numbers per entry
    int first = 0;                 // numbers before the first entry
    long long entries = 0;         // the accessor's count (or every entry the numbers hold)
    std::vector<float> normalSums; // smooth normals: area-weighted face normals summed per entry, 3 per entry
};

// Reads each source once per mesh.
class MESH_SOURCES
{
public:
    // Index of the source element's values, read on first use; -1 for an element that holds no float_array.
    int Find(ELEMENT source, FIELD field)
    {
        for (size_t i = 0; i < sources.size(); ++i)
        {
            if (sources[i].element == source)
            {
                return static_cast<int>(i);
            }
        }
        ELEMENT floatArray = ChildElement(source, "float_array");
        if (!floatArray)
        {
            return -1;
        }
        SOURCE_VALUES values;
        values.element = source;
        NUMBER_STREAM numbers(ElementText(floatArray));
        const long long claimed = ReadIntAttribute(floatArray, "count");
        const long long present = static_cast<long long>(numbers.CountTokens());
        values.numbers.resize(static_cast<size_t>(std::max(0LL, std::min(claimed, present))));
        size_t read = 0;
        while (read < values.numbers.size() && numbers.ReadFloat(values.numbers[read]))
        {
            ++read;
        }
        values.numbers.resize(read);

        ELEMENT accessor = ChildElement(ChildElement(source, "technique_common"), "accessor");
        int stride = ReadIntAttribute(accessor, "stride");
        if (stride <= 0)
        {
            for (ELEMENT param = FirstChildElement(accessor); param; param = NextSiblingElement(param))
            {
                stride += ElementIs(param, "param") ? 1 : 0;
            }
        }
        if (stride <= 0)
        {
            // No accessor to say: the layout the ids imply.
            stride = field == kPositionField || field == kNormalField   ? 3
                     : Contains(ElementAttribute(source, "id"), "map1") ? 3
                                                                        : 2;
        }
        values.stride = stride;
        values.first = std::max(0, ReadIntAttribute(accessor, "offset"));
        const long long held = static_cast<long long>(values.numbers.size()) - values.first;
        values.entries = held > 0 ? (held + stride - 1) / stride : 0;
        if (accessor && !ElementAttribute(accessor, "count").empty())
        {
            values.entries = std::min<long long>(values.entries, std::max(0, ReadIntAttribute(accessor, "count")));
        }
        sources.push_back(std::move(values));
        return static_cast<int>(sources.size()) - 1;
    }

    SOURCE_VALUES& operator[](int index) { return sources[static_cast<size_t>(index)]; }

private:
    std::vector<SOURCE_VALUES> sources;
};

// Copies up to `components` numbers of entry `index` (fewer when the stride is smaller; missing ones stay as
// they are). False when the entry is not in the source.
bool ReadEntry(const SOURCE_VALUES& source, long long index, int components, float* out)
{
    if (index < 0 || index >= source.entries)
    {
        return false;
    }
    const size_t at = static_cast<size_t>(source.first + index * source.stride);
    const size_t n = std::min<size_t>(static_cast<size_t>(std::min(components, source.stride)),
                                      source.numbers.size() > at ? source.numbers.size() - at : 0);
    std::copy(source.numbers.begin() + static_cast<std::ptrdiff_t>(at),
              source.numbers.begin() + static_cast<std::ptrdiff_t>(at + n), out);
    return true;
}

// One input of a primitive as it fills a vertex field: the source's values and where its index sits in each
// corner's numbers.
struct FIELD_INPUT
{
    int source = -1; // MESH_SOURCES index; -1: the field has no input
    int offset = 0;
};

struct PRIMITIVE_LAYOUT
{
    FIELD_INPUT fields[kFieldCount];
    int tupleSize = 1; // numbers per corner in `p`: the greatest input offset + 1
};

// The element a `source` attribute ("#id") names, or null.
ELEMENT Referenced(ELEMENT input)
{
    const std::string_view reference = ElementAttribute(input, "source");
    if (reference.size() < 2 || reference[0] != '#')
    {
        return nullptr;
    }
    const std::vector<ELEMENT> found = ElementsWithId(reference.substr(1));
    return found.empty() ? nullptr : found.front();
}

// An input naming a field. The default import takes a source only when its id also names that field (the
// engine's own rule); the extended import goes by the semantic alone.
bool Accepts(ELEMENT source, FIELD field)
{
    if (!source)
    {
        return false;
    }
    if (g_ImportOptions.extended)
    {
        return true;
    }
    const FIELD named = FieldOfId(ElementAttribute(source, "id"));
    return named == field || (named == kTexCoord0Field && field == kTexCoord1Field);
}

struct TEXCOORD_INPUT
{
    int set;
    int source;
    int offset;
};

// Reads one input (of the primitive or of its `vertices` element, which then sits at the VERTEX offset).
void TakeInput(ELEMENT input, int offset, MESH_SOURCES* sources, PRIMITIVE_LAYOUT* layout,
               std::vector<TEXCOORD_INPUT>* texCoords)
{
    const std::string_view semantic = ElementAttribute(input, "semantic");
    FIELD field = semantic == "POSITION"   ? kPositionField
                  : semantic == "NORMAL"   ? kNormalField
                  : semantic == "TEXCOORD" ? kTexCoord0Field
                                           : kNoField;
    if (field == kNoField)
    {
        return;
    }
    ELEMENT source = Referenced(input);
    if (!Accepts(source, field))
    {
        return;
    }
    const int index = sources->Find(source, field);
    if (index < 0)
    {
        return;
    }
    if (field == kTexCoord0Field)
    {
        texCoords->push_back({ReadIntAttribute(input, "set"), index, offset});
    }
    else if (layout->fields[field].source < 0)
    {
        layout->fields[field] = {index, offset};
    }
}

// The layout of a primitive's corners: which number of a corner indexes which source. Inputs with a negative
// offset are ignored.
PRIMITIVE_LAYOUT ReadLayout(ELEMENT primitive, MESH_SOURCES* sources)
{
    PRIMITIVE_LAYOUT layout;
    std::vector<TEXCOORD_INPUT> texCoords;
    int greatestOffset = 0;
    std::vector<ELEMENT> inputs;
    for (ELEMENT input = FirstChildElement(primitive); input; input = NextSiblingElement(input))
    {
        if (!ElementIs(input, "input"))
        {
            continue;
        }
        const int offset = ReadIntAttribute(input, "offset");
        if (offset < 0)
        {
            continue;
        }
        greatestOffset = std::max(greatestOffset, offset);
        inputs.push_back(input);
    }
    layout.tupleSize = greatestOffset + 1;
    // The primitive's own inputs first, so that a NORMAL of the primitive wins over one of its `vertices`.
    for (ELEMENT input : inputs)
    {
        TakeInput(input, ReadIntAttribute(input, "offset"), sources, &layout, &texCoords);
    }
    for (ELEMENT input : inputs)
    {
        if (ElementAttribute(input, "semantic") != "VERTEX")
        {
            continue;
        }
        const int offset = ReadIntAttribute(input, "offset");
        ELEMENT vertices = Referenced(input);
        for (ELEMENT inner = FirstChildElement(vertices); inner; inner = NextSiblingElement(inner))
        {
            if (ElementIs(inner, "input"))
            {
                TakeInput(inner, offset, sources, &layout, &texCoords);
            }
        }
        break;
    }
    // The lowest set fills texture unit 0, the next other set unit 1.
    std::stable_sort(texCoords.begin(), texCoords.end(),
                     [](const TEXCOORD_INPUT& a, const TEXCOORD_INPUT& b) { return a.set < b.set; });
    if (!texCoords.empty())
    {
        layout.fields[kTexCoord0Field] = {texCoords[0].source, texCoords[0].offset};
        for (const TEXCOORD_INPUT& other : texCoords)
        {
            if (other.set != texCoords[0].set)
            {
                layout.fields[kTexCoord1Field] = {other.source, other.offset};
                break;
            }
        }
    }
    return layout;
}

// Numbers per corner in a primitive's `p`, without reading any source.
int TupleSizeOf(ELEMENT primitive)
{
    int greatest = 0;
    for (ELEMENT input = FirstChildElement(primitive); input; input = NextSiblingElement(input))
    {
        if (ElementIs(input, "input"))
        {
            greatest = std::max(greatest, ReadIntAttribute(input, "offset"));
        }
    }
    return greatest + 1;
}

// ---------------------------------------------------------------------------------------------------------------
// Corners of a primitive element and the triangles made of them.

struct PRIMITIVE_CORNERS
{
    int tupleSize = 1;
    std::vector<int> numbers;   // tupleSize numbers per corner, in document order
    std::vector<int> triangles; // three corner numbers per triangle, in the document's winding
    // Polygons still to be cut into triangles: first corner and corner count, in document order.
    std::vector<std::pair<int, int>> polygons;
    int holesLeftOut = 0;

    int CornerCount() const { return static_cast<int>(numbers.size() / static_cast<size_t>(tupleSize)); }
};

// Appends up to `corners` whole corners of the stream; returns how many it appended.
long long AppendCorners(NUMBER_STREAM& stream, long long corners, PRIMITIVE_CORNERS* out)
{
    long long appended = 0;
    for (; appended < corners; ++appended)
    {
        for (int k = 0; k < out->tupleSize; ++k)
        {
            int value = 0;
            if (!stream.ReadInt(value))
            {
                out->numbers.resize(static_cast<size_t>(out->CornerCount()) * static_cast<size_t>(out->tupleSize));
                return appended;
            }
            out->numbers.push_back(value);
        }
    }
    return appended;
}

// The `p` children (or, for `polygons`, also the outline of each `ph`) one after another, at most `count`.
template <typename VISIT> void ForEachList(ELEMENT primitive, PRIMITIVE_KIND kind, int count, VISIT visit)
{
    int visited = 0;
    for (ELEMENT child = FirstChildElement(primitive); child && visited < count; child = NextSiblingElement(child))
    {
        if (ElementIs(child, "p"))
        {
            visit(child, 0);
            ++visited;
        }
        else if (kind == kPolygons && ElementIs(child, "ph"))
        {
            int holes = 0;
            for (ELEMENT h = FirstChildElement(child); h; h = NextSiblingElement(h))
            {
                holes += ElementIs(h, "h") ? 1 : 0;
            }
            visit(ChildElement(child, "p"), holes);
            ++visited;
        }
    }
}

void ReadCorners(ELEMENT primitive, PRIMITIVE_KIND kind, int tupleSize, PRIMITIVE_CORNERS* out)
{
    out->tupleSize = tupleSize;
    const int count = ReadIntAttribute(primitive, "count");
    if (count <= 0)
    {
        return;
    }
    if (kind == kTriangles)
    {
        NUMBER_STREAM p(ElementText(ChildElement(primitive, "p")));
        const long long present = static_cast<long long>(p.CountTokens()) / tupleSize / 3;
        const long long wanted = std::min<long long>(count, present);
        out->numbers.reserve(static_cast<size_t>(wanted * 3 * tupleSize));
        const long long corners = AppendCorners(p, wanted * 3, out) / 3 * 3;
        out->triangles.reserve(static_cast<size_t>(corners));
        for (int c = 0; c < corners; ++c)
        {
            out->triangles.push_back(c);
        }
        return;
    }
    if (kind == kPolylist)
    {
        NUMBER_STREAM vcount(ElementText(ChildElement(primitive, "vcount")));
        NUMBER_STREAM p(ElementText(ChildElement(primitive, "p")));
        out->numbers.reserve(p.CountTokens());
        for (int i = 0; i < count; ++i)
        {
            int corners = 0;
            if (!vcount.ReadInt(corners) || corners < 0)
            {
                return;
            }
            const int first = out->CornerCount();
            if (AppendCorners(p, corners, out) < corners)
            {
                out->numbers.resize(static_cast<size_t>(first) * static_cast<size_t>(tupleSize));
                return;
            }
            if (corners >= 3)
            {
                out->polygons.push_back({first, corners});
            }
        }
        return;
    }
    // polygons, trifans, tristrips: one `p` per polygon, fan or strip.
    ForEachList(primitive, kind, count,
                [&](ELEMENT list, int holes)
                {
                    NUMBER_STREAM p(ElementText(list));
                    const int first = out->CornerCount();
                    const int corners =
                        static_cast<int>(AppendCorners(p, static_cast<long long>(p.CountTokens()), out));
                    if (corners < 3)
                    {
                        return;
                    }
                    out->holesLeftOut += holes;
                    if (kind == kPolygons)
                    {
                        out->polygons.push_back({first, corners});
                        return;
                    }
                    for (int j = 0; j + 2 < corners; ++j)
                    {
                        int a = first + j;
                        int b = first + j + 1;
                        const int c = first + j + 2;
                        if (kind == kTrifans)
                        {
                            a = first;
                        }
                        else if (j % 2 == 1)
                        {
                            // Every other triangle of a strip turns the other way round; swapping its first two corners
                            // keeps the whole strip in one winding.
                            std::swap(a, b);
                        }
                        out->triangles.insert(out->triangles.end(), {a, b, c});
                    }
                });
}

struct POINT2
{
    double x;
    double y;
};

double Cross(const POINT2& a, const POINT2& b, const POINT2& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// True when p lies inside triangle abc or on its border (abc counter-clockwise).
bool InsideOrOnBorder(const POINT2& p, const POINT2& a, const POINT2& b, const POINT2& c)
{
    return Cross(a, b, p) >= 0.0 && Cross(b, c, p) >= 0.0 && Cross(c, a, p) >= 0.0;
}

bool SamePoint(const POINT2& a, const POINT2& b)
{
    return a.x == b.x && a.y == b.y;
}

// Cuts one polygon (corner numbers first .. first + n - 1, positions given) into n - 2 triangles by ear clipping
// in the plane that fits it best, keeping the polygon's winding; appended to triangles.
void TriangulatePolygon(int first, int n, const std::vector<std::array<float, 3>>& positions,
                        std::vector<int>* triangles, std::vector<POINT2>* plane, std::vector<int>* ring)
{
    if (n == 3 || n > kMaxEarClippedCorners)
    {
        for (int j = 1; j + 1 < n; ++j)
        {
            triangles->insert(triangles->end(), {first, first + j, first + j + 1});
        }
        return;
    }
    // Newell's normal of the outline: the projection drops its largest axis.
    double normal[3] = {0.0, 0.0, 0.0};
    for (int j = 0; j < n; ++j)
    {
        const std::array<float, 3>& a = positions[static_cast<size_t>(j)];
        const std::array<float, 3>& b = positions[static_cast<size_t>((j + 1) % n)];
        normal[0] += (double(a[1]) - b[1]) * (double(a[2]) + b[2]);
        normal[1] += (double(a[2]) - b[2]) * (double(a[0]) + b[0]);
        normal[2] += (double(a[0]) - b[0]) * (double(a[1]) + b[1]);
    }
    int drop = 0;
    if (std::fabs(normal[1]) > std::fabs(normal[drop]))
    {
        drop = 1;
    }
    if (std::fabs(normal[2]) > std::fabs(normal[drop]))
    {
        drop = 2;
    }
    const int u = (drop + 1) % 3;
    const int v = (drop + 2) % 3;
    // Seen from the side the normal points to the outline runs counter-clockwise; mirror it when the dropped
    // axis points the other way, so that convex corners always turn left.
    const double mirror = normal[drop] < 0.0 ? -1.0 : 1.0;
    plane->resize(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j)
    {
        const std::array<float, 3>& p = positions[static_cast<size_t>(j)];
        (*plane)[static_cast<size_t>(j)] = {double(p[static_cast<size_t>(u)]) * mirror, p[static_cast<size_t>(v)]};
    }
    ring->resize(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j)
    {
        (*ring)[static_cast<size_t>(j)] = j;
    }
    const std::vector<POINT2>& at = *plane;
    std::vector<int>& left = *ring;
    size_t cursor = 0;
    while (left.size() > 3)
    {
        const size_t count = left.size();
        size_t ear = count; // none found yet
        for (size_t step = 0; step < count && ear == count; ++step)
        {
            const size_t i = (cursor + step) % count;
            const POINT2& a = at[static_cast<size_t>(left[(i + count - 1) % count])];
            const POINT2& b = at[static_cast<size_t>(left[i])];
            const POINT2& c = at[static_cast<size_t>(left[(i + 1) % count])];
            if (Cross(a, b, c) <= 0.0)
            {
                continue; // reflex or flat: no ear
            }
            bool empty = true;
            for (size_t k = 0; k < count && empty; ++k)
            {
                const POINT2& q = at[static_cast<size_t>(left[k])];
                if (k == i || k == (i + 1) % count || k == (i + count - 1) % count || SamePoint(q, a) ||
                    SamePoint(q, b) || SamePoint(q, c))
                {
                    continue;
                }
                empty = !InsideOrOnBorder(q, a, b, c);
            }
            if (empty)
            {
                ear = i;
            }
        }
        // A degenerate or self-crossing outline may have no ear: cutting off any corner keeps the count of
        // triangles and ends the loop.
        if (ear == count)
        {
            ear = cursor % count;
        }
        triangles->insert(triangles->end(), {first + left[(ear + count - 1) % count], first + left[ear],
                                             first + left[(ear + 1) % count]});
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(ear));
        cursor = ear % left.size();
    }
    triangles->insert(triangles->end(), {first + left[0], first + left[1], first + left[2]});
}

// Cuts the primitive's polygons into triangles; position(corner) gives a corner's position.
template <typename POSITION_OF> void TriangulatePolygons(PRIMITIVE_CORNERS* corners, POSITION_OF position)
{
    std::vector<std::array<float, 3>> positions;
    std::vector<POINT2> plane;
    std::vector<int> ring;
    for (const std::pair<int, int>& polygon : corners->polygons)
    {
        positions.resize(static_cast<size_t>(polygon.second));
        if (polygon.second > 3)
        {
            for (int j = 0; j < polygon.second; ++j)
            {
                positions[static_cast<size_t>(j)] = position(polygon.first + j);
            }
        }
        TriangulatePolygon(polygon.first, polygon.second, positions, &corners->triangles, &plane, &ring);
    }
    corners->polygons.clear();
}

// Adds each triangle's area-weighted normal (the cross product of two edges) to the sums of its corners' groups,
// then writes the normalised sum into every vertex that asks for one.
void SmoothNormals(const std::vector<VERTEX>& vertices, const std::vector<std::vector<uint16_t>>& indexLists,
                   const std::vector<float*>& sumOfVertex, const std::vector<bool>& wantsNormal, VERTEX* out)
{
    for (const std::vector<uint16_t>& indices : indexLists)
    {
        for (size_t t = 0; t + 2 < indices.size(); t += 3)
        {
            const float* a = vertices[indices[t]].position;
            const float* b = vertices[indices[t + 1]].position;
            const float* c = vertices[indices[t + 2]].position;
            const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                e1[0] * e2[1] - e1[1] * e2[0]};
            for (size_t k = 0; k < 3; ++k)
            {
                float* sum = sumOfVertex[indices[t + k]];
                sum[0] += n[0];
                sum[1] += n[1];
                sum[2] += n[2];
            }
        }
    }
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        if (!wantsNormal[i])
        {
            continue;
        }
        const float* sum = sumOfVertex[i];
        const float length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
        if (length > 0.0f)
        {
            out[i].normal[0] = sum[0] / length;
            out[i].normal[1] = sum[1] / length;
            out[i].normal[2] = sum[2] / length;
        }
    }
}

// Fills the submesh's indices (a resize even when none are kept, as for a counted triangles element).
void StoreIndices(SUBMESH* submesh, const std::vector<uint16_t>& indices)
{
    const int count = static_cast<int>(indices.size());
    if (submesh->indices.Resize(count) && count > 0)
    {
        std::memcpy(submesh->indices.Indices(), indices.data(), indices.size() * sizeof(uint16_t));
    }
}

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
        if (indices[i].empty())
        {
            ReportSkipped(PrimitiveName(primitives[i], geometry), "no triangles to draw");
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The two ways a mesh is built.

// Every imported primitive lists one index per corner: vertex i is entry i of every source. The engine's own
// reading by id, then (extended import only) the fields it left empty from the sources the inputs name.
void ImportDirect(ELEMENT geometry, const std::vector<ELEMENT>& children, const std::vector<ELEMENT>& primitives,
                  MESH* mesh, ELEMENT instance)
{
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
                if (layout.fields[f].source < 0)
                {
                    layout.fields[f] = own.fields[f];
                }
            }
        }
        if (!filled.positions && layout.fields[kPositionField].source >= 0)
        {
            const SOURCE_VALUES& positions = sources[layout.fields[kPositionField].source];
            filled.positionsTruncated = positions.entries > kMaxMeshVertices;
            const int count = static_cast<int>(std::min(positions.entries, kMaxMeshVertices));
            if (mesh->vertices.Resize(count, mesh->skinned) && count > 0)
            {
                VERTEX* vertices = mesh->vertices.Vertices();
                std::memset(vertices, 0, sizeof(VERTEX) * static_cast<size_t>(count));
                for (int i = 0; i < count; ++i)
                {
                    ReadEntry(positions, i, 3, vertices[i].position);
                    vertices[i].position[3] = 1.0f;
                }
            }
        }
        VERTEX* vertices = mesh->vertices.Vertices();
        const int count = mesh->vertices.count;
        if (!filled.normals && layout.fields[kNormalField].source >= 0)
        {
            filled.normals = count > 0;
            for (int i = 0; i < count; ++i)
            {
                ReadEntry(sources[layout.fields[kNormalField].source], i, 3, vertices[i].normal);
            }
        }
        if (!filled.texCoords && layout.fields[kTexCoord0Field].source >= 0)
        {
            const int second = layout.fields[kTexCoord1Field].source >= 0 ? layout.fields[kTexCoord1Field].source
                                                                          : layout.fields[kTexCoord0Field].source;
            for (int i = 0; i < count; ++i)
            {
                float uv[2] = {0.0f, 0.0f};
                if (ReadEntry(sources[layout.fields[kTexCoord0Field].source], i, 2, uv))
                {
                    vertices[i].texCoord0[0] = uv[0];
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

    const int vertexCount = mesh->vertices.count;
    std::vector<std::vector<uint16_t>> indexLists;
    std::vector<PRIMITIVE_CORNERS> cornerLists(primitives.size());
    long long lostToTheLimit = 0;
    for (size_t i = 0; i < primitives.size(); ++i)
    {
        ELEMENT primitive = primitives[i];
        SUBMESH* submesh = new SUBMESH;
        AppendToList(&mesh->parts, submesh);
        const PRIMITIVE_KIND kind = KindOf(primitive);
        if (kind == kTriangles)
        {
            lostToTheLimit += ReadTrianglesCountingLosses(submesh, primitive, vertexCount);
        }
        else
        {
            PRIMITIVE_CORNERS& corners = cornerLists[i];
            ReadCorners(primitive, kind, 1, &corners);
            const VERTEX* vertices = mesh->vertices.Vertices();
            TriangulatePolygons(&corners,
                                [&](int corner)
                                {
                                    const int at = corners.numbers[static_cast<size_t>(corner)];
                                    if (at < 0 || at >= vertexCount)
                                    {
                                        return std::array<float, 3>{0.0f, 0.0f, 0.0f};
                                    }
                                    const float* p = vertices[at].position;
                                    return std::array<float, 3>{p[0], p[1], p[2]};
                                });
            std::vector<uint16_t> indices;
            indices.reserve(corners.triangles.size());
            for (size_t t = 0; t + 2 < corners.triangles.size(); t += 3)
            {
                int v[3];
                bool fits = true;
                for (size_t k = 0; k < 3; ++k)
                {
                    v[k] = corners.numbers[static_cast<size_t>(corners.triangles[t + k])];
                    fits = fits && v[k] >= 0 && v[k] < vertexCount;
                }
                if (fits)
                {
                    indices.insert(indices.end(), {uint16_t(v[0]), uint16_t(v[1]), uint16_t(v[2])});
                }
                else if (filled.positionsTruncated)
                {
                    ++lostToTheLimit;
                }
            }
            if (ReadIntAttribute(primitive, "count") != 0)
            {
                StoreIndices(submesh, indices);
            }
        }
        BindSubmeshMaterial(primitive, submesh, instance);
        indexLists.emplace_back(submesh->indices.Indices(), submesh->indices.Indices() + submesh->indices.count);
    }
    if (filled.positionsTruncated)
    {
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
        VERTEX* vertices = mesh->vertices.Vertices();
        const std::vector<VERTEX> copy(vertices, vertices + vertexCount);
        std::vector<float> sums(static_cast<size_t>(vertexCount) * 3, 0.0f);
        std::vector<float*> sumOfVertex(static_cast<size_t>(vertexCount));
        for (size_t i = 0; i < sumOfVertex.size(); ++i)
        {
            sumOfVertex[i] = &sums[i * 3];
        }
        SmoothNormals(copy, indexLists, sumOfVertex, std::vector<bool>(static_cast<size_t>(vertexCount), true),
                      vertices);
    }
}

// The index tuple one vertex is made from: the layout's sources and the entry of each (-1: no such field).
struct VERTEX_KEY
{
    int32_t layout;
    int32_t entry[kFieldCount];

    bool operator==(const VERTEX_KEY& other) const
    {
        return layout == other.layout && entry[0] == other.entry[0] && entry[1] == other.entry[1] &&
               entry[2] == other.entry[2] && entry[3] == other.entry[3];
    }
};

uint32_t HashOf(const VERTEX_KEY& key)
{
    uint64_t h = static_cast<uint32_t>(key.layout) * 0x9E3779B97F4A7C15ull;
    for (int32_t e : key.entry)
    {
        h = (h ^ static_cast<uint32_t>(e)) * 0xFF51AFD7ED558CCDull;
    }
    return static_cast<uint32_t>(h ^ (h >> 29));
}

// Open-addressing table from index tuple to vertex number, sized once for the mesh.
class VERTEX_TABLE
{
public:
    explicit VERTEX_TABLE(size_t expected)
    {
        size_t capacity = 16;
        while (capacity < expected * 2)
        {
            capacity *= 2;
        }
        slots.assign(capacity, -1);
        mask = capacity - 1;
    }
    // The vertex of key, or -1; *slot receives where key is or would go.
    int32_t Find(const VERTEX_KEY& key, const std::vector<VERTEX_KEY>& keys, size_t* slot) const
    {
        size_t at = HashOf(key) & mask;
        while (slots[at] >= 0)
        {
            if (keys[static_cast<size_t>(slots[at])] == key)
            {
                *slot = at;
                return slots[at];
            }
            at = (at + 1) & mask;
        }
        *slot = at;
        return -1;
    }
    void Set(size_t slot, int32_t vertex) { slots[slot] = vertex; }

private:
    std::vector<int32_t> slots;
    size_t mask = 0;
};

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
    size_t totalCorners = 0;
    for (size_t i = 0; i < primitives.size(); ++i)
    {
        layouts.push_back(ReadLayout(primitives[i], &sources));
        const PRIMITIVE_LAYOUT& layout = layouts.back();
        std::array<int, kFieldCount> signature;
        for (int f = 0; f < kFieldCount; ++f)
        {
            signature[static_cast<size_t>(f)] = layout.fields[f].source;
        }
        const auto known = std::find(signatures.begin(), signatures.end(), signature);
        signatureOf.push_back(static_cast<int>(known - signatures.begin()));
        if (known == signatures.end())
        {
            signatures.push_back(signature);
        }

        PRIMITIVE_CORNERS& corners = cornerLists[i];
        ReadCorners(primitives[i], KindOf(primitives[i]), layout.tupleSize, &corners);
        const FIELD_INPUT position = layout.fields[kPositionField];
        TriangulatePolygons(
            &corners,
            [&](int corner)
            {
                std::array<float, 3> p = {0.0f, 0.0f, 0.0f};
                if (position.source >= 0)
                {
                    ReadEntry(sources[position.source],
                              corners.numbers[static_cast<size_t>(corner * layout.tupleSize + position.offset)], 3,
                              p.data());
                }
                return p;
            });
        totalCorners += corners.triangles.size();
    }

    std::vector<VERTEX> vertices;
    std::vector<VERTEX_KEY> keys;
    const size_t expected = std::min<size_t>(totalCorners, kMaxMeshVertices);
    vertices.reserve(expected);
    keys.reserve(expected);
    VERTEX_TABLE table(expected);
    std::vector<std::vector<uint16_t>> indexLists(primitives.size());
    long long dropped = 0;

    for (size_t i = 0; i < primitives.size(); ++i)
    {
        const PRIMITIVE_LAYOUT& layout = layouts[i];
        const PRIMITIVE_CORNERS& corners = cornerLists[i];
        std::vector<uint16_t>& indices = indexLists[i];
        indices.reserve(corners.triangles.size());
        for (size_t t = 0; t + 2 < corners.triangles.size(); t += 3)
        {
            VERTEX_KEY key[3];
            int32_t vertex[3];
            size_t slot[3];
            bool valid = true;
            int added = 0;
            for (size_t k = 0; k < 3 && valid; ++k)
            {
                const int* numbers = &corners.numbers[static_cast<size_t>(corners.triangles[t + k] * layout.tupleSize)];
                key[k].layout = signatureOf[i];
                for (int f = 0; f < kFieldCount; ++f)
                {
                    const FIELD_INPUT& input = layout.fields[f];
                    key[k].entry[f] = input.source >= 0 ? numbers[input.offset] : -1;
                    if (input.source >= 0 && (key[k].entry[f] < 0 || key[k].entry[f] >= sources[input.source].entries))
                    {
                        valid = false; // an index its source does not have: the triangle is left out
                    }
                }
                valid = valid && layout.fields[kPositionField].source >= 0;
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
                        repeat = repeat || (vertex[j] < 0 && key[j] == key[k]);
                    }
                    added += repeat ? 0 : 1;
                }
            }
            if (!valid)
            {
                continue;
            }
            if (static_cast<long long>(vertices.size()) + added > kMaxMeshVertices)
            {
                ++dropped;
                continue;
            }
            for (size_t k = 0; k < 3; ++k)
            {
                if (vertex[k] >= 0)
                {
                    continue;
                }
                size_t at = 0;
                vertex[k] = table.Find(key[k], keys, &at);
                if (vertex[k] >= 0)
                {
                    continue; // made a moment ago by an earlier corner of this triangle
                }
                vertex[k] = static_cast<int32_t>(vertices.size());
                table.Set(at, vertex[k]);
                keys.push_back(key[k]);
                VERTEX made;
                std::memset(&made, 0, sizeof(made));
                ReadEntry(sources[layout.fields[kPositionField].source], key[k].entry[kPositionField], 3,
                          made.position);
                made.position[3] = 1.0f;
                if (layout.fields[kNormalField].source >= 0)
                {
                    ReadEntry(sources[layout.fields[kNormalField].source], key[k].entry[kNormalField], 3, made.normal);
                }
                if (layout.fields[kTexCoord0Field].source >= 0)
                {
                    float uv[2] = {0.0f, 0.0f};
                    ReadEntry(sources[layout.fields[kTexCoord0Field].source], key[k].entry[kTexCoord0Field], 2, uv);
                    made.texCoord0[0] = uv[0];
                    made.texCoord0[1] = 1.0f - uv[1];
                    made.texCoord1[0] = made.texCoord0[0];
                    made.texCoord1[1] = made.texCoord0[1];
                }
                if (layout.fields[kTexCoord1Field].source >= 0)
                {
                    float uv[2] = {0.0f, 0.0f};
                    ReadEntry(sources[layout.fields[kTexCoord1Field].source], key[k].entry[kTexCoord1Field], 2, uv);
                    made.texCoord1[0] = uv[0];
                    made.texCoord1[1] = 1.0f - uv[1];
                }
                vertices.push_back(made);
            }
            indices.insert(indices.end(), {uint16_t(vertex[0]), uint16_t(vertex[1]), uint16_t(vertex[2])});
        }
    }

    // Vertices of layouts without normals get smooth ones, summed over every triangle that shares the position.
    std::vector<bool> wantsNormal(vertices.size());
    bool anyWanted = false;
    for (size_t v = 0; v < vertices.size(); ++v)
    {
        wantsNormal[v] = signatures[static_cast<size_t>(keys[v].layout)][kNormalField] < 0;
        anyWanted = anyWanted || wantsNormal[v];
    }
    if (anyWanted)
    {
        std::vector<float*> sumOfVertex(vertices.size());
        for (size_t v = 0; v < vertices.size(); ++v)
        {
            SOURCE_VALUES& positions = sources[signatures[static_cast<size_t>(keys[v].layout)][kPositionField]];
            if (positions.normalSums.empty())
            {
                positions.normalSums.assign(static_cast<size_t>(positions.entries) * 3, 0.0f);
            }
            sumOfVertex[v] = &positions.normalSums[static_cast<size_t>(keys[v].entry[kPositionField]) * 3];
        }
        SmoothNormals(vertices, indexLists, sumOfVertex, wantsNormal, vertices.data());
    }

    const int vertexCount = static_cast<int>(vertices.size());
    if (vertexCount > 0 && mesh->vertices.Resize(vertexCount, mesh->skinned))
    {
        std::memcpy(mesh->vertices.Vertices(), vertices.data(), vertices.size() * sizeof(VERTEX));
        if (mesh->skinned)
        {
            mesh->vertexPositions.resize(vertices.size());
            for (size_t v = 0; v < vertices.size(); ++v)
            {
                mesh->vertexPositions[v] = keys[v].entry[kPositionField];
            }
        }
    }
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
        const PRIMITIVE_KIND kind = KindOf(child);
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
        primitives.push_back(child);
        severalOffsets = severalOffsets || TupleSizeOf(child) > 1;
    }
    if (severalOffsets)
    {
        ImportDeIndexed(geometry, primitives, mesh, instance);
    }
    else
    {
        ImportDirect(geometry, children, primitives, mesh, instance);
    }
}

void ReadMeshSource(ELEMENT child, MESH* mesh)
{
    FILLED_BY_ID filled;
    ReadSourceById(child, mesh, &filled);
}

void ReadTriangles(SUBMESH* submesh, ELEMENT triangles, int vertexCount)
{
    ReadTrianglesCountingLosses(submesh, triangles, vertexCount);
}

bool CanImportGeometry(ELEMENT geometry)
{
    if (!geometry)
    {
        return false;
    }
    std::string reason;
    ELEMENT triangles = DescendantElement(geometry, "triangles");
    if (triangles)
    {
        if (ReadIntAttribute(triangles, "count") != 0)
        {
            return true;
        }
        reason = "its first triangles element counts no triangles";
    }
    else
    {
        ELEMENT meshElement = ChildElement(geometry, "mesh");
        ELEMENT first = nullptr;
        for (ELEMENT child = FirstChildElement(meshElement); child && !first; child = NextSiblingElement(child))
        {
            first = IsExtendedKind(KindOf(child)) ? child : nullptr;
        }
        if (!meshElement)
        {
            reason = "no mesh";
        }
        else if (!first)
        {
            reason = "no triangles, polylist, polygons, trifans or tristrips";
        }
        else if (!g_ImportOptions.extended)
        {
            reason = std::string(ElementName(first)) + " only: read by the extended import";
        }
        else if (ReadIntAttribute(first, "count") != 0)
        {
            return true;
        }
        else
        {
            reason = "its first " + std::string(ElementName(first)) + " counts nothing";
        }
    }
    const std::string what = GeometryName(geometry);
    for (const IMPORT_SKIP& skip : g_ImportReport.skipped)
    {
        if (skip.what == what && skip.reason == reason)
        {
            return false;
        }
    }
    ReportSkipped(what, reason);
    return false;
}
