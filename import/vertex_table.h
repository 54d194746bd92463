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

// Open-addressing table from index tuple to vertex number, sized once for the mesh.
class VERTEX_TABLE
{
public:
    explicit VERTEX_TABLE(size_t expected);
    // The vertex of key (keys[v] is the key of vertex v), or -1; *slot receives where key is or would go.
    int32_t Find(const VERTEX_KEY& key, const std::vector<VERTEX_KEY>& keys, size_t* slot) const;
    void Set(size_t slot, int32_t vertex) { slots[slot] = vertex; }

private:
    std::vector<int32_t> slots;
    size_t mask = 0;
};
