// The engine's geometry types and matrix operations. Matrices are column-major 4 x 4 floats (element of row r,
// column c at index c * 4 + r; translation at 12, 13, 14), points are column vectors multiplied on the right,
// every composition multiplies the new transform on the right, and angles are in degrees.
#pragma once

struct VECTOR3
{
    float x, y, z;
};

struct VECTOR4
{
    float x, y, z, w;
};

struct COLOR4
{
    float r, g, b, a; // nominally 0..1
};

// A plain value: no constructor, so arrays of matrices cost nothing until they are written.
struct MATRIX4
{
    float m[16];

    float& operator[](int i) { return m[i]; }
    float operator[](int i) const { return m[i]; }
};

// m := identity; returns m.
MATRIX4* SetIdentity(MATRIX4* m);
// out := a * b; returns out. out is written while a and b are still read, so it must be a third matrix.
MATRIX4* Multiply(MATRIX4* out, const MATRIX4* a, const MATRIX4* b);
// m := m * T(x, y, z).
void Translate(MATRIX4* m, float x, float y, float z);
// m := m * R(angle, axis). R turns points clockwise seen from the tip of the axis (the transpose of the usual
// counter-clockwise matrix); the axis is normalised. A zero or non-finite axis is no rotation: m is unchanged.
void Rotate(MATRIX4* m, float angleDegrees, float x, float y, float z);
// m := m * diag(x, y, z, 1).
void Scale(MATRIX4* m, float x, float y, float z);
// dst := src^-1 by cofactors; src and dst may be the same matrix. A singular src (determinant exactly 0)
// returns false and leaves dst untouched.
bool Invert(const MATRIX4* src, MATRIX4* dst);
// Transposes m in place; returns m.
MATRIX4* Transpose(MATRIX4* m);
// out := m * v; returns out. out must not be v.
VECTOR4* TransformVector4(VECTOR4* out, const MATRIX4* m, const VECTOR4* v);
// m := the perspective frustum matrix of the six bounds (GL convention: near and far are positive distances).
void SetFrustum(MATRIX4* m, double left, double right, double bottom, double top, double nearPlane, double farPlane);
// m := the orthographic matrix of the six bounds.
void SetOrtho(MATRIX4* m, double left, double right, double bottom, double top, double nearPlane, double farPlane);
// out := T(p) * Rx * Ry * Rz * S, the local matrix of an actor from its position, rotation (degrees) and scale.
void ComposeTransform(float px, float py, float pz, float rxDeg, float ryDeg, float rzDeg, float sx, float sy, float sz,
                      MATRIX4* out);
