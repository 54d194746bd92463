// Slot allocation in the GL object table.
#include "render/gl_object_table.h"

// Hands out indices into one growing array, taking released ones off a stack before appending, so
// an index stays valid even when the array moves in memory.
GL_OBJECT_TABLE g_GlObjectTable;

namespace
{
constexpr size_t kReservedSlots = 512;
}

GL_OBJECT_TABLE::GL_OBJECT_TABLE()
{
    slots.reserve(kReservedSlots);
    freeSlots.reserve(kReservedSlots);
}

int32_t GL_OBJECT_TABLE::AllocSlot()
{
    if (!freeSlots.empty())
    {
        const int32_t index = freeSlots.back();
        freeSlots.pop_back();
        // Only the kind needs setting: ReleaseSlot already zeroed glName.
        slots[size_t(index)].kind = kSlotAllocated;
        return index;
    }
    slots.push_back({kSlotAllocated, 0});
    return int32_t(slots.size() - 1);
}

void GL_OBJECT_TABLE::ReleaseSlot(int32_t index)
{
    if (slots.empty())
    {
        return;
    }
    slots[size_t(index)] = {kSlotFree, 0};
    freeSlots.push_back(index);
}
