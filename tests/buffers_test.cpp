// GL object table slots, and vertex and index buffers against real GL: storage grows only when needed, binds
// go through the mirrors, and a failed growth leaves the buffer intact.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/gl.h"
#include "render/buffers.h"
#include "render/gl_object_table.h"
#include "tests/gl_test_support.h"

namespace
{
// Checks the slot table by itself, then vertex and index buffers against a live GL context. The
// fixture makes the window before a buffer test touches GL and puts the real allocator back
// afterwards, so a test that swaps it cannot break the next one. GlCallRecorder counts from where
// it is declared, so its place in a test decides which calls are measured. Buffers share
// g_GlObjectTable and the bound-name mirrors, so what an earlier Resize left bound decides whether
// a later Bind reaches GL.
class BuffersTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureGlWindow(); }
    void TearDown() override { g_BufferRealloc = realloc; }
};

// Reads from whatever is bound to the target, so callers use it right after a Resize, which leaves
// its buffer bound.
GLint BoundBufferParameter(GLenum target, GLenum parameter)
{
    GLint value = 0;
    glGetBufferParameteriv(target, parameter, &value);
    return value;
}

// Returns null as a failing realloc does, with the old block still allocated and valid.
void* RefuseToGrow(void*, size_t)
{
    return nullptr;
}
} // namespace

TEST(GlObjectTableTest, ReleasedSlotsComeBackLastInFirstOut)
{
    GL_OBJECT_TABLE table;
    EXPECT_GE(table.slots.capacity(), 512u);
    EXPECT_GE(table.freeSlots.capacity(), 512u);
    for (int32_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(table.AllocSlot(), i);
    }
    // Filled in by hand so that the release can be seen to reset both the name and the kind.
    table.slots[5].glName = 77;
    table.slots[5].kind = kSlotTexture;
    table.ReleaseSlot(5);
    table.ReleaseSlot(7);
    EXPECT_EQ(table.slots[5].kind, kSlotFree);
    EXPECT_EQ(table.GetGlName(5), 0u);
    // 5 was released before 7, so 7 comes back first; once both are taken again, the next slot is
    // the new index 8.
    EXPECT_EQ(table.AllocSlot(), 7);
    EXPECT_EQ(table.AllocSlot(), 5);
    EXPECT_EQ(table.slots[5].kind, kSlotAllocated);
    EXPECT_EQ(table.AllocSlot(), 8);

    GL_OBJECT_TABLE empty;
    // Index 0 was never allocated here. If it went on the free list, a later AllocSlot could hand
    // out an index with no entry behind it.
    empty.ReleaseSlot(0);
    EXPECT_TRUE(empty.freeSlots.empty());
}

TEST_F(BuffersTest, ResizeZeroCreatesTheGlBufferButNoStorage)
{
    GlCallRecorder rec;
    VERTEXBUFFER vb;
    ASSERT_TRUE(vb.Resize(0, 0));
    ASSERT_NE(vb.glSlot, -1);
    EXPECT_EQ(g_GlObjectTable.slots[size_t(vb.glSlot)].kind, kSlotVertexBuffer);
    EXPECT_NE(g_GlObjectTable.GetGlName(vb.glSlot), 0u);
    EXPECT_EQ(rec.Count("glGenBuffers"), 1);
    EXPECT_EQ(rec.Count("glBufferData"), 0);
    EXPECT_EQ(vb.data, nullptr);
    EXPECT_EQ(vb.capacityBytes, 0);
}

TEST_F(BuffersTest, StorageGrowsToExactlyTheLargestCount)
{
    GlCallRecorder rec;
    VERTEXBUFFER vb;
    ASSERT_TRUE(vb.Resize(10, 0));
    // 10 vertices of 88 bytes each.
    EXPECT_EQ(vb.capacityBytes, 880);
    EXPECT_EQ(vb.count, 10);
    EXPECT_EQ(rec.Count("glBufferData"), 1);
    EXPECT_EQ(rec.Count("glBindBuffer"), 1);
    EXPECT_EQ(BoundBufferParameter(GL_ARRAY_BUFFER, GL_BUFFER_SIZE), 880);
    EXPECT_EQ(BoundBufferParameter(GL_ARRAY_BUFFER, GL_BUFFER_USAGE), GL_STATIC_DRAW);

    void* block = vb.data;
    // Both 4 and 10 vertices fit in the 880 bytes already held, so only the count changes and the
    // block stays where it is.
    ASSERT_TRUE(vb.Resize(4, 0));
    ASSERT_TRUE(vb.Resize(10, 0));
    EXPECT_EQ(vb.data, block);
    EXPECT_EQ(vb.capacityBytes, 880);
    EXPECT_EQ(vb.count, 10);
    EXPECT_EQ(rec.Count("glBufferData"), 1);

    vb.Vertices()[3].position[0] = 7.5f;
    // 20 * 88 = 1760 bytes exceeds 880, so the block is reallocated and GL storage is specified
    // again, now with the dynamic usage.
    ASSERT_TRUE(vb.Resize(20, 1));
    EXPECT_EQ(vb.Vertices()[3].position[0], 7.5f); // contents kept across growth
    EXPECT_EQ(vb.dynamic, 1);
    EXPECT_EQ(rec.Count("glBufferData"), 2);
    EXPECT_EQ(BoundBufferParameter(GL_ARRAY_BUFFER, GL_BUFFER_SIZE), 20 * 88);
    EXPECT_EQ(BoundBufferParameter(GL_ARRAY_BUFFER, GL_BUFFER_USAGE), GL_DYNAMIC_DRAW);
}

TEST_F(BuffersTest, IndexStorageIsAlwaysStatic)
{
    INDEXBUFFER ib;
    ASSERT_TRUE(ib.Resize(6));
    EXPECT_EQ(g_GlObjectTable.slots[size_t(ib.glSlot)].kind, kSlotIndexBuffer);
    // 6 indices of 2 bytes each.
    EXPECT_EQ(ib.capacityBytes, 12);
    EXPECT_EQ(BoundBufferParameter(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_USAGE), GL_STATIC_DRAW);
    EXPECT_EQ(BoundBufferParameter(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_SIZE), 12);
}

TEST_F(BuffersTest, UploadCopiesAndBindsOnlyOnChange)
{
    VERTEXBUFFER a;
    VERTEXBUFFER b;
    INDEXBUFFER ib;
    ASSERT_TRUE(a.Resize(2, 0));
    ASSERT_TRUE(b.Resize(2, 0));
    ASSERT_TRUE(ib.Resize(3));
    for (int i = 0; i < 2; ++i)
    {
        // Storage from realloc is uninitialised, and the upload copies whole vertices, so the
        // other fields are cleared first.
        std::memset(&a.Vertices()[i], 0, sizeof(VERTEX));
        a.Vertices()[i].position[1] = float(i + 1);
    }
    ib.Indices()[0] = 2;
    ib.Indices()[1] = 1;
    ib.Indices()[2] = 0;

    GlCallRecorder rec;
    a.Bind(); // b's Resize left b bound
    a.Bind();
    EXPECT_EQ(rec.Count("glBindBuffer"), 1);
    b.Bind();
    // Third bind: a, then b, then a again, because the upload needs its own buffer bound.
    a.Upload(2);
    EXPECT_EQ(g_BoundArrayBuffer, g_GlObjectTable.GetGlName(a.glSlot));
    EXPECT_EQ(rec.Count("glBindBuffer"), 3);
    ib.Upload(3); // still bound from its Resize: the element mirror saves the bind
    ib.Bind();
    EXPECT_EQ(rec.Count("glBindBuffer"), 3);
    EXPECT_EQ(rec.Count("glBufferSubData"), 2);

    VERTEX back[2];
    // Reads a's contents, since its Upload was the last to bind the array target.
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(back), back);
    EXPECT_EQ(back[0].position[1], 1.0f);
    EXPECT_EQ(back[1].position[1], 2.0f);
    uint16_t indices[3] = {};
    glGetBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, sizeof(indices), indices);
    EXPECT_EQ(indices[0], 2);
    EXPECT_EQ(indices[2], 0);
}

TEST_F(BuffersTest, FailedGrowthLeavesTheBufferAsItWas)
{
    VERTEXBUFFER vb;
    ASSERT_TRUE(vb.Resize(4, 0));
    vb.Vertices()[2].normal[1] = 3.0f;
    void* block = vb.data;

    // Swapped only after the first Resize, which needs real memory.
    g_BufferRealloc = RefuseToGrow;
    GlCallRecorder rec;
    // Asks for a new count and a new usage together, so that neither may be stored before the
    // allocation succeeds.
    EXPECT_FALSE(vb.Resize(1000, 1));
    EXPECT_EQ(vb.data, block);
    EXPECT_EQ(vb.capacityBytes, 4 * 88);
    EXPECT_EQ(vb.count, 4);
    EXPECT_EQ(vb.dynamic, 0);
    EXPECT_FALSE(vb.storageChanged);
    EXPECT_EQ(vb.Vertices()[2].normal[1], 3.0f);
    EXPECT_EQ(rec.Count("glBufferData"), 0);
    // Shrinking needs no memory and still works.
    EXPECT_TRUE(vb.Resize(2, 0));
    EXPECT_EQ(vb.count, 2);

    // A size beyond the 32-bit capacity fails the same way, without asking for memory.
    g_BufferRealloc = realloc;
    INDEXBUFFER ib;
    // INT32_MAX indices of 2 bytes need 4294967294 bytes, about twice what a signed 32-bit
    // capacity can hold.
    EXPECT_FALSE(ib.Resize(INT32_MAX));
    EXPECT_EQ(ib.data, nullptr);
    EXPECT_EQ(ib.count, 0);
    // The failed request must leave the object usable for a smaller one.
    EXPECT_TRUE(ib.Resize(3));
}

TEST_F(BuffersTest, DestructionReleasesTheSlotForReuse)
{
    int32_t slot = -1;
    {
        INDEXBUFFER ib;
        ASSERT_TRUE(ib.Resize(3));
        // Copied out because the buffer is gone after this scope.
        slot = ib.glSlot;
    }
    EXPECT_EQ(g_GlObjectTable.slots[size_t(slot)].kind, kSlotFree);
    // The slot released last is handed out first, so getting it back shows it reached the free
    // list.
    EXPECT_EQ(g_GlObjectTable.AllocSlot(), slot);
}

TEST_F(BuffersTest, DestructionDeletesTheGlBufferAndForgetsItsBinding)
{
    GLuint name = 0;
    {
        VERTEXBUFFER vb;
        ASSERT_TRUE(vb.Resize(4, 0));
        vb.Upload(4);
        name = g_GlObjectTable.GetGlName(vb.glSlot);
        ASSERT_EQ(g_BoundArrayBuffer, name);
        // GL reports a generated name as a buffer only once it has been bound, which Resize and
        // Upload have done by now.
        ASSERT_TRUE(glIsBuffer(name));
    }
    EXPECT_FALSE(glIsBuffer(name));
    // Deleting a bound buffer resets GL's binding to 0, and the mirror has to follow.
    EXPECT_EQ(g_BoundArrayBuffer, 0u);

    // A new buffer that GL gives the same name is bound for real, not skipped by a stale mirror.
    GlCallRecorder rec;
    VERTEXBUFFER next;
    ASSERT_TRUE(next.Resize(4, 0));
    next.Bind();
    // The one bind comes from Resize, and Bind then finds the mirror matching. A mirror still
    // holding a reused name would give 0.
    EXPECT_EQ(rec.Count("glBindBuffer"), 1);
    GLint bound = 0;
    // Asks GL itself, since the mirror is what is being tested.
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), g_GlObjectTable.GetGlName(next.glSlot));
}
