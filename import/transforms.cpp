// Node transforms and the up-axis turn of the COLLADA import (see transforms.h).
#include "import/transforms.h"

#include "import/import_context.h"
#include "import/import_report.h"
#include "import/transform_elements.h"
#include "math/matrix_stack.h"

namespace
{

// The document's turn into the engine's frame: for Z-up, 90 degrees about +X; for X-up (extended import only),
// -90 degrees about +Z, which carries the document's +X (its up) onto +Y and its +Y onto -X.
void SetUpAxisRotation(MATRIX4* m)
{
    SetIdentity(m);
    // X-up is tested first and every other document gets the Z-up turn, even a Y-up one, so
    // callers ask ConvertsUpAxis before using this.
    if (DocumentIsXUp())
    {
        Rotate(m, -90.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    Rotate(m, 90.0f, 1.0f, 0.0f, 0.0f);
}

bool ConvertsUpAxis(bool convert)
{
    return convert && (g_ImportContext.upAxisZ || DocumentIsXUp());
}

} // namespace

bool DocumentIsXUp()
{
    return g_ImportOptions.extended && g_ImportContext.upAxisX;
}

VECTOR3 TurnedToYUp(const VECTOR3& v)
{
    // Must agree with SetUpAxisRotation: the point (1, 2, 3) becomes (-2, 1, 3) from X-up and (1,
    // 3, -2) from Z-up.
    if (DocumentIsXUp())
    {
        return {-v.y, v.x, v.z};
    }
    return g_ImportContext.upAxisZ ? VECTOR3{v.x, v.z, -v.y} : v;
}

void ReadNodeMatrix(ELEMENT matrixElement, bool convert, MATRIX4* destination)
{
    NUMBER_STREAM numbers(ElementText(matrixElement));
    ParseMatrixText(numbers, convert, destination);
}

void ParseMatrixText(NUMBER_STREAM& numbers, bool convert, MATRIX4* destination)
{
    float rows[16];
    const size_t read = numbers.ReadFloats(rows, 16);
    for (size_t k = 0; k < read; ++k)
    {
        // Turns row order into column order: k = 7, the last number of the second row, goes to
        // index 3 * 4 + 1 = 13, the y translation.
        destination->m[(k % 4) * 4 + k / 4] = rows[k];
    }
    if (!ConvertsUpAxis(convert))
    {
        return;
    }
    // The stack's top slot is the scratch matrix of a load; outside a load a local one serves.
    MATRIX4 local;
    // Nothing is pushed here, so the top slot's previous content is lost, and destination must not
    // be that slot: the turn would overwrite it before the product is taken.
    MATRIX4* scratch = g_ImportContext.matrixStack ? g_ImportContext.matrixStack->top : &local;
    SetUpAxisRotation(scratch);
    MATRIX4 product;
    Multiply(&product, scratch, destination);
    *scratch = product;
    *destination = product;
}

void ComposeNodeTransform(ELEMENT node, bool convert, MATRIX4* destination, VECTOR3* translation)
{
    MATRIXSTACK* stack = g_ImportContext.matrixStack;
    // Without a stack, or with a full one, the local matrix gives the same result; pushed is
    // remembered so that only a Push made here is popped.
    bool pushed = stack && stack->HasRoom();
    MATRIX4 local;
    if (pushed)
    {
        stack->Push();
    }
    MATRIX4* top = pushed ? stack->top : &local;
    SetIdentity(top);
    *translation = {0.0f, 0.0f, 0.0f};

    // U goes in before any child, so it ends up leftmost and is applied to the geometry last.
    if (ConvertsUpAxis(convert))
    {
        MATRIX4 u;
        SetUpAxisRotation(&u);
        MATRIX4 product;
        Multiply(&product, top, &u);
        *top = product;
    }
    for (ELEMENT child : ChildElements(node))
    {
        if (ElementIs(child, "translate"))
        {
            float v[3] = {0.0f, 0.0f, 0.0f};
            ReadElementNumbers(child, v, 3);
            *translation = {v[0], v[1], v[2]};
            Translate(top, v[0], v[1], v[2]);
        }
        else if (ElementIs(child, "rotate"))
        {
            float v[4];
            // v starts without values, so a partly read rotate must not be used.
            if (ReadElementNumbers(child, v, 4) == 4)
            {
                Rotate(top, RotateAngle(v[3]), v[0], v[1], v[2]);
            }
        }
        else if (ElementIs(child, "scale"))
        {
            float v[3] = {1.0f, 1.0f, 1.0f};
            ReadElementNumbers(child, v, 3);
            Scale(top, v[0], v[1], v[2]);
        }
    }
    *destination = *top;
    if (pushed)
    {
        stack->Pop();
    }
}

float RotateAngle(float documentDegrees)
{
    return g_ImportOptions.extended ? -documentDegrees : documentDegrees;
}

DMATRIX4 UpAxisTurn(bool convert)
{
    MATRIX4 u;
    SetIdentity(&u);
    if (ConvertsUpAxis(convert))
    {
        SetUpAxisRotation(&u);
    }
    return ToDouble(u);
}

void ReadNodeTransform(ELEMENT node, bool convert, MATRIX4* destination)
{
    if (g_ImportOptions.extended)
    {
        *destination = ToFloat(DMultiply(UpAxisTurn(convert), ComposeTransformElements(ReadTransformElements(node))));
        return;
    }
    ELEMENT matrix = ChildElement(node, "matrix");
    if (matrix)
    {
        // A matrix with fewer than 16 numbers keeps what destination held, so the caller should
        // fill it beforehand.
        ReadNodeMatrix(matrix, convert, destination);
        return;
    }
    VECTOR3 ignored;
    ComposeNodeTransform(node, convert, destination, &ignored);
}
