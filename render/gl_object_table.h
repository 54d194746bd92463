// The one table through which every GL object of the engine (buffers, textures) is referenced: records keep a
// slot index and look the GL name up at each use. Released slots are reused last in, first out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// What a slot holds; recorded for inspection only.
constexpr int32_t kSlotAllocated = 0;
constexpr int32_t kSlotFree = 1;
constexpr int32_t kSlotVertexBuffer = 2;
constexpr int32_t kSlotIndexBuffer = 3;
constexpr int32_t kSlotTexture = 4;

struct GL_OBJECT_SLOT
{
    int32_t kind;
    uint32_t glName; // 0 when none; creators write it in place, e.g. glGenBuffers(1, &slots[i].glName)
};

struct GL_OBJECT_TABLE
{
    std::vector<GL_OBJECT_SLOT> slots; // indexed by slot index
    std::vector<int32_t> freeSlots;    // released indices, a stack

    // Empty, with room for 512 entries in each array.
    GL_OBJECT_TABLE();

    // A free slot (the last released one) or a new one, kind 0.
    int32_t AllocSlot();
    // Marks the slot free ({1, 0}) and makes it the next one AllocSlot returns. The GL object is not deleted.
    void ReleaseSlot(int32_t index);
    // The GL name of a slot that AllocSlot returned.
    uint32_t GetGlName(int32_t index) const { return slots[size_t(index)].glName; }
};

// Lives for the whole process; used only on the thread that owns the GL context.
extern GL_OBJECT_TABLE g_GlObjectTable;
