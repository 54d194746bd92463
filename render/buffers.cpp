// CPU arrays and GL buffer objects that grow together, and the bound-buffer mirrors.
#include "render/buffers.h"

#include <cstdlib>

#include "platform/gl.h"
#include "render/gl_object_table.h"

uint32_t g_BoundArrayBuffer = 0;
uint32_t g_BoundElementBuffer = 0;
BUFFER_REALLOC g_BufferRealloc = realloc;

void BindArrayBuffer(uint32_t glName)
{
    if (glName != g_BoundArrayBuffer)
    {
        g_BoundArrayBuffer = glName;
        GL_CALL(glBindBuffer(GL_ARRAY_BUFFER, glName));
    }
}

void BindElementBuffer(uint32_t glName)
{
    if (glName != g_BoundElementBuffer)
    {
        g_BoundElementBuffer = glName;
        GL_CALL(glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, glName));
    }
}

namespace
{
void CreateGlBuffer(NAMEDBUFFER* buffer, int32_t kind)
{
    buffer->glSlot = g_GlObjectTable.AllocSlot();
    g_GlObjectTable.slots[size_t(buffer->glSlot)].kind = kind;
    GL_CALL(glGenBuffers(1, &g_GlObjectTable.slots[size_t(buffer->glSlot)].glName));
}

// Steps 2-4 of a resize: grows the CPU array when needed. False, with nothing changed, when the size does not
// fit the 32-bit capacity or the reallocation fails.
bool GrowCpuArray(NAMEDBUFFER* buffer, int32_t count, int32_t stride, int32_t dynamic)
{
    if (count < 0)
    {
        return false;
    }
    const int64_t needed = int64_t(count) * stride;
    if (needed > INT32_MAX)
    {
        return false;
    }
    if (needed > buffer->capacityBytes)
    {
        void* grown = g_BufferRealloc(buffer->data, size_t(needed));
        if (!grown)
        {
            return false;
        }
        buffer->data = grown;
        buffer->capacityBytes = int32_t(needed);
        buffer->dynamic = dynamic;
        buffer->storageChanged = true;
    }
    buffer->count = count;
    return true;
}

// A destroyed buffer also gives its GL buffer back: a scene that is loaded and destroyed again (a tool, a reload)
// would otherwise leave its vertex and index storage in the driver for good. GL unbinds a deleted buffer, so a
// mirror that names it goes back to 0; GL may hand the same name to a later buffer, which must then be bound.
void ReleaseBuffer(NAMEDBUFFER* buffer)
{
    if (buffer->glSlot != -1)
    {
        GLuint name = g_GlObjectTable.GetGlName(buffer->glSlot);
        if (name != 0)
        {
            GL_CALL(glDeleteBuffers(1, &name));
            if (g_BoundArrayBuffer == name)
            {
                g_BoundArrayBuffer = 0;
            }
            if (g_BoundElementBuffer == name)
            {
                g_BoundElementBuffer = 0;
            }
        }
        g_GlObjectTable.ReleaseSlot(buffer->glSlot);
        buffer->glSlot = -1;
    }
    if (buffer->data)
    {
        free(buffer->data);
        buffer->data = nullptr;
        buffer->capacityBytes = 0;
    }
}

uint32_t GlNameOf(const NAMEDBUFFER* buffer)
{
    return g_GlObjectTable.GetGlName(buffer->glSlot);
}
} // namespace

NAMEDBUFFER::~NAMEDBUFFER()
{
    if (data)
    {
        free(data);
        data = nullptr;
    }
}

VERTEXBUFFER::~VERTEXBUFFER()
{
    ReleaseBuffer(this);
}

bool VERTEXBUFFER::Resize(int32_t newCount, int32_t newDynamic)
{
    if (glSlot == -1)
    {
        CreateGlBuffer(this, kSlotVertexBuffer);
    }
    if (!GrowCpuArray(this, newCount, kVertexStride, newDynamic))
    {
        return false;
    }
    if (storageChanged)
    {
        Bind();
        GL_CALL(glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(newCount) * kVertexStride, nullptr,
                             dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW));
        storageChanged = false;
    }
    return true;
}

void VERTEXBUFFER::Upload(int32_t uploadCount)
{
    if (glSlot == -1)
    {
        return;
    }
    Bind();
    GL_CALL(glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(uploadCount) * kVertexStride, data));
}

void VERTEXBUFFER::Bind()
{
    if (glSlot != -1)
    {
        BindArrayBuffer(GlNameOf(this));
    }
}

INDEXBUFFER::~INDEXBUFFER()
{
    ReleaseBuffer(this);
}

bool INDEXBUFFER::Resize(int32_t newCount)
{
    if (glSlot == -1)
    {
        CreateGlBuffer(this, kSlotIndexBuffer);
    }
    if (!GrowCpuArray(this, newCount, kIndexStride, 0))
    {
        return false;
    }
    if (storageChanged)
    {
        Bind();
        GL_CALL(glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(newCount) * kIndexStride, nullptr, GL_STATIC_DRAW));
        storageChanged = false;
    }
    return true;
}

void INDEXBUFFER::Upload(int32_t uploadCount)
{
    if (glSlot == -1)
    {
        return;
    }
    Bind();
    GL_CALL(glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, GLsizeiptr(uploadCount) * kIndexStride, data));
}

void INDEXBUFFER::Bind()
{
    if (glSlot != -1)
    {
        BindElementBuffer(GlNameOf(this));
    }
}
