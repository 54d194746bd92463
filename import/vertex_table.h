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

// Where a key is or would go in the table, with the key's hash; kUnplaced for a key the table knows to be new
// without looking.
struct VERTEX_SLOT
{
    static constexpr size_t kUnplaced = SIZE_MAX;
    size_t at = 0;
    uint32_t hash = 0;
};

// Open-addressing table from index tuple to vertex number, sized for the mesh. Each slot holds the key's hash
// beside the vertex, so a probe compares the key itself only when the hashes agree.
//
// Many exporters give each corner a normal (or another field) of its own, numbered in corner order: then every
// key is new, which the table sees from an entry greater than any vertex has. Such keys are not placed until a
// key comes that may repeat one; the table is filled with all of them then. A mesh whose every corner is new never
// fills it.
class VERTEX_TABLE
{
public:
    explicit VERTEX_TABLE(size_t expected) : expected(expected) {}
    // The vertex of key (keys[v] is the key of vertex v), or -1; *slot receives where key is or would go. Every
    // key a Set gave a vertex must be in keys before the next Find.
    int32_t Find(const VERTEX_KEY& key, const std::vector<VERTEX_KEY>& keys, VERTEX_SLOT* slot);
    // Makes vertex (the next one: keys.size() at the time) the vertex of key, for which Find gave slot; nothing
    // else may have changed the table since.
    void Set(const VERTEX_SLOT& slot, const VERTEX_KEY& key, int32_t vertex);

private:
    // Puts the keys not yet placed, keys[placed] on, into their slots.
    void PlaceKeys(const std::vector<VERTEX_KEY>& keys);

    std::vector<uint64_t> slots; // hash in the high half, vertex + 1 in the low one; 0 when empty
    size_t mask = 0;
    size_t expected = 0; // vertices the mesh may make: the table is sized for them when first needed
    size_t placed = 0;   // keys[0] to keys[placed - 1] are in slots
    int32_t greatest[kFieldCount] = {-1, -1, -1, -1}; // of each field's entries among the vertices' keys
};
