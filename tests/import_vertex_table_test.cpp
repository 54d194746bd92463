// The vertex table of de-indexing against a map from index tuple to vertex, used as the mesh import uses it: the
// corners of each triangle looked up first, then the new ones added in turn, each looked up again once the
// triangle has added one. Keys the table knows to be new are placed only when a later key may repeat one.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "import/vertex_table.h"

namespace
{

using KEY_TUPLE = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t>;

KEY_TUPLE Tuple(const VERTEX_KEY& key)
{
    return {key.layout, key.entry[0], key.entry[1], key.entry[2], key.entry[3]};
}

// How the corners of a case are made: each field's entry drawn from a range, or counting up corner by corner as
// exporters number per-corner normals, or each corner's own but out of order (as the two triangles of a quad take
// its corners), or absent (-1).
struct KEY_SHAPE
{
    const char* what;
    int layouts;            // layout signatures drawn from
    int range[kFieldCount]; // entries drawn from 0 to range - 1; 0: counting up; -2: every corner its own entry,
                            // in the order 3, 2, 1, 0, 7, 6, 5, 4, ...; -1: no such field
    int trianglesDropped;   // out of 100, triangles the import leaves out after looking their corners up
};

VERTEX_KEY MakeKey(const KEY_SHAPE& shape, std::mt19937& random, int32_t* counter)
{
    VERTEX_KEY key;
    key.layout = std::uniform_int_distribution<int32_t>(0, shape.layouts - 1)(random);
    for (int f = 0; f < kFieldCount; ++f)
    {
        const int range = shape.range[f];
        key.entry[f] = range == -1   ? -1
                       : range == -2 ? (*counter)++ ^ 3
                       : range == 0  ? (*counter)++
                                     : std::uniform_int_distribution<int32_t>(0, range - 1)(random);
    }
    return key;
}

} // namespace

TEST(ImportVertexTable, GivesEachDistinctKeyOneVertexAsAMapWould)
{
    const KEY_SHAPE shapes[] = {
        {"every corner new: a normal of its own per corner", 1, {50, 0, -1, -1}, 0},
        {"every corner new, out of order", 1, {50, -2, -1, -1}, 0},
        {"a normal of its own per corner out of order, and repeats", 1, {4, -2, 3, -1}, 20},
        {"shared positions and normals", 1, {30, 8, -1, -1}, 0},
        {"few distinct keys, many repeats", 2, {3, 2, 2, -1}, 0},
        {"two layouts over the same entries", 2, {20, 20, 5, 5}, 0},
        {"counting up with repeats mixed in", 1, {5, 0, -1, -1}, 0},
        {"triangles left out after their look-ups", 1, {10, 6, 4, -1}, 30},
        {"single field", 1, {40, -1, -1, -1}, 0},
    };
    std::mt19937 random(16122026);
    for (const KEY_SHAPE& shape : shapes)
    {
        SCOPED_TRACE(shape.what);
        for (int run = 0; run < 40; ++run)
        {
            const int triangles = std::uniform_int_distribution<int>(0, 400)(random);
            VERTEX_TABLE table(static_cast<size_t>(triangles) * 3);
            std::vector<VERTEX_KEY> keys;
            std::map<KEY_TUPLE, int32_t> reference;
            int32_t counter = 0;
            for (int t = 0; t < triangles; ++t)
            {
                VERTEX_KEY key[3];
                int32_t vertex[3];
                VERTEX_SLOT slot[3];
                for (int k = 0; k < 3; ++k)
                {
                    // Now and then a corner repeats the one before it within the triangle, or restarts the count.
                    const int dice = std::uniform_int_distribution<int>(0, 9)(random);
                    key[k] = k > 0 && dice == 0 ? key[k - 1] : MakeKey(shape, random, &counter);
                    counter = dice == 1 ? 0 : counter;
                    vertex[k] = table.Find(key[k], keys, &slot[k]);
                    const auto known = reference.find(Tuple(key[k]));
                    ASSERT_EQ(vertex[k], known == reference.end() ? -1 : known->second) << "triangle " << t;
                }
                if (std::uniform_int_distribution<int>(0, 99)(random) < shape.trianglesDropped)
                {
                    continue;
                }
                bool tableChanged = false;
                for (int k = 0; k < 3; ++k)
                {
                    if (vertex[k] >= 0)
                    {
                        continue;
                    }
                    VERTEX_SLOT at = slot[k];
                    if (tableChanged)
                    {
                        vertex[k] = table.Find(key[k], keys, &at);
                        const auto known = reference.find(Tuple(key[k]));
                        ASSERT_EQ(vertex[k], known == reference.end() ? -1 : known->second) << "triangle " << t;
                        if (vertex[k] >= 0)
                        {
                            continue;
                        }
                    }
                    vertex[k] = static_cast<int32_t>(keys.size());
                    table.Set(at, key[k], vertex[k]);
                    keys.push_back(key[k]);
                    reference.emplace(Tuple(key[k]), vertex[k]);
                    tableChanged = true;
                }
            }
            // Every key made is found again, whatever state the table was left in.
            for (size_t v = 0; v < keys.size(); ++v)
            {
                VERTEX_SLOT at;
                ASSERT_EQ(table.Find(keys[v], keys, &at), static_cast<int32_t>(v));
            }
        }
    }
}
