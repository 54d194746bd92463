// Matrix operations in single precision, written out element by element; compositions go through a
// temporary because Multiply writes its output while still reading its operands.
#include "math/matrix.h"

#include <cmath>

#include "math/cofactor_inverse.h"

// Indices 0, 5, 10 and 15 are the diagonal and the multiples of 5 below 16, so a single test
// places the ones.
MATRIX4* SetIdentity(MATRIX4* m)
{
    for (int i = 0; i < 16; ++i)
    {
        m->m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }
    return m;
}

// Each group of four lines is one column of the result: a applied to the same column of b. Applied
// to a point, the product therefore does b first and a second. The last column shows it for affine
// matrices: o[12] to o[14] are b's translation carried through a, plus a's own translation.
MATRIX4* Multiply(MATRIX4* out, const MATRIX4* a, const MATRIX4* b)
{
    const float* x = a->m;
    const float* y = b->m;
    float* o = out->m;
    o[0] = x[0] * y[0] + x[4] * y[1] + x[8] * y[2] + x[12] * y[3];
    o[1] = x[1] * y[0] + x[5] * y[1] + x[9] * y[2] + x[13] * y[3];
    o[2] = x[2] * y[0] + x[6] * y[1] + x[10] * y[2] + x[14] * y[3];
    o[3] = x[3] * y[0] + x[7] * y[1] + x[11] * y[2] + x[15] * y[3];
    o[4] = x[0] * y[4] + x[4] * y[5] + x[8] * y[6] + x[12] * y[7];
    o[5] = x[1] * y[4] + x[5] * y[5] + x[9] * y[6] + x[13] * y[7];
    o[6] = x[2] * y[4] + x[6] * y[5] + x[10] * y[6] + x[14] * y[7];
    o[7] = x[3] * y[4] + x[7] * y[5] + x[11] * y[6] + x[15] * y[7];
    o[8] = x[0] * y[8] + x[4] * y[9] + x[8] * y[10] + x[12] * y[11];
    o[9] = x[1] * y[8] + x[5] * y[9] + x[9] * y[10] + x[13] * y[11];
    o[10] = x[2] * y[8] + x[6] * y[9] + x[10] * y[10] + x[14] * y[11];
    o[11] = x[3] * y[8] + x[7] * y[9] + x[11] * y[10] + x[15] * y[11];
    o[12] = x[0] * y[12] + x[4] * y[13] + x[8] * y[14] + x[12] * y[15];
    o[13] = x[1] * y[12] + x[5] * y[13] + x[9] * y[14] + x[13] * y[15];
    o[14] = x[2] * y[12] + x[6] * y[13] + x[10] * y[14] + x[14] * y[15];
    o[15] = x[3] * y[12] + x[7] * y[13] + x[11] * y[14] + x[15] * y[15];
    return out;
}

namespace
{
// m := m * r.
void PostMultiply(MATRIX4* m, const MATRIX4& r)
{
    MATRIX4 tmp;
    Multiply(&tmp, m, &r);
    *m = tmp;
}
} // namespace

// Multiplying on the right makes the offset count in m's own axes: when m already scales by 2,
// Translate by 3 along x moves the origin by 6.
void Translate(MATRIX4* m, float x, float y, float z)
{
    MATRIX4 t;
    SetIdentity(&t);
    t.m[12] = x;
    t.m[13] = y;
    t.m[14] = z;
    PostMultiply(m, t);
}

void Rotate(MATRIX4* m, float angleDegrees, float x, float y, float z)
{
    // The squares are summed in float, so very long axes (components near 1e20) overflow to
    // infinity and very short ones underflow to zero; both take the early return below.
    const float length = std::sqrt(x * x + y * y + z * z);
    // A zero (or non-finite) axis names no direction to turn about: no rotation, rather than a matrix of NaN
    // that would make the model and everything below it vanish.
    if (!(length > 0.0f) || !std::isfinite(length))
    {
        return;
    }
    x /= length;
    y /= length;
    z /= length;
    const double theta = double(angleDegrees) * M_PI / 180.0;
    const float c = float(std::cos(theta));
    const float s = float(std::sin(theta));
    const float t = 1.0f - c;

    MATRIX4 r;
    // Column 0 is where the x axis goes. For 90 degrees about z, c is 0 and s is 1, so m[1] is -1
    // and x turns to -y. ToMatrix in quaternion.cpp has the opposite signs on its sine terms, so
    // the same axis and angle turn the other way there.
    r.m[0] = c + t * x * x;
    r.m[1] = t * x * y - s * z;
    r.m[2] = t * x * z + s * y;
    r.m[3] = 0.0f;
    r.m[4] = t * x * y + s * z;
    r.m[5] = c + t * y * y;
    r.m[6] = t * y * z - s * x;
    r.m[7] = 0.0f;
    r.m[8] = t * x * z - s * y;
    r.m[9] = t * y * z + s * x;
    r.m[10] = c + t * z * z;
    r.m[11] = 0.0f;
    r.m[12] = 0.0f;
    r.m[13] = 0.0f;
    r.m[14] = 0.0f;
    r.m[15] = 1.0f;
    PostMultiply(m, r);
}

void Scale(MATRIX4* m, float x, float y, float z)
{
    MATRIX4 s;
    SetIdentity(&s);
    s.m[0] = x;
    s.m[5] = y;
    s.m[10] = z;
    PostMultiply(m, s);
}

// The division waits until the whole adjugate stands in the local array, which is what lets dst be
// src.
bool Invert(const MATRIX4* src, MATRIX4* dst)
{
    const float* m = src->m;
    float inv[16];
    const float det = CofactorAdjugate(m, inv);
    // Compared with exact zero, not a tolerance, because small scales give tiny but usable
    // determinants: a uniform scale of 0.01 has about 1e-6.
    if (det == 0.0f)
    {
        return false;
    }
    const float invDet = 1.0f / det;
    for (int i = 0; i < 16; ++i)
    {
        dst->m[i] = inv[i] * invDet;
    }
    return true;
}

MATRIX4* Transpose(MATRIX4* m)
{
    for (int r = 0; r < 4; ++r)
    {
        // Starting right of the diagonal swaps each pair once; starting at 0 would swap each pair
        // twice and leave m as it was.
        for (int c = r + 1; c < 4; ++c)
        {
            const float t = m->m[c * 4 + r];
            m->m[c * 4 + r] = m->m[r * 4 + c];
            m->m[r * 4 + c] = t;
        }
    }
    return m;
}

// The translation is weighted by w, so w = 1 moves a point and w = 0 turns a direction without
// moving it. The result is not divided by its w; after a SetFrustum matrix that is left to the
// caller.
VECTOR4* TransformVector4(VECTOR4* out, const MATRIX4* m, const VECTOR4* v)
{
    const float* a = m->m;
    out->x = a[0] * v->x + a[4] * v->y + a[8] * v->z + a[12] * v->w;
    out->y = a[1] * v->x + a[5] * v->y + a[9] * v->z + a[13] * v->w;
    out->z = a[2] * v->x + a[6] * v->y + a[10] * v->z + a[14] * v->w;
    out->w = a[3] * v->x + a[7] * v->y + a[11] * v->z + a[15] * v->w;
    return out;
}

// Overwrites m instead of multiplying onto it. The bounds of each pair must differ, since their
// differences are divisors.
void SetFrustum(MATRIX4* m, double left, double right, double bottom, double top, double nearPlane, double farPlane)
{
    for (float& e : m->m)
    {
        e = 0.0f;
    }
    m->m[0] = float(2.0 * nearPlane / (right - left));
    m->m[5] = float(2.0 * nearPlane / (top - bottom));
    m->m[8] = float((right + left) / (right - left));
    m->m[9] = float((top + bottom) / (top - bottom));
    // With m[11] = -1 the resulting w is -z, and dividing by it maps near to -1 and far to 1. For
    // near 1 and far 3, m[10] is -2 and m[14] is -3: z = -1 gives -1 / 1, z = -3 gives 3 / 3.
    m->m[10] = float(-(farPlane + nearPlane) / (farPlane - nearPlane));
    m->m[11] = -1.0f;
    m->m[14] = float(-2.0 * farPlane * nearPlane / (farPlane - nearPlane));
    m->m[15] = 0.0f;
}

void SetOrtho(MATRIX4* m, double left, double right, double bottom, double top, double nearPlane, double farPlane)
{
    for (float& e : m->m)
    {
        e = 0.0f;
    }
    // Each axis is scaled to a width of 2 and then shifted to the middle: left 0 and right 800
    // give 0.0025 and -1, so x = 0 lands on -1 and x = 800 on 1. The resulting w stays 1, so no
    // division is needed.
    m->m[0] = float(2.0 / (right - left));
    m->m[5] = float(2.0 / (top - bottom));
    m->m[10] = float(-2.0 / (farPlane - nearPlane));
    m->m[12] = float(-(right + left) / (right - left));
    m->m[13] = float(-(top + bottom) / (top - bottom));
    m->m[14] = float(-(farPlane + nearPlane) / (farPlane - nearPlane));
    m->m[15] = 1.0f;
}

void ComposeTransform(float px, float py, float pz, float rxDeg, float ryDeg, float rzDeg, float sx, float sy, float sz,
                      MATRIX4* out)
{
    // Runs for every actor in every frame, so it works on a local matrix and leaves out the turns by 0 degrees,
    // which are the identity: the product is the same for any finite matrix.
    MATRIX4 m;
    SetIdentity(&m);
    // The calls run in the reverse of the order a point meets them: scale, z, y, x, then position.
    // With position 5 and scale 2 a point at 1 ends at 7; scaling last would give 12.
    Translate(&m, px, py, pz);
    if (rxDeg != 0.0f)
    {
        Rotate(&m, rxDeg, 1.0f, 0.0f, 0.0f);
    }
    if (ryDeg != 0.0f)
    {
        Rotate(&m, ryDeg, 0.0f, 1.0f, 0.0f);
    }
    if (rzDeg != 0.0f)
    {
        Rotate(&m, rzDeg, 0.0f, 0.0f, 1.0f);
    }
    Scale(&m, sx, sy, sz);
    *out = m;
}
