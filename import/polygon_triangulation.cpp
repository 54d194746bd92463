// Polygon triangulation (see polygon_triangulation.h).
#include "import/polygon_triangulation.h"

#include <cmath>
#include <cstddef>
#include <utility>

namespace
{

double Cross(const POINT2& a, const POINT2& b, const POINT2& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// True when p lies inside triangle abc or on its border (abc counter-clockwise).
bool InsideOrOnBorder(const POINT2& p, const POINT2& a, const POINT2& b, const POINT2& c)
{
    return Cross(a, b, p) >= 0.0 && Cross(b, c, p) >= 0.0 && Cross(c, a, p) >= 0.0;
}

bool SamePoint(const POINT2& a, const POINT2& b)
{
    return a.x == b.x && a.y == b.y;
}

// The ear clipping of TriangulatePolygon for a four-cornered outline: the same search in the same order, so the
// same two triangles, without the general loop's bookkeeping. Quads are most of the polygons exporters write.
void ClipQuad(int first, const POINT2* at, std::vector<int>* triangles, TRIANGULATION_SCRATCH* scratch)
{
    int ear = 0; // when no corner is an ear, the first is cut off
    for (int i = 0; i < 4; ++i)
    {
        const POINT2& a = at[(i + 3) % 4];
        const POINT2& b = at[i];
        const POINT2& c = at[(i + 1) % 4];
        if (Cross(a, b, c) <= 0.0)
        {
            continue;
        }
        scratch->testsLeft -= 4;
        const POINT2& q = at[(i + 2) % 4]; // the one corner outside the candidate ear
        if (SamePoint(q, a) || SamePoint(q, b) || SamePoint(q, c) || !InsideOrOnBorder(q, a, b, c))
        {
            ear = i;
            break;
        }
    }
    AppendTriangle(triangles, first + (ear + 3) % 4, first + ear, first + (ear + 1) % 4);
    int rest[3];
    for (int j = 0, r = 0; j < 4; ++j)
    {
        if (j != ear)
        {
            rest[r++] = j;
        }
    }
    AppendTriangle(triangles, first + rest[0], first + rest[1], first + rest[2]);
}

} // namespace

void AppendFan(int first, int n, std::vector<int>* triangles)
{
    for (int j = 1; j + 1 < n; ++j)
    {
        AppendTriangle(triangles, first, first + j, first + j + 1);
    }
}

void AppendStrip(int first, int n, std::vector<int>* triangles)
{
    for (int j = 0; j + 2 < n; ++j)
    {
        int a = first + j;
        int b = first + j + 1;
        if (j % 2 == 1)
        {
            // Every other triangle of a strip turns the other way round; swapping its first two corners keeps the
            // whole strip in one winding.
            std::swap(a, b);
        }
        AppendTriangle(triangles, a, b, first + j + 2);
    }
}

void TriangulatePolygon(int first, int n, const std::vector<std::array<float, 3>>& positions,
                        std::vector<int>* triangles, TRIANGULATION_SCRATCH* scratch)
{
    if (n == 3 || n > kMaxEarClippedCorners)
    {
        AppendFan(first, n, triangles);
        return;
    }
    scratch->testsLeft += kEarClipTestsPerCorner * n;
    // Newell's normal of the outline: the projection drops its largest axis.
    double normal[3] = {0.0, 0.0, 0.0};
    for (int j = 0; j < n; ++j)
    {
        const std::array<float, 3>& a = positions[static_cast<size_t>(j)];
        const std::array<float, 3>& b = positions[static_cast<size_t>((j + 1) % n)];
        normal[0] += (double(a[1]) - b[1]) * (double(a[2]) + b[2]);
        normal[1] += (double(a[2]) - b[2]) * (double(a[0]) + b[0]);
        normal[2] += (double(a[0]) - b[0]) * (double(a[1]) + b[1]);
    }
    int drop = 0;
    if (std::fabs(normal[1]) > std::fabs(normal[drop]))
    {
        drop = 1;
    }
    if (std::fabs(normal[2]) > std::fabs(normal[drop]))
    {
        drop = 2;
    }
    const int u = (drop + 1) % 3;
    const int v = (drop + 2) % 3;
    // Seen from the side the normal points to the outline runs counter-clockwise; mirror it when the dropped
    // axis points the other way, so that convex corners always turn left.
    const double mirror = normal[drop] < 0.0 ? -1.0 : 1.0;
    std::vector<POINT2>& at = scratch->plane;
    at.resize(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j)
    {
        const std::array<float, 3>& p = positions[static_cast<size_t>(j)];
        at[static_cast<size_t>(j)] = {double(p[static_cast<size_t>(u)]) * mirror, p[static_cast<size_t>(v)]};
    }
    if (n == 4 && scratch->testsLeft > 0)
    {
        ClipQuad(first, at.data(), triangles, scratch);
        return;
    }
    std::vector<int>& left = scratch->ring;
    left.resize(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j)
    {
        left[static_cast<size_t>(j)] = j;
    }
    size_t cursor = 0;
    while (left.size() > 3)
    {
        const size_t count = left.size();
        if (scratch->testsLeft <= 0)
        {
            // The budget is spent (by at most one search past it): the rest of the outline is a fan.
            ++scratch->fannedForCost;
            for (size_t j = 1; j + 1 < count; ++j)
            {
                AppendTriangle(triangles, first + left[0], first + left[j], first + left[j + 1]);
            }
            return;
        }
        size_t ear = count; // none found yet
        for (size_t step = 0; step < count && ear == count; ++step)
        {
            const size_t i = (cursor + step) % count;
            const POINT2& a = at[static_cast<size_t>(left[(i + count - 1) % count])];
            const POINT2& b = at[static_cast<size_t>(left[i])];
            const POINT2& c = at[static_cast<size_t>(left[(i + 1) % count])];
            if (Cross(a, b, c) <= 0.0)
            {
                continue; // reflex or flat: no ear
            }
            bool empty = true;
            scratch->testsLeft -= static_cast<long long>(count);
            for (size_t k = 0; k < count && empty; ++k)
            {
                const POINT2& q = at[static_cast<size_t>(left[k])];
                if (k == i || k == (i + 1) % count || k == (i + count - 1) % count || SamePoint(q, a) ||
                    SamePoint(q, b) || SamePoint(q, c))
                {
                    continue;
                }
                empty = !InsideOrOnBorder(q, a, b, c);
            }
            if (empty)
            {
                ear = i;
            }
        }
        // A degenerate or self-crossing outline may have no ear: cutting off any corner keeps the count of
        // triangles and ends the loop.
        if (ear == count)
        {
            ear = cursor % count;
        }
        AppendTriangle(triangles, first + left[(ear + count - 1) % count], first + left[ear],
                       first + left[(ear + 1) % count]);
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(ear));
        cursor = ear % left.size();
    }
    AppendTriangle(triangles, first + left[0], first + left[1], first + left[2]);
}
