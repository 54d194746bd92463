// Transform element lists of the extended import (see transform_elements.h).
#include "import/transform_elements.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string_view>

#include "math/cofactor_inverse.h"

namespace
{

struct KIND_NAME
{
    std::string_view name;
    TRANSFORM_KIND kind;
};

constexpr KIND_NAME kKindNames[] = {
    {"matrix", TRANSFORM_KIND::Matrix}, {"translate", TRANSFORM_KIND::Translate}, {"rotate", TRANSFORM_KIND::Rotate},
    {"scale", TRANSFORM_KIND::Scale},   {"lookat", TRANSFORM_KIND::Lookat},       {"skew", TRANSFORM_KIND::Skew},
};

constexpr double kDegrees = M_PI / 180.0;

// Storage is column-major: row 0, column 3, the x translation, is m[12].
double& At(DMATRIX4& m, int row, int column)
{
    return m.m[column * 4 + row];
}

double Length(const double v[3])
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// v := v / |v|; false (v unchanged) for a zero or non-finite vector.
bool Normalise(double v[3])
{
    const double length = Length(v);
    // Written as a negated comparison so that a NaN length is refused too.
    if (!(length > 0.0) || !std::isfinite(length))
    {
        return false;
    }
    for (int k = 0; k < 3; ++k)
    {
        v[k] /= length;
    }
    return true;
}

// out must not be a or b: its components are written while the inputs are still being read.
void Cross(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Counter-clockwise rotation about a normalised axis (Rodrigues).
DMATRIX4 RotationMatrix(const float* v)
{
    DMATRIX4 r = DIdentity();
    double axis[3] = {v[0], v[1], v[2]};
    if (!Normalise(axis))
    {
        return r;
    }
    const double c = std::cos(double(v[3]) * kDegrees);
    const double s = std::sin(double(v[3]) * kDegrees);
    const double t = 1.0 - c;
    const double x = axis[0], y = axis[1], z = axis[2];
    // The matrix acts on column vectors: axis (0, 0, 1) with 90 degrees gives c = 0 and s = 1, so
    // element (1, 0) is 1 and +x turns to +y.
    At(r, 0, 0) = t * x * x + c;
    At(r, 0, 1) = t * x * y - s * z;
    At(r, 0, 2) = t * x * z + s * y;
    At(r, 1, 0) = t * x * y + s * z;
    At(r, 1, 1) = t * y * y + c;
    At(r, 1, 2) = t * y * z - s * x;
    At(r, 2, 0) = t * x * z - s * y;
    At(r, 2, 1) = t * y * z + s * x;
    At(r, 2, 2) = t * z * z + c;
    return r;
}

// The placement of something at eye looking at interest with up as its up: its -z points at interest, its +y
// lies in the plane of up and the view direction, its +x completes a right-handed frame.
DMATRIX4 LookatMatrix(const float* v)
{
    DMATRIX4 r = DIdentity();
    double forward[3] = {double(v[3]) - v[0], double(v[4]) - v[1], double(v[5]) - v[2]};
    const double up[3] = {v[6], v[7], v[8]};
    double side[3];
    double trueUp[3];
    if (!Normalise(forward))
    {
        return r;
    }
    // The operand order sets the handedness: forward (0, 0, -1) and up (0, 1, 0) give side (1, 0,
    // 0).
    Cross(forward, up, side);
    // An up vector that is zero or parallel to the view direction leaves no side; the result is
    // then the identity, without the eye's translation.
    if (!Normalise(side))
    {
        return r;
    }
    // Needs no normalising: side and forward are perpendicular unit vectors.
    Cross(side, forward, trueUp);
    for (int k = 0; k < 3; ++k)
    {
        At(r, k, 0) = side[k];
        At(r, k, 1) = trueUp[k];
        At(r, k, 2) = -forward[k];
        At(r, k, 3) = v[k];
    }
    return r;
}

// A shear that turns the rotation axis a by the angle toward the translation axis b: every point moves along b
// (made perpendicular to a) by tan(angle) times its distance along a.
DMATRIX4 SkewMatrix(const float* v)
{
    DMATRIX4 r = DIdentity();
    double a[3] = {v[1], v[2], v[3]};
    double b[3] = {v[4], v[5], v[6]};
    if (!Normalise(a))
    {
        return r;
    }
    const double along = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    for (int k = 0; k < 3; ++k)
    {
        // Takes out the part of b that runs along a. If b was parallel to a nothing remains, and
        // the Normalise below refuses it.
        b[k] -= along * a[k];
    }
    if (!Normalise(b))
    {
        return r;
    }
    const double shear = std::tan(double(v[0]) * kDegrees);
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            // Adds to the identity already in r. With 45 degrees, a = (0, 1, 0) and b = (1, 0, 0),
            // element (0, 1) becomes 1, so the point (0, 1, 0) moves to (1, 1, 0).
            At(r, row, column) += shear * b[row] * a[column];
        }
    }
    return r;
}

} // namespace

DMATRIX4 DIdentity()
{
    DMATRIX4 r{};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0;
    return r;
}

// Returns a * b, which applies b to a point first and a second.
DMATRIX4 DMultiply(const DMATRIX4& a, const DMATRIX4& b)
{
    // Each element is the sum from +0 of its four products in order k = 0..3. The sums of all sixteen elements
    // advance together, one k at a time, so the compiler keeps them in registers as independent chains instead of
    // waiting on each element's sum before the next.
    double sums[16] = {};
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k)
    {
#pragma GCC unroll 4
        for (int column = 0; column < 4; ++column)
        {
#pragma GCC unroll 4
            for (int row = 0; row < 4; ++row)
            {
                sums[column * 4 + row] += a.m[k * 4 + row] * b.m[column * 4 + k];
            }
        }
    }
    DMATRIX4 r;
    std::memcpy(r.m, sums, sizeof r.m);
    return r;
}

DMATRIX4 DIdentityTimes(const DMATRIX4& b)
{
    // x - x is +0 (no bit set) exactly when x is finite, and NaN otherwise: the bits of all sixteen differences
    // or-ed together tell in one pass that the compiler keeps in vector registers, without a compare per element.
    uint64_t notFinite = 0;
    DMATRIX4 r;
    for (int i = 0; i < 16; ++i)
    {
        const double difference = b.m[i] - b.m[i];
        uint64_t bits = 0;
        std::memcpy(&bits, &difference, sizeof bits);
        notFinite |= bits;
        r.m[i] = b.m[i] + 0.0;
    }
    if (notFinite != 0)
    {
        r = DMultiply(DIdentity(), b);
    }
    return r;
}

DMATRIX4 DInverse(const DMATRIX4& a)
{
    const double* m = a.m;
    double inv[16];
    const double determinant = CofactorAdjugate(m, inv);
    // The exact zero test refuses only a determinant that is zero as computed; a tiny one is still
    // divided by.
    if (determinant == 0.0 || !std::isfinite(determinant))
    {
        return DIdentity();
    }
    DMATRIX4 r;
    for (int i = 0; i < 16; ++i)
    {
        r.m[i] = inv[i] / determinant;
    }
    return r;
}

DMATRIX4 ToDouble(const MATRIX4& m)
{
    DMATRIX4 r;
    for (int i = 0; i < 16; ++i)
    {
        r.m[i] = m.m[i];
    }
    return r;
}

MATRIX4 ToFloat(const DMATRIX4& m)
{
    MATRIX4 r;
    for (int i = 0; i < 16; ++i)
    {
        r.m[i] = float(m.m[i]);
    }
    return r;
}

int TransformValueCount(TRANSFORM_KIND kind)
{
    switch (kind)
    {
    case TRANSFORM_KIND::Matrix:
        return 16;
    case TRANSFORM_KIND::Rotate:
        return 4;
    case TRANSFORM_KIND::Lookat:
        return 9;
    case TRANSFORM_KIND::Skew:
        return 7;
    case TRANSFORM_KIND::Translate:
    case TRANSFORM_KIND::Scale:
        break;
    }
    return 3;
}

TRANSFORM_LIST ReadTransformElements(ELEMENT node)
{
    // Every node's transform is read at least once a load (those of lights and cameras once more): the list is
    // sized once, and each child's name is looked up once instead of compared with every kind's.
    TRANSFORM_LIST list;
    list.reserve(CountChildElements(node));
    for (ELEMENT child = FirstChildElement(node); child; child = NextSiblingElement(child))
    {
        const std::string_view name = ElementName(child);
        const KIND_NAME* known = std::find_if(std::begin(kKindNames), std::end(kKindNames),
                                              [name](const KIND_NAME& candidate) { return name == candidate.name; });
        if (known == std::end(kKindNames))
        {
            continue;
        }
        TRANSFORM_ELEMENT element;
        element.kind = known->kind;
        element.sid = ElementAttribute(child, "sid");
        const int count = TransformValueCount(element.kind);
        if (element.kind == TRANSFORM_KIND::Matrix)
        {
            element.values[0] = element.values[5] = element.values[10] = element.values[15] = 1.0f;
        }
        if (element.kind == TRANSFORM_KIND::Scale)
        {
            element.values[0] = element.values[1] = element.values[2] = 1.0f;
        }
        const int read = ReadElementNumbers(child, element.values, count);
        const bool needsAll = element.kind == TRANSFORM_KIND::Rotate || element.kind == TRANSFORM_KIND::Lookat ||
                              element.kind == TRANSFORM_KIND::Skew;
        element.usable = !needsAll || read == count;
        list.push_back(element);
    }
    return list;
}

DMATRIX4 TransformElementMatrix(const TRANSFORM_ELEMENT& element)
{
    // Each kind builds its matrix in the one returned: the bake asks for one per animated element and frame, and
    // an identity made first and then overwritten by a copy cost as much as the matrix itself.
    const float* v = element.values;
    if (!element.usable)
    {
        return DIdentity();
    }
    switch (element.kind)
    {
    case TRANSFORM_KIND::Matrix:
    {
        DMATRIX4 r;
        for (int k = 0; k < 16; ++k)
        {
            At(r, k / 4, k % 4) = v[k];
        }
        return r;
    }
    case TRANSFORM_KIND::Translate:
    {
        DMATRIX4 r = DIdentity();
        At(r, 0, 3) = v[0];
        At(r, 1, 3) = v[1];
        At(r, 2, 3) = v[2];
        return r;
    }
    case TRANSFORM_KIND::Scale:
    {
        DMATRIX4 r = DIdentity();
        At(r, 0, 0) = v[0];
        At(r, 1, 1) = v[1];
        At(r, 2, 2) = v[2];
        return r;
    }
    case TRANSFORM_KIND::Rotate:
        return RotationMatrix(v);
    case TRANSFORM_KIND::Lookat:
        return LookatMatrix(v);
    case TRANSFORM_KIND::Skew:
        return SkewMatrix(v);
    }
    return DIdentity();
}

DMATRIX4 ComposeTransformElements(const TRANSFORM_LIST& elements)
{
    DMATRIX4 r = DIdentity();
    for (const TRANSFORM_ELEMENT& element : elements)
    {
        // Later elements multiply on the right and so reach a point first: translate x by 5, then
        // scale by 2, takes x = 1 to 2 and then to 7.
        r = DMultiply(r, TransformElementMatrix(element));
    }
    return r;
}

namespace
{
bool SameElement(const TRANSFORM_ELEMENT& a, const TRANSFORM_ELEMENT& b)
{
    // Comparing bytes makes a NaN equal to itself, so it does not count as a change on every call.
    // The sid is not compared, since it does not affect the matrix.
    return a.kind == b.kind && a.usable == b.usable && std::memcmp(a.values, b.values, sizeof a.values) == 0;
}
} // namespace

const DMATRIX4& TRANSFORM_CHAIN::Compose(const TRANSFORM_LIST& elements, bool* changed, size_t unchangedBefore)
{
    // A list of another length (or the first one) is composed whole.
    const bool whole = !composed || elements.size() != seen.size();
    size_t first = whole ? 0 : std::min(unchangedBefore, elements.size());
    while (!whole && first < elements.size() && SameElement(elements[first], seen[first]))
    {
        ++first;
    }
    *changed = whole || first < elements.size();
    composed = true;
    seen.resize(elements.size());
    matrices.resize(elements.size());
    products.resize(elements.size());
    for (size_t i = first; i < elements.size(); ++i)
    {
        if (whole || i == first || !SameElement(elements[i], seen[i]))
        {
            seen[i] = elements[i];
            matrices[i] = TransformElementMatrix(elements[i]);
        }
        products[i] = i == 0 ? DIdentityTimes(matrices[i]) : DMultiply(products[i - 1], matrices[i]);
    }
    return elements.empty() ? identity : products.back();
}

// The first match wins when sids repeat; an empty sid finds nothing, so elements without one
// cannot be hit by accident.
int FindTransformElement(const TRANSFORM_LIST& elements, std::string_view sid)
{
    for (size_t i = 0; i < elements.size(); ++i)
    {
        if (!sid.empty() && elements[i].sid == sid)
        {
            return int(i);
        }
    }
    return -1;
}
