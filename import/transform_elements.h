// A node's transform elements as a list: each `matrix`, `translate`, `rotate`, `scale`, `lookat` and `skew` child
// in document order with its sid and its numbers as written. The extended import composes a node from this list
// (static nodes and skeleton joints alike), and animation channels override the numbers of the element their
// target names before the list is composed again, so one representation serves a node at rest and at any time.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "import/element.h"
#include "math/matrix.h"

enum class TRANSFORM_KIND : uint8_t
{
    Matrix,    // 16 numbers, row by row
    Translate, // x y z
    Rotate,    // axis x y z, angle in degrees, counter-clockwise (right-handed) as COLLADA defines it
    Scale,     // x y z
    Lookat,    // eye x y z, interest x y z, up x y z
    Skew,      // angle in degrees, rotation axis x y z, translation axis x y z
};

struct TRANSFORM_ELEMENT
{
    TRANSFORM_KIND kind = TRANSFORM_KIND::Matrix;
    std::string_view sid; // into the open document; empty when the element has none
    float values[16] = {};
    bool usable = true; // false: too few numbers for a rotate, lookat or skew, which then changes nothing
};

using TRANSFORM_LIST = std::vector<TRANSFORM_ELEMENT>;

// A 4 x 4 matrix in double precision, column-major like MATRIX4, for composing chains of transforms without
// rounding each step to float.
struct DMATRIX4
{
    double m[16];
};

DMATRIX4 DIdentity();
DMATRIX4 DMultiply(const DMATRIX4& a, const DMATRIX4& b);
// DMultiply(DIdentity(), b) bit for bit without the products: b with each -0 made +0 (as the sums starting at +0
// make it), or the whole product when b holds an infinity or NaN (whose products with 0 spread NaN).
DMATRIX4 DIdentityTimes(const DMATRIX4& b);
// The inverse by cofactors; the identity for a singular matrix.
DMATRIX4 DInverse(const DMATRIX4& a);
DMATRIX4 ToDouble(const MATRIX4& m);
MATRIX4 ToFloat(const DMATRIX4& m);

// Number of values each kind holds.
int TransformValueCount(TRANSFORM_KIND kind);
// The node's direct transform children in document order. Missing numbers: a matrix keeps the identity's, a
// translate reads them as 0 and a scale as 1; a rotate, lookat or skew without all its numbers is not usable.
TRANSFORM_LIST ReadTransformElements(ELEMENT node);
// The matrix of one element, in the document's frame (COLLADA's counter-clockwise rotations).
DMATRIX4 TransformElementMatrix(const TRANSFORM_ELEMENT& element);
// The elements post-multiplied in document order: the last one is applied to the geometry first.
DMATRIX4 ComposeTransformElements(const TRANSFORM_LIST& elements);
// A list composed again and again while animation channels change some of its numbers: each element's matrix and
// the product up to it are kept, and only the elements from the first changed one on are computed again. Every
// result is ComposeTransformElements of the list bit for bit.
class TRANSFORM_CHAIN
{
public:
    // The list composed; changed tells whether it differs from the previous call's list (always on the first).
    // The caller may vouch that the elements before unchangedBefore are those of the previous call, which are then
    // not compared.
    const DMATRIX4& Compose(const TRANSFORM_LIST& elements, bool* changed, size_t unchangedBefore = 0);

private:
    TRANSFORM_LIST seen;             // the elements of the previous call
    std::vector<DMATRIX4> matrices;  // TransformElementMatrix of each
    std::vector<DMATRIX4> products;  // products[i]: the elements up to i composed
    DMATRIX4 identity = DIdentity(); // the result of an empty list
    bool composed = false;           // some list has been composed
};

// The index of the element whose sid is sid, or -1.
int FindTransformElement(const TRANSFORM_LIST& elements, std::string_view sid);
