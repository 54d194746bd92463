// A fixed-capacity stack of matrices through which trees are walked: the top holds the transform accumulated
// from the root, each level pushes a copy and multiplies its own transform on the right.
#pragma once

#include "math/matrix.h"

struct MATRIXSTACK
{
    int capacity;      // matrix slots, fixed at construction
    int depth;         // index of the current top slot; 0 when nothing is pushed
    MATRIX4* top;      // always &items[depth]
    MATRIX4* items;    // capacity slots, owned; each identity at construction
    int overflowDepth; // pushes refused because the stack was full and not yet popped (see Push)

    explicit MATRIXSTACK(int capacity);
    ~MATRIXSTACK();
    MATRIXSTACK(const MATRIXSTACK&) = delete;
    MATRIXSTACK& operator=(const MATRIXSTACK&) = delete;

    // True when a Push would get a slot of its own. A traversal of a tree read from a document asks this
    // before descending and does not descend when it is false, so a tree of any depth never overflows.
    bool HasRoom() const { return depth + 1 < capacity; }

    // Back to nothing pushed with the bottom slot identity, which is all a new stack shows through its top: every
    // slot above is written by Push before it becomes the top. Lets a stack be kept for many walks.
    void Reset()
    {
        depth = 0;
        overflowDepth = 0;
        top = SetIdentity(&items[0]);
    }

    // Copies the top into the next slot and makes that the top. On a full stack nothing is written: the push
    // is only counted, the top stays where it is and the matching Pop undoes the count, so pushes and pops
    // stay paired and no memory outside the array is touched (the levels above the last slot then share it).
    void Push()
    {
        if (depth + 1 >= capacity)
        {
            ++overflowDepth;
            return;
        }
        items[depth + 1] = *top;
        ++depth;
        top = &items[depth];
    }

    // Returns to the slot below; the popped slot keeps its contents. Only pairs with an earlier Push.
    void Pop()
    {
        if (overflowDepth > 0)
        {
            --overflowDepth;
            return;
        }
        --depth;
        top = &items[depth];
    }

    // top := m (the "load" of the stack).
    void LoadTop(const MATRIX4& m) { *top = m; }
    // top := top * m, through a temporary as Multiply requires.
    void MultiplyTop(const MATRIX4& m);
};
