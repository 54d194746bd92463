// The vertex table of de-indexing (see vertex_table.h).
#include "import/vertex_table.h"

#include <algorithm>

namespace
{

// Two products of the five numbers, mixed by a third multiply whose high half depends on every bit of them.
uint32_t HashOf(const VERTEX_KEY& key)
{
    const uint64_t first = uint64_t(static_cast<uint32_t>(key.entry[0])) << 32 | static_cast<uint32_t>(key.entry[1]);
    const uint64_t second = uint64_t(static_cast<uint32_t>(key.entry[2])) << 32 | static_cast<uint32_t>(key.entry[3]);
    const uint64_t mixed =
        (first * 0x9E3779B97F4A7C15ull) ^ (second * 0xC2B2AE3D27D4EB4Full) ^ static_cast<uint32_t>(key.layout);
    return static_cast<uint32_t>((mixed * 0xFF51AFD7ED558CCDull) >> 32);
}

} // namespace

void VERTEX_TABLE::PlaceKeys(const std::vector<VERTEX_KEY>& keys)
{
    if (slots.empty())
    {
        size_t capacity = 16;
        while (capacity < expected * 2)
        {
            capacity *= 2;
        }
        slots.assign(capacity, 0);
        mask = capacity - 1;
    }
    // The keys are distinct: each goes to the first empty slot of its probe.
    for (; placed < keys.size(); ++placed)
    {
        const uint32_t hash = HashOf(keys[placed]);
        size_t at = hash & mask;
        while (slots[at] != 0)
        {
            at = (at + 1) & mask;
        }
        slots[at] = uint64_t(hash) << 32 | (static_cast<uint32_t>(placed) + 1);
    }
}

int32_t VERTEX_TABLE::Find(const VERTEX_KEY& key, const std::vector<VERTEX_KEY>& keys, VERTEX_SLOT* slot)
{
    // An entry greater than any a vertex has: no vertex's key can equal this one.
    const bool beyond = (key.entry[0] > greatest[0]) | (key.entry[1] > greatest[1]) | (key.entry[2] > greatest[2]) |
                        (key.entry[3] > greatest[3]);
    if (beyond)
    {
        *slot = {VERTEX_SLOT::kUnplaced, 0};
        return -1;
    }
    // Called for every corner; the table rarely has keys to place.
    if (slots.empty() || placed < keys.size())
    {
        PlaceKeys(keys);
    }
    const uint32_t hash = HashOf(key);
    size_t at = hash & mask;
    for (uint64_t held; (held = slots[at]) != 0; at = (at + 1) & mask)
    {
        if (uint32_t(held >> 32) == hash)
        {
            const int32_t vertex = static_cast<int32_t>(uint32_t(held) - 1);
            if (keys[static_cast<size_t>(vertex)] == key)
            {
                *slot = {at, hash};
                return vertex;
            }
        }
    }
    *slot = {at, hash};
    return -1;
}

void VERTEX_TABLE::Set(const VERTEX_SLOT& slot, const VERTEX_KEY& key, int32_t vertex)
{
    for (int f = 0; f < kFieldCount; ++f)
    {
        greatest[f] = std::max(greatest[f], key.entry[f]);
    }
    if (slot.at == VERTEX_SLOT::kUnplaced)
    {
        return; // placed with the others when a look-up first needs the table
    }
    slots[slot.at] = uint64_t(slot.hash) << 32 | (static_cast<uint32_t>(vertex) + 1);
    placed = static_cast<size_t>(vertex) + 1;
}
