// The vertex table of de-indexing (see vertex_table.h).
#include "import/vertex_table.h"

namespace
{

uint32_t HashOf(const VERTEX_KEY& key)
{
    uint64_t h = static_cast<uint32_t>(key.layout) * 0x9E3779B97F4A7C15ull;
    for (int32_t e : key.entry)
    {
        h = (h ^ static_cast<uint32_t>(e)) * 0xFF51AFD7ED558CCDull;
    }
    return static_cast<uint32_t>(h ^ (h >> 29));
}

} // namespace

VERTEX_TABLE::VERTEX_TABLE(size_t expected)
{
    size_t capacity = 16;
    while (capacity < expected * 2)
    {
        capacity *= 2;
    }
    slots.assign(capacity, -1);
    mask = capacity - 1;
}

int32_t VERTEX_TABLE::Find(const VERTEX_KEY& key, const std::vector<VERTEX_KEY>& keys, size_t* slot) const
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
