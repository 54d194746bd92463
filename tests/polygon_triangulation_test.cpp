// Ear clipping of four-cornered outlines, the polygons exporters write most: the triangles chosen and the budget
// charged, for convex, concave, degenerate and self-crossing quads in each projection plane, and the fan once the
// mesh's budget is spent.
#include <gtest/gtest.h>

#include "import/polygon_triangulation.h"

namespace
{

// Runs a table of quads through TriangulatePolygon and compares the exact corner lists and the
// change in testsLeft, then repeats a square with the budget already used up. Each call gets a
// fresh scratch, so no case inherits another's remaining tests. The table numbers its corners from
// 10 while positions are indexed from 0, so an implementation that mixed up the two would be
// caught.
struct QUAD_CASE
{
    const char* name;
    std::vector<std::array<float, 3>> corners;
    // Three entries per triangle. Their order is compared too, so a changed winding or a different
    // starting ear fails.
    std::vector<int> triangles; // corner numbers, the quad's corners being 10 to 13
    int earsTested;             // candidate ears whose emptiness was tested, 4 corner tests each
};

// Cutting at the first corner gives (13, 10, 11) and leaves (11, 12, 13). A reflex first corner is
// passed over without an emptiness test. With a reflex third corner, the first candidate contains
// (0.2, 0.2) and is rejected, so the second corner is cut at a cost of two tests. The bow tie's
// signed area is zero, as its two halves cancel, and no test is charged.
const QUAD_CASE kQuads[] = {
    {"convex, counter-clockwise in XY", {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
     {13, 10, 11, 11, 12, 13}, 1},
    {"convex, clockwise in XY", {{0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
     {13, 10, 11, 11, 12, 13}, 1},
    {"convex in YZ", {{0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 1.0f}},
     {13, 10, 11, 11, 12, 13}, 1},
    {"convex in XZ, tilted",
     {{0.0f, 0.0f, 0.0f}, {1.0f, 0.1f, 0.0f}, {1.0f, 0.2f, 1.0f}, {0.0f, 0.1f, 1.0f}},
     {13, 10, 11, 11, 12, 13}, 1},
    {"reflex first corner", {{0.8f, 0.8f, 0.0f}, {1.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
     {10, 11, 12, 10, 12, 13}, 1},
    {"reflex second corner", {{0.0f, 0.0f, 0.0f}, {0.2f, 0.2f, 0.0f}, {1.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
     {13, 10, 11, 11, 12, 13}, 1},
    {"reflex third corner", {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.2f, 0.2f, 0.0f}, {0.0f, 1.0f, 0.0f}},
     {10, 11, 12, 10, 12, 13}, 2},
    {"reflex fourth corner", {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {0.8f, 0.8f, 0.0f}},
     {13, 10, 11, 11, 12, 13}, 1},
    {"three corners in a line", {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f}},
     {13, 10, 11, 11, 12, 13}, 1},
    {"two corners at one point", {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
     {13, 10, 11, 11, 12, 13}, 1},
    {"self-crossing bow tie", {{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
     {13, 10, 11, 11, 12, 13}, 0},
    {"all corners at one point", {{2.0f, 2.0f, 2.0f}, {2.0f, 2.0f, 2.0f}, {2.0f, 2.0f, 2.0f}, {2.0f, 2.0f, 2.0f}},
     {13, 10, 11, 11, 12, 13}, 0},
    {"fourth corner on the first diagonal",
     {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {0.5f, 0.5f, 0.0f}},
     {13, 10, 11, 11, 12, 13}, 1},
};

TEST(PolygonTriangulation, QuadsAreCutAtTheFirstTrueEarAndChargedPerCandidate)
{
    for (const QUAD_CASE& quad : kQuads)
    {
        SCOPED_TRACE(quad.name);
        std::vector<int> triangles;
        TRIANGULATION_SCRATCH scratch;
        // Read before the call, so that the check below measures a change and does not depend on
        // the starting value.
        const long long budget = scratch.testsLeft;
        TriangulatePolygon(10, 4, quad.corners, &triangles, &scratch);
        EXPECT_EQ(triangles, quad.triangles);
        // A call adds an allowance for its four corners and each tested candidate takes 4 from it,
        // so two candidates leave the allowance less 8.
        EXPECT_EQ(scratch.testsLeft - budget, 4 * kEarClipTestsPerCorner - 4 * quad.earsTested);
        // Zero shows that the triangles came from clipping, not from the fan used when the budget
        // runs out.
        EXPECT_EQ(scratch.fannedForCost, 0);
    }
}

TEST(PolygonTriangulation, AQuadIsAFanOnceTheMeshBudgetIsSpent)
{
    // A square: clipping would cut (3, 0, 1) and (1, 2, 3).
    const std::vector<std::array<float, 3>> corners = {
        {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
    std::vector<int> triangles;
    TRIANGULATION_SCRATCH scratch;
    // The quad's own allowance brings this to exactly 0, leaving nothing to pay for a first
    // candidate.
    scratch.testsLeft = -4 * kEarClipTestsPerCorner;
    TriangulatePolygon(0, 4, corners, &triangles, &scratch);
    EXPECT_EQ(triangles, (std::vector<int>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(scratch.fannedForCost, 1);
}

} // namespace
