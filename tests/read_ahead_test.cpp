// The read-ahead of number arrays: whichever thread reads a part of an array, the import is given exactly what a
// stream over the whole text reads from its start (the numbers up to the first that does not read, and the
// count of tokens), and each text is handed over once, only during the load that started it. A load through the
// read-ahead (extended import of a large document) builds the same mesh as the engine's subset, which reads every
// array itself.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "import/document.h"
#include "import/element.h"
#include "import/import_report.h"
#include "import/read_ahead.h"
#include "scene/scene.h"
#include "tests/gl_test_support.h"
#include "tests/import_test_support.h"

namespace
{

// count numbers "i.25" (floats) or "i" (ints) separated by one space, with every tenth separator a line break.
std::string Numbers(int count, bool floats)
{
    std::string text;
    for (int i = 0; i < count; ++i)
    {
        text += std::to_string(i % 9000 - 300) + (floats ? ".25" : "");
        text += i % 10 == 9 ? '\n' : ' ';
    }
    return text;
}

template <typename T> READ_NUMBERS<T> ReadDirectly(std::string_view text)
{
    NUMBER_STREAM stream(text);
    READ_NUMBERS<T> read;
    read.tokens = stream.CountTokens();
    read.values.resize(read.tokens);
    if constexpr (std::is_same_v<T, float>)
    {
        read.values.resize(stream.ReadFloats(read.values.data(), read.tokens));
    }
    else
    {
        read.values.resize(stream.ReadInts(read.values.data(), read.tokens));
    }
    return read;
}

template <typename T> void ExpectSameAsDirect(const std::string& text, READ_NUMBERS<T>& ahead, const std::string& what)
{
    const READ_NUMBERS<T> direct = ReadDirectly<T>(text);
    EXPECT_EQ(ahead.tokens, direct.tokens) << what;
    ASSERT_EQ(ahead.values.size(), direct.values.size()) << what;
    // Bit for bit: a float read differently by one unit in the last place must fail.
    EXPECT_EQ(std::memcmp(ahead.values.data(), direct.values.data(), direct.values.size() * sizeof(T)), 0) << what;
}

struct CASE
{
    const char* what;
    std::string text;
    bool floats;
    bool extended; // decimal commas are read only by the extended import, and only in a text without a point
};

std::vector<CASE> Cases()
{
    const std::string floats = Numbers(40000, true); // about 300 KB: many parts
    const std::string ints = Numbers(60000, false);  // about 250 KB
    std::string commas = Numbers(30000, false);      // whole numbers, then decimal commas far into the text
    commas += "1,5 -2,25 7 ";
    // A point anywhere forbids commas in every part: in the last part, or in the first, far from the commas.
    const std::string pointAfterCommas = commas + "3.5 ";
    const std::string pointBeforeCommas = "3.5 " + commas;
    std::string badEarly = floats;
    badEarly.replace(40, 1, "x");
    std::string badLate = floats;
    badLate.replace(floats.size() - 200, 1, "?");
    std::string tabs = floats;
    for (size_t at = 0; at < tabs.size(); at += 7)
    {
        tabs[at] = tabs[at] == ' ' ? '\t' : tabs[at];
    }
    std::string wide = ints;
    wide += "-7 +8 99999999999 2147483648 -2147483649 12x 5 ";
    const std::string oneToken(100000, '7');
    return {
        {"floats", floats, true, false},
        {"ints", ints, false, false},
        {"a malformed float in the first part", badEarly, true, false},
        {"a malformed float in the last part", badLate, true, false},
        {"tabs among the separators", tabs, true, false},
        {"signs, clamping and a token running into letters", wide, false, false},
        {"decimal commas, extended", commas, true, true},
        {"decimal commas, the engine's subset", commas, true, false},
        {"a point after the commas", pointAfterCommas, true, true},
        {"a point before the commas", pointBeforeCommas, true, true},
        {"one token of 100,000 digits", oneToken, true, false},
        {"one token of 100,000 digits, as ints", oneToken, false, false},
    };
}

struct EXTENDED_SCOPE
{
    explicit EXTENDED_SCOPE(bool on) : was(g_ImportOptions.extended) { g_ImportOptions.extended = on; }
    ~EXTENDED_SCOPE() { g_ImportOptions.extended = was; }
    bool was;
};

// Every case taken once before the worker could read much (the import reads most parts) and once after it has
// read them all.
TEST(ReadAhead, GivesWhatAStreamOverTheWholeTextReads)
{
    for (const bool workerFirst : {false, true})
    {
        for (const CASE& c : Cases())
        {
            const EXTENDED_SCOPE extended(c.extended);
            StartReadAhead({{c.text, c.floats ? NUMBER_KIND::Floats : NUMBER_KIND::Ints}});
            if (workerFirst)
            {
                AwaitReadAhead();
            }
            const std::string what = std::string(c.what) + (workerFirst ? ", read by the worker" : "");
            if (c.floats)
            {
                READ_NUMBERS<float> ahead;
                ASSERT_TRUE(TakeReadAhead(c.text, &ahead)) << what;
                ExpectSameAsDirect(c.text, ahead, what);
            }
            else
            {
                READ_NUMBERS<int> ahead;
                ASSERT_TRUE(TakeReadAhead(c.text, &ahead)) << what;
                ExpectSameAsDirect(c.text, ahead, what);
            }
            EndReadAhead();
        }
    }
}

TEST(ReadAhead, HandsEachTextOverOnceAndOnlyDuringItsLoad)
{
    const std::string a = Numbers(20000, true);
    const std::string b = Numbers(20000, false);
    const std::string small = Numbers(100, true);
    StartReadAhead({{a, NUMBER_KIND::Floats}, {b, NUMBER_KIND::Ints}});
    READ_NUMBERS<float> floats;
    READ_NUMBERS<int> ints;
    EXPECT_FALSE(TakeReadAhead(std::string_view(a).substr(0, a.size() - 1), &floats)) << "another text";
    EXPECT_FALSE(TakeReadAhead(b, &floats)) << "the ints asked for as floats";
    EXPECT_TRUE(TakeReadAhead(b, &ints));
    EXPECT_EQ(ints.values.size(), 20000u);
    EXPECT_FALSE(TakeReadAhead(b, &ints)) << "asked for again: the caller reads it";
    EndReadAhead();
    EXPECT_FALSE(TakeReadAhead(a, &floats)) << "after the load";

    // Too few bytes to wake the worker for: nothing is read ahead.
    StartReadAhead({{small, NUMBER_KIND::Floats}});
    EXPECT_FALSE(TakeReadAhead(small, &floats));
    EndReadAhead();

    // WHOLE_TEXT reads what the read-ahead does not hold, with the same results.
    StartReadAhead({{a, NUMBER_KIND::Floats}});
    AwaitReadAhead();
    WHOLE_TEXT<float> ahead(a);
    WHOLE_TEXT<float> again(a);
    EXPECT_EQ(ahead.Tokens(), again.Tokens());
    const std::vector<float> first = ahead.Read(1000);
    const std::vector<float> second = again.Read(1000);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.size(), 1000u);
    EndReadAhead();
}

// A document with about 200 KB of arrays: positions, normals and indices of a strip of quads, with a malformed
// number in the middle of the positions when asked.
std::string StripDocument(int quads, bool malformed)
{
    std::string positions;
    std::string normals;
    for (int i = 0; i <= quads; ++i)
    {
        for (int y = 0; y < 2; ++y)
        {
            positions +=
                std::to_string(i * 0.37) + " " + std::to_string(y * 1.25) + " " + std::to_string(i * 0.001 - 2.5) + " ";
            normals += "0 0.6 0.8 ";
        }
    }
    if (malformed)
    {
        positions.replace(positions.size() / 2, 1, "#");
    }
    std::string indices;
    for (int i = 0; i < quads; ++i)
    {
        const int a = 2 * i;
        for (int corner : {a, a + 2, a + 1, a + 1, a + 2, a + 3})
        {
            indices += std::to_string(corner) + " " + std::to_string(corner) + " ";
        }
    }
    const int vertices = 2 * (quads + 1);
    const std::string geometry =
        "<geometry id=\"strip\"><mesh>"
        "<source id=\"strip-positions\"><float_array id=\"p\" count=\"" +
        std::to_string(3 * vertices) + "\">" + positions +
        "</float_array><technique_common><accessor source=\"#p\" count=\"" + std::to_string(vertices) +
        "\" stride=\"3\"/></technique_common></source>"
        "<source id=\"strip-normals\"><float_array id=\"n\" count=\"" +
        std::to_string(3 * vertices) + "\">" + normals +
        "</float_array><technique_common><accessor source=\"#n\" count=\"" + std::to_string(vertices) +
        "\" stride=\"3\"/></technique_common></source>"
        "<vertices id=\"strip-vertices\"><input semantic=\"POSITION\" source=\"#strip-positions\"/></vertices>"
        "<triangles count=\"" +
        std::to_string(2 * quads) +
        "\"><input semantic=\"VERTEX\" source=\"#strip-vertices\" offset=\"0\"/>"
        "<input semantic=\"NORMAL\" source=\"#strip-normals\" offset=\"1\"/><p>" +
        indices + "</p></triangles></mesh></geometry>";
    return ColladaDocument("Y_UP", RequiredLibraries(geometry, "<visual_scene><node name=\"strip\">"
                                                               "<instance_geometry url=\"#strip\"/></node>"
                                                               "</visual_scene>"));
}

struct LOADED_MESH
{
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<uint16_t> indices;
};

LOADED_MESH LoadStrip(const std::string& path, bool extended)
{
    const EXTENDED_SCOPE mode(extended);
    SCENE scene;
    MODEL3D* root = scene.AddModel(&scene.models);
    LOADED_MESH loaded;
    EXPECT_TRUE(LoadModelFileFrom(root, path));
    const MESH* mesh = root->firstChild ? root->firstChild->mesh : nullptr;
    if (mesh == nullptr)
    {
        ADD_FAILURE() << "no mesh";
        return loaded;
    }
    for (int i = 0; i < mesh->vertices.count; ++i)
    {
        const VERTEX& vertex = mesh->vertices.Vertices()[i];
        loaded.positions.insert(loaded.positions.end(), vertex.position, vertex.position + 3);
        loaded.normals.insert(loaded.normals.end(), vertex.normal, vertex.normal + 3);
    }
    for (const SUBMESH* submesh = mesh->parts.first; submesh; submesh = submesh->next)
    {
        loaded.indices.insert(loaded.indices.end(), submesh->indices.Indices(),
                              submesh->indices.Indices() + submesh->indices.count);
    }
    return loaded;
}

TEST(ReadAhead, ALargeDocumentBuildsTheMeshTheEngineSubsetBuilds)
{
    EnsureGlWindow();
    for (const bool malformed : {false, true})
    {
        const std::string path =
            WriteFixture(malformed ? "strip_malformed.dae" : "strip.dae", StripDocument(2500, malformed));
        const LOADED_MESH subset = LoadStrip(path, false);
        const LOADED_MESH extended = LoadStrip(path, true);
        EXPECT_EQ(extended.positions, subset.positions) << malformed;
        EXPECT_EQ(extended.normals, subset.normals) << malformed;
        EXPECT_EQ(extended.indices, subset.indices) << malformed;
        // The malformed number ends the positions: the triangles naming the vertices after it are left out.
        if (malformed)
        {
            EXPECT_LT(subset.indices.size(), 6u * 2500u);
        }
        else
        {
            EXPECT_EQ(subset.indices.size(), 6u * 2500u);
        }
    }
}

} // namespace
