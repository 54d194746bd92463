// Composing a node's transform elements again while animation channels change their numbers: the identity
// product taken without its products, and the chain that composes again only from the first changed element, must
// give what composing the whole list gives, bit for bit (baked frames are compared bit for bit across versions),
// also when the caller vouches for the elements before the first it changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "import/transform_elements.h"

namespace
{

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

bool SameBits(const DMATRIX4& a, const DMATRIX4& b)
{
    return std::memcmp(a.m, b.m, sizeof a.m) == 0;
}

TEST(TransformChain, IdentityTimesIsTheProductBitForBit)
{
    const struct
    {
        const char* what;
        int at; // the entry given value; -1: none
        double value;
    } cases[] = {
        {"ordinary numbers", -1, 0.0},
        {"a negative zero", 6, -0.0},
        {"a negative zero on the diagonal", 5, -0.0},
        {"a subnormal", 3, 4.9e-324},
        {"a negative subnormal", 9, -4.9e-324},
        {"the largest double", 12, 1.7976931348623157e308},
        {"an infinity", 5, kInfinity},
        {"a negative infinity in the last column", 15, -kInfinity},
        {"not a number", 0, kNan},
    };
    for (const auto& c : cases)
    {
        DMATRIX4 b;
        for (int i = 0; i < 16; ++i)
        {
            b.m[i] = (i * 0.37 - 2.1) * (i % 2 ? -1.0 : 1.0);
        }
        b.m[10] = 0.0;
        if (c.at >= 0)
        {
            b.m[c.at] = c.value;
        }
        EXPECT_TRUE(SameBits(DIdentityTimes(b), DMultiply(DIdentity(), b))) << c.what;
    }
}

TRANSFORM_ELEMENT Element(TRANSFORM_KIND kind, std::vector<float> values, bool usable = true)
{
    TRANSFORM_ELEMENT element;
    element.kind = kind;
    element.usable = usable;
    std::copy(values.begin(), values.end(), element.values);
    return element;
}

// One step of an animation: numbers written into elements (value v of element e), or the list grown or emptied.
struct CHANGE
{
    int element;
    int value;
    float number;
};

struct STEP
{
    const char* what;
    std::vector<CHANGE> changes;
    bool changed; // the composition differs from the previous step's
    enum
    {
        kNumbers,
        kGrow,
        kEmpty
    } kind = kNumbers;
};

TEST(TransformChain, ComposesAsTheWholeListDoesStepAfterStep)
{
    TRANSFORM_LIST list = {
        Element(TRANSFORM_KIND::Translate, {1, 2, 3}),
        Element(TRANSFORM_KIND::Rotate, {0, 0, 1, 30}),
        Element(TRANSFORM_KIND::Rotate, {0, 1, 0, -0.0f}),
        Element(TRANSFORM_KIND::Matrix, {1, 0.5f, 0, 4, 0, 1, 0, 5, 0, 0, 2, 6, 0, 0, 0, 1}),
        Element(TRANSFORM_KIND::Scale, {2, 3, 4}),
        Element(TRANSFORM_KIND::Lookat, {0, 0, 5, 0, 0, 0, 0, 1, 0}),
        Element(TRANSFORM_KIND::Skew, {20, 0, 1, 0, 1, 0, 0}),
        Element(TRANSFORM_KIND::Rotate, {1, 0, 0, 45}, false),
    };
    const STEP steps[] = {
        {"the first composition", {}, true},
        {"nothing changed", {}, false},
        {"the first element", {{0, 1, 7}}, true},
        {"an element in the middle", {{4, 2, 0.5f}}, true},
        {"the last element, which is not usable", {{7, 3, 90}}, true},
        {"the first and the last element", {{0, 0, -1}, {6, 0, 35}}, true},
        {"a zero's sign only", {{2, 3, 0.0f}}, true},
        {"the same numbers written again", {{1, 3, 30}, {4, 2, 0.5f}}, false},
        {"a number that is not a number", {{3, 3, float(kNan)}}, true},
        {"not a number written again", {{3, 3, float(kNan)}}, false},
        {"back to a number", {{3, 3, 4}}, true},
        {"an infinite angle", {{1, 3, float(kInfinity)}}, true},
        {"the list grown by an element", {}, true, STEP::kGrow},
        {"an element of the grown list", {{8, 0, 9}}, true},
        {"the list emptied", {}, true, STEP::kEmpty},
        {"the empty list again", {}, false},
        {"the list grown again", {}, true, STEP::kGrow},
    };
    TRANSFORM_CHAIN chain;
    TRANSFORM_CHAIN vouched; // told each step that the elements before the first one written are unchanged
    for (const STEP& step : steps)
    {
        if (step.kind == STEP::kGrow)
        {
            list.push_back(Element(TRANSFORM_KIND::Translate, {0, 1, 0}));
        }
        if (step.kind == STEP::kEmpty)
        {
            list.clear();
        }
        for (const CHANGE& change : step.changes)
        {
            list[size_t(change.element)].values[change.value] = change.number;
        }
        bool changed = !step.changed;
        const DMATRIX4 composed = chain.Compose(list, &changed);
        EXPECT_TRUE(SameBits(composed, ComposeTransformElements(list))) << step.what;
        EXPECT_EQ(changed, step.changed) << step.what;

        size_t unchanged = step.kind == STEP::kNumbers ? list.size() : 0;
        for (const CHANGE& change : step.changes)
        {
            unchanged = std::min(unchanged, size_t(change.element));
        }
        bool vouchedChanged = !step.changed;
        const DMATRIX4 vouchedComposed = vouched.Compose(list, &vouchedChanged, unchanged);
        EXPECT_TRUE(SameBits(vouchedComposed, ComposeTransformElements(list))) << step.what << ", vouched";
        EXPECT_EQ(vouchedChanged, step.changed) << step.what << ", vouched";
    }
}

} // namespace
