// Mesh sources and primitive layouts: the numbers of a `source` read through its accessor (stride, offset, count),
// once per mesh, and the layout of a primitive element's corners (which number of a corner indexes which source
// for each vertex field, through the primitive's inputs and its `vertices` element). Also the rule that tells a
// vertex field from a source's id, which the engine's own reading goes by.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

#include "import/element.h"

constexpr long long kMaxMeshVertices = 65536; // what one mesh's 16-bit indices can address
// Numbers per corner a primitive may have: far more inputs than any primitive lists. A greater input offset would
// only make every corner a long run of numbers (and its arithmetic overflow), so such a primitive is not read.
constexpr int kMaxTupleSize = 64;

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

// The field a source's id names, tested in the order the engine has always used: the tangents and binormals of
// map channel 1 (never read) before positions, normals and texture coordinates.
FIELD FieldOfId(std::string_view id);
// True for the ids of map channel 1, whose texture coordinates carry three components per entry.
bool IdNamesMapChannel1(std::string_view id);

// The numbers of one source with the accessor that lays them out.
struct SOURCE_VALUES
{
    ELEMENT element = nullptr;
    FIELD field = kNoField; // the field it was first found for, which decides a missing stride
    bool read = false;      // numbers, stride, first and entries are filled
    std::vector<float> numbers;
    int stride = 3;                // numbers per entry
    int first = 0;                 // numbers before the first entry
    long long entries = 0;         // the accessor's count (or every entry the numbers hold)
    std::vector<float> normalSums; // smooth normals: area-weighted face normals summed per entry, 3 per entry
};

// Reads each source once per mesh, and only when its values are asked for: a mesh whose fields the reading by id
// already filled never reads them a second time.
class MESH_SOURCES
{
public:
    // Index of the source element's values; -1 for an element that holds no float_array. The field decides the
    // stride of a source whose accessor gives none.
    int Find(ELEMENT source, FIELD field);

    // The values of a source Find returned, read on first use.
    SOURCE_VALUES& operator[](int index)
    {
        SOURCE_VALUES& values = sources[static_cast<size_t>(index)];
        if (!values.read)
        {
            Read(values);
        }
        return values;
    }

private:
    void Read(SOURCE_VALUES& values);

    std::vector<SOURCE_VALUES> sources;
};

// Copies up to `components` numbers (2 or 3) of entry `index` (fewer when the stride is smaller; missing ones stay
// as they are). False when the entry is not in the source. Inline: the de-indexing calls it for every field of
// every vertex.
inline bool ReadEntry(const SOURCE_VALUES& source, long long index, int components, float* out)
{
    if (index < 0 || index >= source.entries)
    {
        return false;
    }
    const size_t at = static_cast<size_t>(source.first + index * source.stride);
    const size_t n = std::min<size_t>(static_cast<size_t>(std::min(components, source.stride)),
                                      source.numbers.size() > at ? source.numbers.size() - at : 0);
    // One store per number: the compiler turns a loop over them into a call to the library's copy, which cost
    // more than the copy itself (a sixteenth of a large document's load).
    const float* from = source.numbers.data() + at;
    if (n > 0)
    {
        out[0] = from[0];
    }
    if (n > 1)
    {
        out[1] = from[1];
    }
    if (components > 2 && n > 2)
    {
        out[2] = from[2];
    }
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

// The layout of a primitive's corners: which number of a corner indexes which source. Inputs with a negative
// offset are ignored. The default import takes a source only when its id also names its field (the engine's own
// rule); the extended import goes by the input's semantic alone. The lowest TEXCOORD set fills texture unit 0,
// the next other set unit 1; a NORMAL of the primitive wins over one of its `vertices`.
PRIMITIVE_LAYOUT ReadLayout(ELEMENT primitive, MESH_SOURCES* sources);
// Numbers per corner in a primitive's `p`, without reading any source; 0 when an input's offset is
// negative or kMaxTupleSize or more (the primitive is not read).
int TupleSizeOf(ELEMENT primitive);
