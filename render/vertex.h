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
