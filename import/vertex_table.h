// The vertex table of de-indexing: where a primitive gives its inputs several index offsets, each distinct
// combination of indices (one per vertex field) becomes one vertex; the table finds the vertex a combination
// already made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "import/mesh_sources.h"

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

// Where a key is or would go in the table, with the key's hash.
struct VERTEX_SLOT
{
    size_t at = 0;
    uint32_t hash = 0;
};

// Open-addressing table from index tuple to vertex number, sized once for the mesh. Each slot holds the key's
// hash beside the vertex, so a probe compares the key itself only when the hashes agree.
class VERTEX_TABLE
{
public:
    explicit VERTEX_TABLE(size_t expected);
    // The vertex of key (keys[v] is the key of vertex v), or -1; *slot receives where key is or would go.
    int32_t Find(const VERTEX_KEY& key, const std::vector<VERTEX_KEY>& keys, VERTEX_SLOT* slot) const;
    void Set(const VERTEX_SLOT& slot, int32_t vertex)
    {
        slots[slot.at] = uint64_t(slot.hash) << 32 | (static_cast<uint32_t>(vertex) + 1);
    }

private:
    std::vector<uint64_t> slots; // hash in the high half, vertex + 1 in the low one; 0 when empty
    size_t mask = 0;
};
