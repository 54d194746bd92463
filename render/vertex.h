// The vertex record handed to GL as it is: the draw path points the client arrays and the skinning attributes
// at these byte offsets with a stride of 88.
#pragma once

#include <cstddef>
#include <cstdint>

struct VERTEX
{
    float position[4]; // x, y, z, w (1 for points)
    float normal[3];
    float texCoord0[2];    // u, v of texture unit 0
    float texCoord1[2];    // u, v of texture unit 1
    float jointIndices[4]; // joint numbers as floats (skinned meshes); -1 means no joint
    float jointWeights[4]; // the matching weights, used as stored
    uint8_t reserved[12];  // never read by the renderer
};

static_assert(sizeof(VERTEX) == 88, "VERTEX is the 88-byte GL vertex layout");
static_assert(offsetof(VERTEX, position) == 0, "VERTEX layout");
static_assert(offsetof(VERTEX, normal) == 16, "VERTEX layout");
static_assert(offsetof(VERTEX, texCoord0) == 28, "VERTEX layout");
static_assert(offsetof(VERTEX, texCoord1) == 36, "VERTEX layout");
static_assert(offsetof(VERTEX, jointIndices) == 44, "VERTEX layout");
static_assert(offsetof(VERTEX, jointWeights) == 60, "VERTEX layout");
static_assert(offsetof(VERTEX, reserved) == 76, "VERTEX layout");

constexpr int kVertexStride = 88; // bytes
constexpr int kIndexStride = 2;   // bytes of one 16-bit index

// Makes *vertex a point at the origin (w 1) with every other field zero, one field at a time. The import fills
// tens of thousands of vertices a load: a copy of a blank local or a library clear of each (which the compiler
// makes of a brace initialiser) cost more than the writing.
inline void MakeBlankVertex(VERTEX* vertex)
{
    for (int k = 0; k < 3; ++k)
    {
        vertex->position[k] = 0.0f;
        vertex->normal[k] = 0.0f;
    }
    vertex->position[3] = 1.0f;
    for (int k = 0; k < 2; ++k)
    {
        vertex->texCoord0[k] = 0.0f;
        vertex->texCoord1[k] = 0.0f;
    }
    for (int k = 0; k < 4; ++k)
    {
        vertex->jointIndices[k] = 0.0f;
        vertex->jointWeights[k] = 0.0f;
    }
    for (uint8_t& byte : vertex->reserved)
    {
        byte = 0;
    }
}
