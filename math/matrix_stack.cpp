// Matrix stack construction and the post-multiplication of its top.
#include "math/matrix_stack.h"

#include <algorithm>

MATRIXSTACK::MATRIXSTACK(int capacity) : capacity(capacity), depth(0), top(nullptr), items(nullptr), overflowDepth(0)
{
    items = new MATRIX4[capacity];
    // Copies of one identity: filling each slot element by element took most of a camera's construction.
    if (capacity > 0)
    {
        SetIdentity(&items[0]);
        std::fill(items + 1, items + capacity, items[0]);
    }
    top = &items[0];
}

MATRIXSTACK::~MATRIXSTACK()
{
    delete[] items;
}

void MATRIXSTACK::MultiplyTop(const MATRIX4& m)
{
    MATRIX4 tmp;
    Multiply(&tmp, top, &m);
    *top = tmp;
}
