// Primitive corners (see primitive_corners.h).
#include "import/primitive_corners.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <vector>

#include "import/import_report.h"

namespace
{

// Appends up to `corners` whole corners of the stream; returns how many it appended. The numbers are read
// straight into the list's storage, sized once by what the stream's text still holds, since `corners` may claim far
// more.
long long AppendCorners(NUMBER_STREAM& stream, long long corners, PRIMITIVE_CORNERS* out)
{
    const size_t tupleSize = static_cast<size_t>(out->tupleSize);
    const long long held = static_cast<long long>(stream.CountTokens() / tupleSize);
    const size_t wanted = static_cast<size_t>(std::min(corners, held)) * tupleSize;
    const size_t first = out->numbers.size();
    out->numbers.resize(first + wanted);
    const size_t read = stream.ReadInts(out->numbers.data() + first, wanted);
    out->numbers.resize(first + read / tupleSize * tupleSize);
    return static_cast<long long>(read / tupleSize);
}

// The `p` children (or, for `polygons`, also the outline of each `ph`) one after another, at most `count`.
template <typename VISIT> void ForEachList(ELEMENT primitive, PRIMITIVE_KIND kind, int count, VISIT visit)
{
    int visited = 0;
    for (ELEMENT child = FirstChildElement(primitive); child && visited < count; child = NextSiblingElement(child))
    {
        if (ElementIs(child, "p"))
        {
            visit(child, 0);
            ++visited;
        }
        else if (kind == kPolygons && ElementIs(child, "ph"))
        {
            int holes = 0;
            for (ELEMENT h = FirstChildElement(child); h; h = NextSiblingElement(h))
            {
                holes += ElementIs(h, "h") ? 1 : 0;
            }
            visit(ChildElement(child, "p"), holes);
            ++visited;
        }
    }
}

} // namespace

PRIMITIVE_KIND PrimitiveKindOf(ELEMENT element)
{
    struct NAMED_KIND
    {
        std::string_view name;
        PRIMITIVE_KIND kind;
    };
    static constexpr NAMED_KIND kKinds[] = {
        {"triangles", kTriangles}, {"polylist", kPolylist}, {"polygons", kPolygons},     {"trifans", kTrifans},
        {"tristrips", kTristrips}, {"lines", kLines},       {"linestrips", kLinestrips},
    };
    const std::string_view name = ElementName(element);
    for (const NAMED_KIND& named : kKinds)
    {
        if (name == named.name)
        {
            return named.kind;
        }
    }
    return kNotPrimitive;
}

bool IsExtendedKind(PRIMITIVE_KIND kind)
{
    return kind == kPolylist || kind == kPolygons || kind == kTrifans || kind == kTristrips;
}

bool IsImportedKind(PRIMITIVE_KIND kind)
{
    return kind == kTriangles || (g_ImportOptions.extended && IsExtendedKind(kind));
}

void ReadCorners(ELEMENT primitive, PRIMITIVE_KIND kind, int tupleSize, PRIMITIVE_CORNERS* out)
{
    out->tupleSize = tupleSize;
    const int count = ReadIntAttribute(primitive, "count");
    if (count <= 0)
    {
        return;
    }
    if (kind == kTriangles)
    {
        NUMBER_STREAM p(ElementText(ChildElement(primitive, "p")));
        const long long corners = AppendCorners(p, 3LL * count, out) / 3 * 3;
        out->triangles.reserve(static_cast<size_t>(corners));
        for (int c = 0; c < corners; ++c)
        {
            out->triangles.push_back(c);
        }
        return;
    }
    if (kind == kPolylist)
    {
        // The polygons' sizes up to the first that does not read (or is negative), then all their corners at once;
        // only the polygons whose corners are all there are kept.
        NUMBER_STREAM vcount(ElementText(ChildElement(primitive, "vcount")));
        std::vector<int> sizes(std::min<size_t>(static_cast<size_t>(count), vcount.CountTokens()));
        sizes.resize(vcount.ReadInts(sizes.data(), sizes.size()));
        sizes.erase(std::find_if(sizes.begin(), sizes.end(), [](int corners) { return corners < 0; }), sizes.end());
        long long wanted = 0;
        for (int corners : sizes)
        {
            wanted += corners;
        }
        NUMBER_STREAM p(ElementText(ChildElement(primitive, "p")));
        const long long read = AppendCorners(p, wanted, out);
        // Most exporters write triangles alone: those are listed at once, as cutting each would list them. With
        // any larger polygon every polygon waits, so that the triangles keep the document's order.
        const bool triangles = std::all_of(sizes.begin(), sizes.end(), [](int corners) { return corners <= 3; });
        if (triangles)
        {
            out->triangles.reserve(3 * sizes.size());
        }
        else
        {
            out->polygons.reserve(sizes.size());
        }
        int first = 0;
        for (int corners : sizes)
        {
            if (first + static_cast<long long>(corners) > read)
            {
                out->numbers.resize(static_cast<size_t>(first) * static_cast<size_t>(tupleSize));
                return;
            }
            if (corners == 3 && triangles)
            {
                AppendTriangle(&out->triangles, first, first + 1, first + 2);
            }
            else if (corners >= 3)
            {
                out->polygons.push_back({first, corners});
            }
            first += corners;
        }
        return;
    }
    // polygons, trifans, tristrips: one `p` per polygon, fan or strip.
    ForEachList(primitive, kind, count,
                [&](ELEMENT list, int holes)
                {
                    // Every corner the list holds: each takes at least one number, so the stream ends first.
                    NUMBER_STREAM p(ElementText(list));
                    const int first = out->CornerCount();
                    const int corners = static_cast<int>(AppendCorners(p, std::numeric_limits<long long>::max(), out));
                    if (corners < 3)
                    {
                        return;
                    }
                    out->holesLeftOut += holes;
                    if (kind == kPolygons)
                    {
                        out->polygons.push_back({first, corners});
                        return;
                    }
                    if (kind == kTrifans)
                    {
                        AppendFan(first, corners, &out->triangles);
                    }
                    else
                    {
                        AppendStrip(first, corners, &out->triangles);
                    }
                });
}
