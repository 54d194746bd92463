// The draw requests of one frame as value records in two lists, opaque (drawn first) and transparent, each
// put in order by its own sort mode before drawing. Every scene owns one queue.
#pragma once

#include <cstdint>
#include <vector>

#include "math/matrix.h"
#include "scene/model.h"

struct RENDER_ITEM
{
    DRAW_PROPERTIES drawProperties; // the alpha the item is drawn with, and the depth, cull and blend overrides it
                                    // was queued with (read back for a mesh that several models share)
    MATRIX4 worldMatrix;            // the model's world matrix when queued
    SHADER_PROGRAM* program;        // null: the item is skipped
    MESH* mesh;                     // owner of the vertex buffer and the skinned flag
    ARMATURE* armature;             // skinned meshes only, else null
    bool cpuSkinning;               // skinned meshes only, else false
    SUBMESH* submesh;               // owner of the indices and the material
    VECTOR4 position;               // translation of worldMatrix with w = 1; key of the distance sorts
};

// Sort modes: 0 (and any value outside 1..6) none, 1 far to near, 2 near to far (squared distance to the
// active camera), 3 far to near, 4 near to far along z only, 5 by program, 6 by material.
constexpr int32_t kSortNone = 0;
constexpr int32_t kSortFarToNear = 1;
constexpr int32_t kSortNearToFar = 2;
constexpr int32_t kSortFarToNearZ = 3;
constexpr int32_t kSortNearToFarZ = 4;
constexpr int32_t kSortByProgram = 5;
constexpr int32_t kSortByMaterial = 6;

struct RENDER_QUEUE
{
    int32_t opaqueSortMode = kSortNearToFar;
    int32_t transparentSortMode = kSortFarToNear;
    std::vector<RENDER_ITEM> opaqueItems;      // room for 15 reserved at construction
    std::vector<RENDER_ITEM> transparentItems; // room for 15 reserved at construction

    RENDER_QUEUE();
};

// Appends a copy of item to transparentItems when its alpha is below 1 or its material has hasAlpha, else to
// opaqueItems.
void QueueItem(RENDER_QUEUE* queue, const RENDER_ITEM& item);
// Sorts list by mode (unstable: equal keys end in no particular order); the camera position is the
// translation of g_ActiveCamera's matrix at the time of the call.
void SortItems(std::vector<RENDER_ITEM>* list, int32_t mode);
// Empties both lists; their reserved room stays.
void ClearQueue(RENDER_QUEUE* queue);
