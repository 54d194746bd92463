// Matrix, quaternion and matrix-stack behaviour with the engine's conventions: column-major storage, clockwise
// Rotate against counter-clockwise quaternions, double-precision angle conversion, cofactor inversion.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "math/matrix.h"
#include "math/matrix_stack.h"
#include "math/quaternion.h"

namespace
{
// Checks the matrix, quaternion and matrix-stack functions against results worked out by hand.
// Each test builds its own operands, runs the calls under test, then reads elements directly or
// sends a point through Apply and compares where it lands. ExpectMatrixEq demands exact equality,
// for results that must agree to the last bit, while ExpectVectorNear allows for rounding in
// trigonometry and division. The tests share no state, so their order does not matter.
MATRIX4 Identity()
{
    MATRIX4 m;
    SetIdentity(&m);
    return m;
}

// A matrix with every element distinct and nonzero, invertible.
MATRIX4 Sample()
{
    MATRIX4 m;
    // The arguments are translation, angles in degrees about X, Y and Z, then scale. Rotation
    // keeps the determinant, so it is 2 * 0.5 * 1.5 = 1.5, far enough from zero for Invert.
    ComposeTransform(1.5f, -2.0f, 3.25f, 20.0f, -35.0f, 60.0f, 2.0f, 0.5f, 1.5f, &m);
    return m;
}

VECTOR4 Apply(const MATRIX4& m, VECTOR4 v)
{
    VECTOR4 out;
    TransformVector4(&out, &m, &v);
    return out;
}

// A NaN component fails as well, since its difference from anything is never within the tolerance.
void ExpectVectorNear(const VECTOR4& v, float x, float y, float z, float w, float tolerance = 1e-6f)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
    EXPECT_NEAR(v.w, w, tolerance);
}

// Comparison is exact, but 0 and -0 count as equal, and a NaN element fails even against another
// NaN.
void ExpectMatrixEq(const MATRIX4& a, const MATRIX4& b)
{
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(a.m[i], b.m[i]) << "element " << i;
    }
}
} // namespace

TEST(MathTest, MultiplyIsColumnMajorAndIdentityIsNeutral)
{
    const MATRIX4 a = Sample();
    const MATRIX4 identity = Identity();
    MATRIX4 out;
    // Multiply returns its destination, so the result can be compared in the same expression.
    // Multiplying by ones and adding zeros does not round, hence the exact check.
    ExpectMatrixEq(*Multiply(&out, &a, &identity), a);
    ExpectMatrixEq(*Multiply(&out, &identity, &a), a);

    // Translation then scale applies the scale first: T(1, 2, 3) * S(2) maps (1, 1, 1) to (3, 4, 5).
    MATRIX4 t = Identity();
    Translate(&t, 1.0f, 2.0f, 3.0f);
    EXPECT_EQ(t.m[12], 1.0f);
    EXPECT_EQ(t.m[13], 2.0f);
    EXPECT_EQ(t.m[14], 3.0f);
    ExpectVectorNear(Apply(t, {0.0f, 0.0f, 0.0f, 1.0f}), 1.0f, 2.0f, 3.0f, 1.0f);
    Scale(&t, 2.0f, 2.0f, 2.0f);
    // Scaling on the left instead would move the point to (2, 3, 4) first and give (4, 6, 8).
    ExpectVectorNear(Apply(t, {1.0f, 1.0f, 1.0f, 1.0f}), 3.0f, 4.0f, 5.0f, 1.0f);
}

TEST(MathTest, RotateTurnsClockwiseAndQuaternionsCounterClockwise)
{
    MATRIX4 r = Identity();
    Rotate(&r, 90.0f, 0.0f, 0.0f, 1.0f);
    ExpectVectorNear(Apply(r, {1.0f, 0.0f, 0.0f, 1.0f}), 0.0f, -1.0f, 0.0f, 1.0f);

    MATRIX4 unnormalisedAxis = Identity();
    Rotate(&unnormalisedAxis, 90.0f, 0.0f, 0.0f, 5.0f);
    // The axis is normalised first: 5 / 5 is exactly 1, so even the last bits must match the unit
    // axis.
    ExpectMatrixEq(unnormalisedAxis, r);

    QUATERNION q;
    FromAxisAngle(&q, 0.0f, 0.0f, 1.0f, 90.0f);
    MATRIX4 fromQuaternion;
    ToMatrix(&fromQuaternion, &q);
    // The same axis and angle that took +X to -Y through Rotate take it to +Y here, so moving a
    // rotation from one form to the other means negating the angle.
    ExpectVectorNear(Apply(fromQuaternion, {1.0f, 0.0f, 0.0f, 1.0f}), 0.0f, 1.0f, 0.0f, 1.0f);

    // About X, clockwise: +Y goes to -Z.
    MATRIX4 rx = Identity();
    Rotate(&rx, 90.0f, 1.0f, 0.0f, 0.0f);
    ExpectVectorNear(Apply(rx, {0.0f, 1.0f, 0.0f, 1.0f}), 0.0f, 0.0f, -1.0f, 1.0f);
}

TEST(MathTest, AxisWithoutDirectionIsNoRotation)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Two zero axes that differ in sign, one so short that its squared length (1e-60) underflows
    // to zero in single precision, and two whose normalisation would produce NaN.
    const float axes[][3] = {
        {0.0f, 0.0f, 0.0f}, {-0.0f, 0.0f, 0.0f}, {1e-30f, 0.0f, 0.0f}, {nan, 0.0f, 1.0f}, {inf, 0.0f, 0.0f}};
    for (const auto& axis : axes)
    {
        SCOPED_TRACE(std::to_string(axis[0]) + " " + std::to_string(axis[1]) + " " + std::to_string(axis[2]));
        // Zero degrees is no shortcut: NaN times a zero sine is still NaN and would spread into
        // the matrix.
        for (float degrees : {0.0f, 90.0f})
        {
            const MATRIX4 before = Sample();
            MATRIX4 m = before;
            Rotate(&m, degrees, axis[0], axis[1], axis[2]);
            // Starting from Sample instead of the identity shows that the matrix is left alone,
            // not reset.
            ExpectMatrixEq(m, before);

            QUATERNION q;
            FromAxisAngle(&q, axis[0], axis[1], axis[2], degrees);
            EXPECT_EQ(q.w, 1.0f);
            EXPECT_EQ(q.x, 0.0f);
            EXPECT_EQ(q.y, 0.0f);
            EXPECT_EQ(q.z, 0.0f);
        }
    }
}

TEST(MathTest, RotateConvertsTheAngleInDoublePrecision)
{
    // cos and sin are taken of the double angle and only then rounded; single-precision trigonometry of a
    // single-precision angle gives different last bits for some angles.
    for (float degrees : {30.0f, 45.0f, 77.7f, 123.4f, -200.0f})
    {
        MATRIX4 r = Identity();
        Rotate(&r, degrees, 0.0f, 0.0f, 1.0f);
        const double theta = double(degrees) * M_PI / 180.0;
        EXPECT_EQ(r.m[0], float(std::cos(theta))) << degrees;
        // Index 4 is row 0, column 1. The positive sine there and the negative one at index 1 make
        // the turn clockwise: 30 degrees gives about 0.866, 0.5 and -0.5 at indices 0, 4 and 1.
        EXPECT_EQ(r.m[4], float(std::sin(theta))) << degrees;
        EXPECT_EQ(r.m[1], -float(std::sin(theta))) << degrees;
    }
}

TEST(MathTest, QuaternionProductAndRenormalisation)
{
    QUATERNION qx;
    QUATERNION qy;
    QUATERNION q;
    FromAxisAngle(&qx, 2.0f, 0.0f, 0.0f, 90.0f);
    FromAxisAngle(&qy, 0.0f, 1.0f, 0.0f, 90.0f);
    // The axis of qx has length 2. Left unnormalised, it would give 0.5 + 4 * 0.5 = 2.5 here.
    EXPECT_NEAR(qx.w * qx.w + qx.x * qx.x + qx.y * qx.y + qx.z * qx.z, 1.0f, 1e-6f);
    Multiply(&q, &qx, &qy);
    // Hamilton product of two quarter turns: (1/2, 1/2, 1/2, 1/2).
    EXPECT_NEAR(q.w, 0.5f, 1e-6f);
    EXPECT_NEAR(q.x, 0.5f, 1e-6f);
    EXPECT_NEAR(q.y, 0.5f, 1e-6f);
    // Only z reveals the operand order: it is qx.x * qy.y = +0.5, and swapped operands would make
    // it -0.5.
    EXPECT_NEAR(q.z, 0.5f, 1e-6f);
    // q1 on the left: the rotation of qy is applied first, so +Z goes to +X (qy), then stays (qx).
    MATRIX4 m;
    ToMatrix(&m, &q);
    ExpectVectorNear(Apply(m, {0.0f, 0.0f, 1.0f, 1.0f}), 1.0f, 0.0f, 0.0f, 1.0f);
}

TEST(MathTest, InvertInPlaceAndSingular)
{
    const MATRIX4 original = Sample();
    MATRIX4 m = original;
    // Source and destination are the same matrix, so Invert must not overwrite elements it still
    // has to read.
    ASSERT_TRUE(Invert(&m, &m));
    MATRIX4 product;
    Multiply(&product, &original, &m);
    const MATRIX4 identity = Identity();
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_NEAR(product.m[i], identity.m[i], 1e-5f) << i;
    }

    MATRIX4 separate;
    ASSERT_TRUE(Invert(&original, &separate));
    ExpectMatrixEq(separate, m);

    MATRIX4 singular = Sample();
    singular.m[1] = singular.m[5] = singular.m[9] = singular.m[13] = 0.0f; // row 1 all zero
    MATRIX4 dst;
    // The marker value makes any write to the destination visible when the inversion fails.
    for (float& e : dst.m)
    {
        e = 42.0f;
    }
    EXPECT_FALSE(Invert(&singular, &dst));
    for (float e : dst.m)
    {
        EXPECT_EQ(e, 42.0f);
    }
    MATRIX4 zeroScale = Identity();
    Scale(&zeroScale, 0.0f, 1.0f, 1.0f);
    const MATRIX4 before = zeroScale;
    // In place, a failed inversion must also leave the source intact, or the caller would lose its
    // matrix.
    EXPECT_FALSE(Invert(&zeroScale, &zeroScale));
    ExpectMatrixEq(zeroScale, before);
}

TEST(MathTest, TransposeSwapsRowsAndColumns)
{
    MATRIX4 m;
    for (int i = 0; i < 16; ++i)
    {
        m.m[i] = float(i);
    }
    Transpose(&m);
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            // For r = 1 and c = 2, index 9 must now hold 6, the value that started at index 6.
            EXPECT_EQ(m.m[c * 4 + r], float(r * 4 + c));
        }
    }
}

TEST(MathTest, FrustumMapsNearAndFarToTheDepthRange)
{
    struct BOUNDS
    {
        double l, r, b, t, n, f;
    };
    // A symmetric volume, a narrow one with a far-to-near ratio of 100000, and an off-centre one
    // whose third column takes part in x and y.
    for (const BOUNDS& k : {BOUNDS{-1, 1, -1, 1, 1, 100}, BOUNDS{-0.09, 0.09, -0.0577, 0.0577, 0.1, 10000},
                            BOUNDS{-2, 3, -1, 4, 0.5, 50}})
    {
        MATRIX4 p;
        SetFrustum(&p, k.l, k.r, k.b, k.t, k.n, k.f);
        // These two elements make w equal to -z, so a point at distance n in front of the eye gets
        // w = n.
        EXPECT_EQ(p.m[11], -1.0f);
        EXPECT_EQ(p.m[15], 0.0f);
        const VECTOR4 nearPoint = Apply(p, {0.0f, 0.0f, -float(k.n), 1.0f});
        const VECTOR4 farPoint = Apply(p, {0.0f, 0.0f, -float(k.f), 1.0f});
        EXPECT_NEAR(nearPoint.z / nearPoint.w, -1.0f, 1e-4f);
        EXPECT_NEAR(nearPoint.w, float(k.n), 1e-6f);
        EXPECT_NEAR(farPoint.z / farPoint.w, 1.0f, 1e-4f);
        // The corner (r, t) of the near plane lands on the corner of clip space.
        const VECTOR4 corner = Apply(p, {float(k.r), float(k.t), -float(k.n), 1.0f});
        // In the off-centre case x is 0.2 * 3 + 0.2 * -0.5 = 0.5, and dividing by w = 0.5 gives 1.
        EXPECT_NEAR(corner.x / corner.w, 1.0f, 1e-5f);
        EXPECT_NEAR(corner.y / corner.w, 1.0f, 1e-5f);
    }
}

TEST(MathTest, OrthoMapsWindowPixelsToClipCorners)
{
    const double w = 1200;
    const double h = 768;
    MATRIX4 o;
    // Bottom is h - 1 and top is 0, so y grows downwards as in a window. The edges are the first
    // and last pixel, 0 to 1199 and 0 to 767, not the full width and height.
    SetOrtho(&o, 0, w - 1, h - 1, 0, 1, -1);
    ExpectVectorNear(Apply(o, {0.0f, 0.0f, 0.0f, 1.0f}), -1.0f, 1.0f, 0.0f, 1.0f);
    ExpectVectorNear(Apply(o, {float(w - 1), float(h - 1), 0.0f, 1.0f}), 1.0f, -1.0f, 0.0f, 1.0f, 1e-5f);
}

TEST(MathTest, ComposeTransformScalesThenRotatesZYXThenTranslates)
{
    MATRIX4 m;
    ComposeTransform(0, 0, 0, 0, 0, 0, 1, 1, 1, &m);
    ExpectMatrixEq(m, Identity());

    ComposeTransform(0, 0, 0, 0, 0, 0, 0.02f, 0.02f, 0.02f, &m);
    MATRIX4 diagonal = Identity();
    diagonal.m[0] = diagonal.m[5] = diagonal.m[10] = 0.02f;
    ExpectMatrixEq(m, diagonal);

    // (1, 0, 0) scaled to (2, 0, 0), Z turns it to (0, -2, 0), X to (0, 0, 2), then + (1, 2, 3).
    // The reverse rotation order would give (1, 0, 3).
    ComposeTransform(1, 2, 3, 90, 0, 90, 2, 2, 2, &m);
    ExpectVectorNear(Apply(m, {1.0f, 0.0f, 0.0f, 1.0f}), 1.0f, 2.0f, 5.0f, 1.0f, 1e-5f);
    // Y after Z: (0, 1, 0) -> Z -> (1, 0, 0) -> Y (clockwise seen from +Y) -> (0, 0, 1).
    ComposeTransform(0, 0, 0, 0, 90, 90, 1, 1, 1, &m);
    // With Y before Z, Y would leave (0, 1, 0) where it is and the result would be (1, 0, 0).
    ExpectVectorNear(Apply(m, {0.0f, 1.0f, 0.0f, 1.0f}), 0.0f, 0.0f, 1.0f, 1.0f, 1e-6f);
}

TEST(MathTest, StackPushCopiesTopAndPopRestoresIt)
{
    MATRIXSTACK stack(4);
    EXPECT_EQ(stack.depth, 0);
    EXPECT_EQ(stack.top, &stack.items[0]);
    // Slots not yet pushed to already hold the identity.
    ExpectMatrixEq(stack.items[3], Identity());
    Translate(stack.top, 1.0f, 0.0f, 0.0f);
    stack.Push();
    EXPECT_EQ(stack.depth, 1);
    EXPECT_EQ(stack.top, &stack.items[1]);
    EXPECT_EQ(stack.top->m[12], 1.0f);
    MATRIX4 s = Identity();
    Scale(&s, 3.0f, 3.0f, 3.0f);
    stack.MultiplyTop(s);
    // This is 3 whichever side s is multiplied on, so it shows only that the product lands in the
    // top slot.
    EXPECT_EQ(stack.top->m[0], 3.0f);
    stack.Pop();
    EXPECT_EQ(stack.top->m[0], 1.0f);
    EXPECT_EQ(stack.items[1].m[0], 3.0f); // the popped slot keeps its contents
}

TEST(MathTest, PushOnAFullStackStaysInsideAndStaysPaired)
{
    MATRIXSTACK stack(3);
    EXPECT_TRUE(stack.HasRoom());
    for (int i = 0; i < 10; ++i)
    {
        stack.Push();
        Translate(stack.top, 1.0f, 0.0f, 0.0f);
        // Three slots allow a depth of at most 2, so the later pushes leave top on the last slot
        // and the translations pile up there.
        EXPECT_LE(stack.depth, 2);
        EXPECT_EQ(stack.top, &stack.items[stack.depth]);
    }
    EXPECT_FALSE(stack.HasRoom());
    for (int i = 0; i < 10; ++i)
    {
        stack.Pop();
    }
    EXPECT_EQ(stack.depth, 0);
    EXPECT_EQ(stack.top, &stack.items[0]);
    // The first push moves top off slot 0 before anything is translated, so the bottom matrix must
    // come back untouched.
    ExpectMatrixEq(stack.items[0], Identity());
    // After as many pops as pushes, no surplus push is still owed and the stack grows normally
    // again.
    stack.Push();
    EXPECT_EQ(stack.depth, 1);
}
