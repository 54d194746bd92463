// Polygon triangulation: the corners of one polygon, fan or strip become triangles of corner numbers. Pure logic
// on positions, without documents or GL, so that concave outlines are tested on their own.
#pragma once

#include <array>
#include <vector>

// Appends one triangle's three corners to a list: three plain appends, which cost far less than a ranged insert at
// the end, and triangles are appended once per triangle of every mesh.
template <typename T> void AppendTriangle(std::vector<T>* list, T a, T b, T c)
{
    list->push_back(a);
    list->push_back(b);
    list->push_back(c);
}

// Polygons with more corners than this are cut as a fan from their first corner: ear clipping costs the square of
// the corner count, and outlines this long come from no exporter.
constexpr int kMaxEarClippedCorners = 512;

struct POINT2
{
    double x;
    double y;
};

// What ear clipping may spend on the polygons of one mesh, in corner tests: a base, and a share for every corner
// cut. An outline built to block its ears costs the cube of its corner count; past the budget the rest of the
// mesh's polygons are cut as fans (still n - 2 triangles each, only the shape of a concave outline suffers).
constexpr long long kEarClipTestsPerMesh = 1 << 22;
constexpr long long kEarClipTestsPerCorner = 256;

// Working memory reused from one polygon to the next, and the budget of the mesh being cut.
struct TRIANGULATION_SCRATCH
{
    std::vector<POINT2> plane;                  // the outline projected on the plane that fits it best
    std::vector<int> ring;                      // the corners not yet cut off
    long long testsLeft = kEarClipTestsPerMesh; // corner tests still to spend on this mesh
    int fannedForCost = 0;                      // polygons cut (wholly or in their rest) as fans for the budget
};

// Cuts one polygon (corner numbers first .. first + n - 1, positions[j] the position of corner first + j) into
// n - 2 triangles by ear clipping in the plane that fits it best, keeping the polygon's winding; appended to
// triangles. Triangles and outlines longer than kMaxEarClippedCorners are cut as a fan, and so is what is left of
// the polygon once the scratch's budget is spent.
void TriangulatePolygon(int first, int n, const std::vector<std::array<float, 3>>& positions,
                        std::vector<int>* triangles, TRIANGULATION_SCRATCH* scratch);
// Appends the n - 2 triangles of a fan around corner first (corners first .. first + n - 1).
void AppendFan(int first, int n, std::vector<int>* triangles);
// Appends the n - 2 triangles of a strip (corners first .. first + n - 1), all in the winding of the first.
void AppendStrip(int first, int n, std::vector<int>* triangles);
