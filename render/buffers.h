// Mesh geometry lives twice: a CPU array the importer and the skinning write, and a GL buffer object the draw
// path reads. The buffers here own both, grow them together (never shrink), and copy the CPU array into GL on
// request. Every bind of a vertex or index buffer goes through the two bound-buffer mirrors below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/vertex.h"

class NAMEDBUFFER
{
public:
    int32_t glSlot = -1;         // index in g_GlObjectTable; -1 while no GL buffer exists
    void* data = nullptr;        // CPU copy of the elements, owned (malloc family)
    int32_t capacityBytes = 0;   // allocated size of data
    int32_t dynamic = 0;         // GL usage at the last growth: 0 GL_STATIC_DRAW, other GL_DYNAMIC_DRAW
    bool storageChanged = false; // the GL storage must be reallocated before the next upload
    int32_t count = 0;           // elements in use

    NAMEDBUFFER() = default;
    virtual ~NAMEDBUFFER();
    NAMEDBUFFER(const NAMEDBUFFER&) = delete;
    NAMEDBUFFER& operator=(const NAMEDBUFFER&) = delete;
};

class VERTEXBUFFER : public NAMEDBUFFER
{
public:
    ~VERTEXBUFFER() override;

    // Makes room for count vertices: creates the GL buffer on first use, grows the CPU array and the GL storage
    // to exactly count when count exceeds the capacity (dynamic selects the GL usage), sets count. Returns
    // false, leaving the buffer exactly as it was (contents, capacity, count), when the array cannot grow.
    bool Resize(int32_t count, int32_t dynamic);
    // Copies the first count vertices of data into the GL buffer (binds it first).
    void Upload(int32_t count);
    // Binds the GL buffer through g_BoundArrayBuffer.
    void Bind();
    VERTEX* Vertices() { return static_cast<VERTEX*>(data); }
    const VERTEX* Vertices() const { return static_cast<const VERTEX*>(data); }
};

class INDEXBUFFER : public NAMEDBUFFER
{
public:
    ~INDEXBUFFER() override;

    // As VERTEXBUFFER::Resize, 16-bit indices, always static storage.
    bool Resize(int32_t count);
    void Upload(int32_t count);
    // Binds the GL buffer through g_BoundElementBuffer.
    void Bind();
    uint16_t* Indices() { return static_cast<uint16_t*>(data); }
    const uint16_t* Indices() const { return static_cast<const uint16_t*>(data); }
};

// GL names last bound to GL_ARRAY_BUFFER and GL_ELEMENT_ARRAY_BUFFER (0 at start). Written only by the two
// functions below; every buffer bind of the engine goes through them.
extern uint32_t g_BoundArrayBuffer;
extern uint32_t g_BoundElementBuffer;

// glBindBuffer only when name differs from the target's mirror.
void BindArrayBuffer(uint32_t glName);
void BindElementBuffer(uint32_t glName);

// Test hook: the reallocation the buffers grow their CPU arrays with (realloc unless a test replaces it).
typedef void* (*BUFFER_REALLOC)(void* block, size_t bytes);
extern BUFFER_REALLOC g_BufferRealloc;
