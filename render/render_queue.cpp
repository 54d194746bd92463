// Queueing and the seven sort orders of the render queue.
#include "render/render_queue.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "scene/camera.h"
#include "scene/scene_globals.h"

namespace
{
constexpr size_t kReservedItems = 15;

struct CAMERA_POINT
{
    float x, y, z;
};

CAMERA_POINT ActiveCameraPosition()
{
    if (!g_ActiveCamera)
    {
        return {0.0f, 0.0f, 0.0f};
    }
    const float* m = g_ActiveCamera->matrix.m;
    return {m[12], m[13], m[14]};
}

// A NaN key (a position read from a broken document) would make the comparison inconsistent, which the sort
// may answer with reads outside the list; it sorts as the farthest item instead.
float SortableKey(float key)
{
    return std::isnan(key) ? std::numeric_limits<float>::infinity() : key;
}

float SquaredDistance(const CAMERA_POINT& c, const RENDER_ITEM& item)
{
    const float dx = c.x - item.position.x;
    const float dy = c.y - item.position.y;
    const float dz = c.z - item.position.z;
    const float dw = 1.0f - item.position.w;
    return SortableKey(dx * dx + dy * dy + dz * dz + dw * dw);
}

float DepthDistance(const CAMERA_POINT& c, const RENDER_ITEM& item)
{
    return SortableKey(std::fabs(c.z - item.position.z));
}

// A distance sort orders (key, position) pairs with the list's comparison on the keys, then moves the items into
// that order once: each key is computed once instead of at every comparison, and the sort moves 8 bytes instead of
// an item. The pairs see the same comparisons and moves as the items would, so the order is the same, ties
// included. The two arrays keep their room from frame to frame.
struct SORT_KEY
{
    float key;
    uint32_t index;
};

std::vector<SORT_KEY> g_SortKeys;
std::vector<RENDER_ITEM> g_SortScratch;

template <typename KEY, typename BEFORE> void SortByKey(std::vector<RENDER_ITEM>* list, KEY key, BEFORE before)
{
    g_SortKeys.clear();
    for (size_t i = 0; i < list->size(); ++i)
    {
        g_SortKeys.push_back({key((*list)[i]), uint32_t(i)});
    }
    std::sort(g_SortKeys.begin(), g_SortKeys.end(),
              [&before](const SORT_KEY& a, const SORT_KEY& b) { return before(a.key, b.key); });
    g_SortScratch.assign(list->begin(), list->end());
    for (size_t i = 0; i < g_SortKeys.size(); ++i)
    {
        (*list)[i] = g_SortScratch[g_SortKeys[i].index];
    }
}

uintptr_t MaterialKey(const RENDER_ITEM& item)
{
    return reinterpret_cast<uintptr_t>(item.submesh ? item.submesh->material : nullptr);
}
} // namespace

RENDER_QUEUE::RENDER_QUEUE()
{
    opaqueItems.reserve(kReservedItems);
    transparentItems.reserve(kReservedItems);
}

void QueueItem(RENDER_QUEUE* queue, const RENDER_ITEM& item)
{
    const MATERIAL* material = item.submesh ? item.submesh->material : nullptr;
    if (item.drawProperties.alpha < 1.0f || (material && material->hasAlpha))
    {
        queue->transparentItems.push_back(item);
    }
    else
    {
        queue->opaqueItems.push_back(item);
    }
}

void SortItems(std::vector<RENDER_ITEM>* list, int32_t mode)
{
    const CAMERA_POINT c = ActiveCameraPosition();
    switch (mode)
    {
    case kSortFarToNear:
        SortByKey(
            list, [&c](const RENDER_ITEM& item) { return SquaredDistance(c, item); },
            [](float a, float b) { return a > b; });
        break;
    case kSortNearToFar:
        SortByKey(
            list, [&c](const RENDER_ITEM& item) { return SquaredDistance(c, item); },
            [](float a, float b) { return a < b; });
        break;
    case kSortFarToNearZ:
        SortByKey(
            list, [&c](const RENDER_ITEM& item) { return DepthDistance(c, item); },
            [](float a, float b) { return a > b; });
        break;
    case kSortNearToFarZ:
        SortByKey(
            list, [&c](const RENDER_ITEM& item) { return DepthDistance(c, item); },
            [](float a, float b) { return a < b; });
        break;
    case kSortByProgram:
        std::sort(list->begin(), list->end(),
                  [](const RENDER_ITEM& a, const RENDER_ITEM& b)
                  { return reinterpret_cast<uintptr_t>(a.program) < reinterpret_cast<uintptr_t>(b.program); });
        break;
    case kSortByMaterial:
        std::sort(list->begin(), list->end(),
                  [](const RENDER_ITEM& a, const RENDER_ITEM& b) { return MaterialKey(a) < MaterialKey(b); });
        break;
    default:
        break;
    }
}

void ClearQueue(RENDER_QUEUE* queue)
{
    queue->opaqueItems.clear();
    queue->transparentItems.clear();
}
