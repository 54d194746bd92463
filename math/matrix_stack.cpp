// Matrix stack construction and the post-multiplication of its top.
#include "math/matrix_stack.h"

MATRIXSTACK::MATRIXSTACK(int capacity) : capacity(capacity), depth(0), top(nullptr), items(nullptr), overflowDepth(0)
{
    items = new MATRIX4[capacity];
    for (int i = 0; i < capacity; ++i)
    {
        SetIdentity(&items[i]);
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
