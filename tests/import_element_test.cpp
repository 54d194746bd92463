// The element operations and number readers the scene import is built on: the breadth-first descendant search,
// attribute and text access, URL resolution, and the integer and decimal readers with their clamping.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>

#include "import/element.h"
#include "import/element_table.h"
#include "tests/import_test_support.h"

namespace
{

ELEMENT Open(const std::string& path)
{
    std::string why;
    ELEMENT root = OpenColladaFile(path, &why);
    EXPECT_EQ(root == nullptr, !why.empty()) << why;
    return root;
}

ELEMENT OpenFixture(const std::string& name, const std::string& body)
{
    return Open(WriteFixture(name, ColladaDocument("Y_UP", body)));
}

// Nodes whose instance_geometry elements sit at different depths: a depth-first search finds gA1 (A's subtree
// comes first), a breadth-first one the shallowest instance, and among equally deep ones the first in document
// order.
const char* kSearchTree = R"(
<library_geometries>
  <geometry id="g"><mesh/></geometry>
</library_geometries>
<library_visual_scenes>
  <visual_scene id="vs">
    <node id="A"><node id="A1"><node id="A11"><instance_geometry url="#gA11"/></node></node>
      <node id="A2"><instance_geometry url="#gA2"/></node></node>
    <node id="B"><node id="B1"><instance_geometry url="#gB1"/></node></node>
    <node id="C"><instance_geometry url="#g"/></node>
  </visual_scene>
</library_visual_scenes>)";

TEST(ImportElement, DescendantSearchIsBreadthFirstInDocumentOrder)
{
    ELEMENT root = OpenFixture("search.dae", kSearchTree);
    ASSERT_NE(root, nullptr);
    ELEMENT scene = DescendantElement(root, "visual_scene");
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(ElementAttribute(scene, "id"), "vs");

    // Depth 2 below the visual scene (C's own child) beats A's and B's deeper instances.
    EXPECT_EQ(ElementAttribute(DescendantElement(scene, "instance_geometry"), "url"), "#g");
    // Below A: A2's instance (depth 2) before A11's (depth 3), although A1 comes first.
    std::vector<ELEMENT> nodes = ChildElements(scene);
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(ElementAttribute(DescendantElement(nodes[0], "instance_geometry"), "url"), "#gA2");
    // The element itself is not a candidate; a missing name and a null element find nothing.
    EXPECT_EQ(DescendantElement(nodes[0], "node"), ChildElements(nodes[0])[0]);
    EXPECT_EQ(DescendantElement(scene, "instance_light"), nullptr);
    EXPECT_EQ(DescendantElement(nullptr, "node"), nullptr);
}

TEST(ImportElement, ChildSearchAttributesTextAndUrls)
{
    ELEMENT root = OpenFixture("child.dae", kSearchTree);
    ASSERT_NE(root, nullptr);
    ELEMENT scene = DescendantElement(root, "visual_scene");
    // Only direct children count for the child search.
    EXPECT_EQ(ChildElement(scene, "instance_geometry"), nullptr);
    ELEMENT c = ChildElements(scene)[2];
    ELEMENT instance = ChildElement(c, "instance_geometry");
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(ElementIs(instance, "instance_geometry"));
    EXPECT_FALSE(ElementIs(instance, "instance_geometr"));

    ELEMENT geometry = ResolveUrl(instance);
    ASSERT_NE(geometry, nullptr);
    EXPECT_EQ(ElementAttribute(geometry, "id"), "g");
    // An id that names nothing, and an element without url, resolve to null.
    EXPECT_EQ(ResolveUrl(DescendantElement(ChildElements(scene)[1], "instance_geometry")), nullptr);
    EXPECT_EQ(ResolveUrl(c), nullptr);
    EXPECT_EQ(ResolveUrl(nullptr), nullptr);

    EXPECT_EQ(ElementAttribute(c, "name"), "");
    EXPECT_EQ(ElementAttribute(nullptr, "id"), "");
    EXPECT_EQ(ElementText(DescendantElement(root, "up_axis")), "Y_UP");
    EXPECT_EQ(ElementText(nullptr), "");
    EXPECT_TRUE(ChildElements(nullptr).empty());
}

// A random tree of a few thousand elements, with text, comments and processing instructions between them, ids
// shared by several elements and references to ids present and absent: the navigation, the names, the elements
// of each id and the url references must match what was written, element for element.
TEST(ImportElement, TreeAndIdsOfALargeDocumentMatchWhatWasWritten)
{
    struct WRITTEN
    {
        std::string name;
        std::string id;
        int parent;
        std::vector<int> children;
    };
    std::vector<WRITTEN> written;
    std::mt19937 random(7);
    const char* names[] = {"node", "n", "instance_geometry", "a_rather_longer_element_name", "x"};
    std::string body;
    std::vector<int> open; // the path of elements being written
    std::map<std::string, std::vector<int>> byId;
    for (int k = 0; k < 3000; ++k)
    {
        while (open.size() > 1 + random() % 8)
        {
            body += "</" + written[size_t(open.back())].name + ">";
            open.pop_back();
        }
        WRITTEN element{names[random() % 5], "", open.empty() ? -1 : open.back(), {}};
        const unsigned idKind = random() % 4;
        element.id = idKind == 0   ? ""
                     : idKind == 1 ? "shared" + std::to_string(random() % 40)
                                   : "id" + std::to_string(k);
        body += "<" + element.name + " k=\"" + std::to_string(k) + "\"";
        if (!element.id.empty())
        {
            body += " id=\"" + element.id + "\"";
            byId[element.id].push_back(k);
        }
        const unsigned target = random() % 4000;
        body +=
            " url=\"#" + (target % 2 ? "shared" + std::to_string(target % 50) : "id" + std::to_string(target)) + "\">";
        body += random() % 3 == 0 ? " text <!-- c --> <?pi x?>" : "";
        if (element.parent >= 0)
        {
            written[size_t(element.parent)].children.push_back(k);
        }
        written.push_back(element);
        open.push_back(k);
    }
    while (!open.empty())
    {
        body += "</" + written[size_t(open.back())].name + ">";
        open.pop_back();
    }
    // Element names of no COLLADA schema: the document is written outside the fixtures both readers are compared
    // on, since the COLLADA DOM has no place for such elements.
    const std::string path = FixtureDirectory() + "large_tree.dae";
    {
        std::ofstream out(path, std::ios::binary);
        out << ColladaDocument("Y_UP", "<library_nodes>" + body + "</library_nodes>");
    }
    ELEMENT root = Open(path);
    ASSERT_NE(root, nullptr);
    ELEMENT library = ChildElement(root, "library_nodes");
    std::vector<ELEMENT> byNumber(written.size());
    std::vector<ELEMENT> pending = ChildElements(library);
    while (!pending.empty())
    {
        ELEMENT element = pending.back();
        pending.pop_back();
        const int k = ParseDecimalInt(ElementAttribute(element, "k"));
        const WRITTEN& expected = written[size_t(k)];
        byNumber[size_t(k)] = element;
        EXPECT_EQ(ElementName(element), expected.name) << k;
        ELEMENT parent = ParentElement(element);
        EXPECT_EQ(expected.parent < 0 ? library : byNumber[size_t(expected.parent)], parent) << k;
        std::vector<ELEMENT> children = ChildElements(element);
        ASSERT_EQ(children.size(), expected.children.size()) << k;
        for (size_t i = 0; i < children.size(); ++i)
        {
            EXPECT_EQ(ParseDecimalInt(ElementAttribute(children[i], "k")), expected.children[i]) << k;
        }
        pending.insert(pending.end(), children.begin(), children.end());
    }
    for (size_t k = 0; k < written.size(); ++k)
    {
        const std::string_view url = ElementAttribute(byNumber[k], "url");
        const auto found = byId.find(std::string(url.substr(1)));
        EXPECT_EQ(ResolveUrl(byNumber[k]), found == byId.end() ? nullptr : byNumber[size_t(found->second[0])]) << k;
    }
    for (const auto& [id, numbers] : byId)
    {
        std::vector<ELEMENT> expected;
        for (int k : numbers)
        {
            expected.push_back(byNumber[size_t(k)]);
        }
        EXPECT_EQ(ElementsWithId(id), expected) << id;
    }
    EXPECT_TRUE(ElementsWithId("shared").empty());
    EXPECT_TRUE(ElementsWithId("").empty());
}

// The searches' table by element, against a map, over fillings of different sizes: growth keeps every entry,
// emptying forgets all of them, and a filling never sees an entry of an earlier one.
TEST(ImportElement, ElementTableKeepsAndForgetsLikeAMap)
{
    std::vector<uint64_t> storage(5000); // stands in for a document's elements
    auto element = [&](size_t i) { return reinterpret_cast<ELEMENT>(&storage[i]); };
    ELEMENT_TABLE<int> table;
    std::mt19937 random(3);
    for (int filling = 0; filling < 6; ++filling)
    {
        std::map<ELEMENT, int> expected;
        const size_t count = filling % 2 ? 4000 : 30;
        for (size_t n = 0; n < count; ++n)
        {
            const size_t i = random() % storage.size();
            const int value = int(random() % 1000) + 1;
            table[element(i)] += value;
            expected[element(i)] += value;
        }
        for (size_t i = 0; i < storage.size(); ++i)
        {
            const auto found = expected.find(element(i));
            const int* value = table.Find(element(i));
            ASSERT_EQ(value != nullptr, found != expected.end()) << filling << " " << i;
            if (value)
            {
                EXPECT_EQ(*value, found->second);
            }
        }
        table.Clear();
    }
    EXPECT_EQ(table.Find(element(0)), nullptr);
    EXPECT_EQ(table[element(0)], 0); // a new entry starts value-initialised
}

// Every element's name and text as the reader gives them, against pugixml's own parse of the same bytes (the
// whole document, in place, as the reader would parse it without lifting texts), walked in document order. The
// element names are of no COLLADA schema, so the document is written outside the fixtures both readers are
// compared on.
void ExpectTextsAsTheParserReadsThem(const std::string& label, const std::string& document)
{
    const std::string path = FixtureDirectory() + "texts.dae";
    {
        std::ofstream out(path, std::ios::binary);
        out << document;
    }
    std::string why;
    ELEMENT root = OpenColladaFile(path, &why);
    std::string bytes = document;
    pugi::xml_document tree;
    const pugi::xml_parse_result parsed =
        tree.load_buffer_inplace(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_embed_pcdata);
    ASSERT_EQ(root != nullptr, bool(parsed)) << label << ": " << why;
    if (!parsed)
    {
        EXPECT_NE(why.find(" at byte " + std::to_string(parsed.offset) + ")"), std::string::npos)
            << label << ": " << why;
        return;
    }
    std::vector<std::pair<ELEMENT, pugi::xml_node>> pending = {{root, tree.document_element()}};
    int compared = 0;
    while (!pending.empty())
    {
        auto [element, node] = pending.back();
        pending.pop_back();
        ASSERT_EQ(element != nullptr, bool(node)) << label;
        if (!element)
        {
            continue;
        }
        ++compared;
        EXPECT_EQ(ElementName(element), std::string_view(node.name())) << label;
        EXPECT_EQ(ElementText(element), std::string_view(node.child_value())) << label << ", " << node.name();
        pugi::xml_node child = node.first_child();
        while (child && child.type() != pugi::node_element)
        {
            child = child.next_sibling();
        }
        pugi::xml_node sibling = node.next_sibling();
        while (sibling && sibling.type() != pugi::node_element)
        {
            sibling = sibling.next_sibling();
        }
        if (element != root)
        {
            pending.push_back({NextSiblingElement(element), sibling});
        }
        pending.push_back({FirstChildElement(element), child});
    }
    EXPECT_GT(compared, 2) << label;
}

// Long texts (the reader hands the parser the markup without them) in every place a text, or what looks like a
// start tag before one, can stand; each document is read as the parser reads it whole.
TEST(ImportElement, LongTextsReadAsTheParserReadsThem)
{
    std::string numbers = "\n   ";
    for (int i = 0; numbers.size() < 300; ++i)
    {
        numbers += std::to_string(i) + ".25 -" + std::to_string(i * 7) + "e-3 ";
    }
    const auto sized = [&](size_t length) { return numbers.substr(0, length - 1) + "9"; };
    const std::string spaces(300, ' ');
    const struct
    {
        const char* label;
        std::string body;
    } kCases[] = {
        {"arrays", "<a id=\"x\" count=\"3\">" + numbers + "</a><b>" + numbers + "</b><a>" + numbers + "</a>"},
        {"lengths about the shortest lifted", "<a>" + sized(126) + "</a><a>" + sized(127) + "</a><a>" + sized(128) +
                                                  "</a><a>" + sized(129) + "</a><a>" + sized(200) + "</a>"},
        {"quoted '>' and '<' in attributes",
         "<a x=\">\" y='a>b' z=\"/\">" + numbers + "</a><b x=\"<c>\">" + numbers + "</b>"},
        {"references and carriage returns",
         "<a>" + numbers + "&amp;" + numbers + "</a><b>" + numbers + "\r\n" + numbers + "\r</b>"},
        {"white space only", "<a>" + spaces + "</a><b>\t" + spaces + "\n</b>"},
        {"text before and after children",
         "<a>" + numbers + "<b/></a><a><b/>" + numbers + "</a><a><b>" + numbers + "</b>" + numbers + "</a>"},
        {"empty and self-closing", "<a/><a></a><a " + std::string(200, ' ') + "/><b>" + numbers + "</b>"},
        {"start tags in a comment, CDATA and a processing instruction",
         "<!-- <a>" + numbers + "</a> --><a>1</a><b><![CDATA[<c>" + numbers + "</c>]]></b><?pi <d>" + numbers +
             "</d> ?><e>" + numbers + "</e>"},
        {"a comment holding a text that is lifted", "<a><!--" + numbers + "-->" + numbers + "</a>"},
        {"not well-formed after a long text", "<a>" + numbers + "</a><b>" + numbers + "</c>"},
        {"not well-formed in a long text's tag", "<a x=\"1>" + numbers + "</a>"},
    };
    for (const auto& testCase : kCases)
    {
        const std::string document = ColladaDocument("Y_UP", "<library_nodes>" + testCase.body + "</library_nodes>");
        ExpectTextsAsTheParserReadsThem(testCase.label, document);
        // Without the line ends of the asset, so that texts also end in the last, partial block of 64 bytes.
        ExpectTextsAsTheParserReadsThem(std::string(testCase.label) + ", at the end",
                                        "<COLLADA><x>" + testCase.body + "<y>" + numbers + "</y></x></COLLADA>");
    }
}

TEST(ImportElement, FilesOpenByPathAndReopenAfresh)
{
    // A directory name with a space: the path is a file path, not a URI.
    std::string path = WriteFixture("odd dir/reopen.dae", ColladaDocument("Y_UP", "<library_lights/>"));
    ELEMENT first = Open(path);
    ASSERT_NE(first, nullptr);
    WriteFixture("odd dir/reopen.dae", ColladaDocument("Z_UP", "<library_lights/>"));
    ELEMENT second = Open(path);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ElementText(DescendantElement(second, "up_axis")), "Z_UP");

    // Relative paths follow the current working directory.
    ASSERT_EQ(chdir((FixtureDirectory() + "odd dir").c_str()), 0);
    EXPECT_NE(Open("reopen.dae"), nullptr);
    ASSERT_EQ(chdir(TARN_SOURCE_DIR), 0);
    EXPECT_EQ(Open("reopen.dae"), nullptr);
    EXPECT_EQ(Open(FixtureDirectory() + "missing.dae"), nullptr);
}

TEST(ImportElement, OnlySameDocumentReferencesAndWellFormedDocuments)
{
    // The other document exists and holds the element named, yet a reference into it is not followed.
    WriteFixture("other.dae", ColladaDocument("Y_UP", "<library_geometries><geometry id=\"far\"><mesh/>"
                                                      "</geometry></library_geometries>"));
    ELEMENT root = OpenFixture("refs.dae", R"(
<library_visual_scenes><visual_scene id="vs">
  <node id="N"><instance_geometry url="other.dae#far"/></node>
  <node id="M"><instance_geometry url="file:///etc/passwd#x"/></node>
</visual_scene></library_visual_scenes>)");
    ASSERT_NE(root, nullptr);
    for (ELEMENT node : ChildElements(DescendantElement(root, "visual_scene")))
    {
        EXPECT_EQ(ResolveUrl(ChildElement(node, "instance_geometry")), nullptr) << ElementAttribute(node, "id");
    }

    // An element opened inside character data and never closed: rejected before the DOM reads it.
    const std::string broken =
        ColladaDocument("Y_UP", "<library_geometries><geometry id=\"g\"><mesh><source id=\"g-positions\">"
                                "<float_array id=\"a\" count=\"3\">0 <library_lights> 1 2</float_array></source></mesh>"
                                "</geometry></library_geometries>");
    EXPECT_EQ(Open(WriteFixture("broken.dae", broken)), nullptr);
}

TEST(ImportElement, DecimalIntegersFollowTheImportRules)
{
    struct CASE
    {
        const char* text;
        int value;
    };
    const CASE cases[] = {
        {"12", 12},
        {"  \t\n42", 42},
        {"+7", 7},
        {"-12", -12},
        {"-12x", -12},
        {"3.9", 3},
        {"", 0},
        {"abc", 0},
        {"- 5", 0},
        {"0x10", 0},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"99999999999999999999999999", INT_MAX},
        {"-99999999999999999999999999", INT_MIN},
    };
    for (const CASE& c : cases)
    {
        EXPECT_EQ(ParseDecimalInt(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(ImportElement, DecimalNumbersAndNumberStreams)
{
    EXPECT_FLOAT_EQ(ParseDecimalFloat("  -1.5e2xyz"), -150.0f);
    EXPECT_FLOAT_EQ(ParseDecimalFloat("x1"), 0.0f);
    EXPECT_FLOAT_EQ(ParseDecimalFloat(""), 0.0f);
    EXPECT_EQ(ReadElementFloat(nullptr), 0.0f);

    NUMBER_STREAM numbers(" 1 -2.5\n3e1  4 oops 5");
    EXPECT_EQ(numbers.CountTokens(), 6u);
    float values[4] = {};
    for (float& v : values)
    {
        EXPECT_TRUE(numbers.ReadFloat(v));
    }
    EXPECT_EQ(values[1], -2.5f);
    EXPECT_EQ(values[2], 30.0f);
    EXPECT_EQ(numbers.CountTokens(), 2u);
    // A token that is not a number ends the stream and leaves the destination alone.
    float untouched = 9.0f;
    EXPECT_FALSE(numbers.ReadFloat(untouched));
    EXPECT_FALSE(numbers.ReadFloat(untouched));
    EXPECT_EQ(untouched, 9.0f);
    EXPECT_TRUE(numbers.Failed());
    EXPECT_EQ(numbers.CountTokens(), 0u);

    NUMBER_STREAM integers("7 -3 99999999999999999999 12x");
    int i = 0;
    ASSERT_TRUE(integers.ReadInt(i));
    EXPECT_EQ(i, 7);
    ASSERT_TRUE(integers.ReadInt(i));
    EXPECT_EQ(i, -3);
    ASSERT_TRUE(integers.ReadInt(i));
    EXPECT_EQ(i, INT_MAX);
    long long big = 0;
    ASSERT_TRUE(integers.ReadInteger(big));
    EXPECT_EQ(big, 12);
    EXPECT_FALSE(integers.ReadInteger(big));
    EXPECT_EQ(big, 12);
}

} // namespace

namespace
{

// The float the C library's conversion makes of a text, as bits, with a decimal comma read as a point.
uint32_t LibraryBits(std::string text)
{
    std::replace(text.begin(), text.end(), ',', '.');
    const float value = std::strtof(text.c_str(), nullptr);
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Reads a text's first number through a stream; the bits of the float read. Digits are read eight bytes at a
// time while eight are left, then one by one, and a short token has a quicker reading where seventeen bytes are
// left: the number is read alone and again with each length of text after it up to 8 and with 24, so every split
// between the ways falls inside it somewhere and every number is also read the quickest way it can be.
uint32_t StreamBits(const std::string& text)
{
    uint32_t first = 0;
    for (size_t after : {0, 1, 2, 3, 4, 5, 6, 7, 8, 24})
    {
        const std::string followed = after == 0 ? text : text + " " + std::string(after - 1, '7');
        NUMBER_STREAM numbers(followed);
        float read = 0.0f;
        EXPECT_TRUE(numbers.ReadFloat(read)) << followed;
        uint32_t bits = 0;
        std::memcpy(&bits, &read, sizeof(bits));
        EXPECT_TRUE(after == 0 || bits == first) << followed;
        first = after == 0 ? bits : first;
    }
    return first;
}

// A random decimal number: sign, up to 24 digits before and after the point (leading zeros included), an
// exponent now and then; with decimalComma, a comma between digits instead of a point and no exponent.
std::string RandomDecimal(std::mt19937& random, bool decimalComma)
{
    std::uniform_int_distribution<int> digitCount(1, 24);
    std::uniform_int_distribution<int> digit(0, 9);
    std::uniform_int_distribution<int> coin(0, 3);
    std::uniform_int_distribution<int> exponent(-30, 30);
    std::string text = coin(random) == 0 ? "-" : "";
    const int whole = decimalComma ? digitCount(random) : digitCount(random) - 4; // zero or fewer: no integer part
    for (int d = 0; d < whole; ++d)
    {
        text += char('0' + (coin(random) == 0 ? 0 : digit(random)));
    }
    if (decimalComma || whole <= 0 || coin(random) != 0)
    {
        text += decimalComma ? ',' : '.';
        const int fraction = digitCount(random);
        for (int d = 0; d < fraction; ++d)
        {
            text += char('0' + digit(random));
        }
    }
    if (!decimalComma && coin(random) == 0)
    {
        text += (coin(random) == 0 ? "E" : "e") + std::to_string(exponent(random));
    }
    return text;
}

} // namespace

// Every decimal number reads as the float the C library's conversion makes of it, bit for bit: most numbers take
// a quick path of their own, the rest the general conversion. Random texts cover the quick path's bounds (19
// significant digits, 2^53, 10^22 either way) and both sides of them, signs, leading zeros, fractions without
// integer part, exponents and, in the extended import, decimal commas.
TEST(ImportElement, NumbersReadAsTheNearestFloatBitForBit)
{
    std::mt19937 random(20261215);
    for (bool decimalComma : {false, true})
    {
        IMPORT_MODE mode(decimalComma);
        for (int i = 0; i < 200000; ++i)
        {
            const std::string text = RandomDecimal(random, decimalComma);
            ASSERT_EQ(StreamBits(text), LibraryBits(text)) << text;
            // A comma in the second number of a text, after the stream learnt that the text writes them.
            if (decimalComma)
            {
                const std::string second = "1,5 " + text;
                NUMBER_STREAM numbers(second);
                float read = 0.0f;
                ASSERT_TRUE(numbers.ReadFloat(read) && numbers.ReadFloat(read)) << text;
                uint32_t bits = 0;
                std::memcpy(&bits, &read, sizeof(bits));
                ASSERT_EQ(bits, LibraryBits(text)) << text;
            }
        }
    }
    // The quick path's edges, exactly; and numbers whose double nearest lies exactly on a point halfway between
    // two floats while the number does not: rounding that double again gives the float on the wrong side.
    const char* const edges[] = {"16777216",
                                 "16777217",
                                 "16777215e10",
                                 "1e-10",
                                 "1e11",
                                 "9999999e-10",
                                 "0.000000001",
                                 "-0",
                                 "-0.0e5",
                                 "123456789012",
                                 "3.4028235e38",
                                 "3.4028236e38",
                                 "1e-45",
                                 "1.1754942e-38",
                                 "1.17549435e-38",
                                 "1e39",
                                 "9007199254740993",
                                 "1e22",
                                 "1e23",
                                 "1e-22",
                                 "1e-23",
                                 "9999999999999999999",
                                 "10000000000000000000000000001",
                                 "0.00000000000000000000000001234",
                                 "15.22838830947876",
                                 "0.5872765481472015",
                                 "6476529865184236e10",
                                 "2697768678824681e5",
                                 "0.004664038075134158",
                                 "0.0004863217909587547",
                                 "1449217431374412e10",
                                 "0.07247439999999999",
                                 "0.08500000000000001",
                                 "-0.0017453292519943295",
                                 "1.0000000596046448"};
    for (const char* text : edges)
    {
        EXPECT_EQ(StreamBits(text), LibraryBits(text)) << text;
    }
    // Integers halfway between two floats, written with the point at every place and up to eight zeros after
    // their last digit, then scaled back by an exponent: a single digit read wrongly anywhere in the mantissa
    // rounds the other way.
    for (const std::string halfway : {"16777217", "33554434", "67108868", "50331651", "16777219"})
    {
        for (size_t zeros = 0; zeros <= 8; ++zeros)
        {
            const std::string digits = halfway + std::string(zeros, '0');
            for (size_t point = 0; point <= digits.size(); ++point)
            {
                const long long exponent = static_cast<long long>(halfway.size()) - static_cast<long long>(point);
                const std::string text =
                    digits.substr(0, point) + "." + digits.substr(point) + "e" + std::to_string(exponent);
                EXPECT_EQ(StreamBits(text), LibraryBits(text)) << text;
            }
        }
    }
    IMPORT_MODE extended(true);
    for (const char* text : {"15,22838830947876", "-0,5872765481472015", "21,920870", "0,353625", "16777217,0",
                             "1,00000000000000000000000001"})
    {
        EXPECT_EQ(StreamBits(text), LibraryBits(text)) << text;
    }
}

// A decimal comma is read in a token of at most 63 characters, wherever the token stands in the text; a longer
// one, and one that is not digits, a comma and digits, ends the stream.
TEST(ImportElement, DecimalCommaTokensHaveOneForm)
{
    IMPORT_MODE extended(true);
    const std::string longest = "-1," + std::string(60, '5');
    const struct
    {
        std::string token;
        bool read;
    } cases[] = {
        {longest, true}, {longest + "5", false}, {"+2,5", true},   {"2,5e1", false}, {"2,", false},
        {",5", false},   {"2,,5", false},        {"2,5,5", false}, {"2,5x", false},  {"2e1", true},
    };
    for (const auto& c : cases)
    {
        for (const std::string& text : {c.token, "1,5 " + c.token})
        {
            NUMBER_STREAM numbers(text);
            float value = 0.0f;
            bool read = numbers.ReadFloat(value);
            if (text != c.token)
            {
                read = numbers.ReadFloat(value);
            }
            EXPECT_EQ(read, c.read) << text;
            if (c.read)
            {
                uint32_t bits = 0;
                std::memcpy(&bits, &value, sizeof(bits));
                EXPECT_EQ(bits, LibraryBits(c.token)) << text;
            }
        }
    }
}

// The token count classifies 64 bytes at a time: random texts of every white-space byte, the bytes that differ
// from one only in their top bit (0x89 to 0x8D, 0xA0) and printable ones, at every length and start around the
// 64-byte steps, count exactly as a byte-by-byte walk does.
TEST(ImportElement, TokenCountMatchesAByteByByteCount)
{
    const char alphabet[] = {' ', '\t',   '\n',   '\v',   '\f',   '\r',   '1',    '-', 'e',
                             '.', '\x89', '\x8d', '\xa0', '\x08', '\x0e', '\x1f', '!', '\x00'};
    const auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::mt19937 random(15122026);
    std::uniform_int_distribution<size_t> pick(0, sizeof(alphabet) - 1);
    std::uniform_int_distribution<int> length(0, 200);
    for (int i = 0; i < 20000; ++i)
    {
        std::string text(static_cast<size_t>(length(random)), ' ');
        for (char& c : text)
        {
            c = alphabet[pick(random)];
        }
        size_t expected = 0;
        for (size_t k = 0; k < text.size(); ++k)
        {
            expected += !isSpace(text[k]) && (k == 0 || isSpace(text[k - 1]));
        }
        ASSERT_EQ(NUMBER_STREAM(text).CountTokens(), expected) << "text of " << text.size() << " bytes, case " << i;
    }
    // After reads the count starts where the stream stands, mid-way through an eight-byte step.
    NUMBER_STREAM numbers("1 22 333 4444 55555 666666 7777777 88888888 999999999");
    int value = 0;
    for (size_t read = 0; read < 9; ++read)
    {
        EXPECT_EQ(numbers.CountTokens(), 9 - read);
        ASSERT_TRUE(numbers.ReadInt(value));
    }
    EXPECT_EQ(numbers.CountTokens(), 0u);
    // An absent text, as an element without one gives: nothing to count or read, and nothing read from nowhere.
    EXPECT_EQ(NUMBER_STREAM(std::string_view()).CountTokens(), 0u);
    int values[32];
    EXPECT_EQ(NUMBER_STREAM(std::string_view()).ReadInts(values, 32), 0u);
}

// Index lists are read eight bytes at a time while eight are left: random runs of digits (leading zeros, up to
// twelve), signs and white space read as the C library's conversion clamped to the int range, wherever a token
// stands against the end of the text.
TEST(ImportElement, IntegerListsReadAsTheLibraryReadsThem)
{
    std::mt19937 random(16122026);
    std::uniform_int_distribution<int> digitCount(1, 12);
    std::uniform_int_distribution<int> digit(0, 9);
    std::uniform_int_distribution<int> coin(0, 7);
    for (int i = 0; i < 20000; ++i)
    {
        std::string text;
        std::vector<long long> expected;
        for (int token = coin(random); token >= 0; --token)
        {
            text += coin(random) == 0 ? "\n\t " : " ";
            std::string number = coin(random) == 0 ? "-" : coin(random) == 0 ? "+" : "";
            for (int d = digitCount(random); d > 0; --d)
            {
                number += char('0' + digit(random));
            }
            text += number;
            expected.push_back(std::clamp<long long>(std::strtoll(number.c_str(), nullptr, 10), INT_MIN, INT_MAX));
        }
        NUMBER_STREAM numbers(text);
        for (long long value : expected)
        {
            int read = 0;
            ASSERT_TRUE(numbers.ReadInt(read)) << text;
            ASSERT_EQ(read, value) << text;
        }
        int past = 5;
        EXPECT_FALSE(numbers.ReadInt(past));
        EXPECT_EQ(past, 5);
    }
}

// An index is a whole token of digits no greater than 65535, read eight bytes at a time where eight are left:
// random tokens (leading zeros, values around the limit, a sign or a letter at either end) read exactly as a digit
// by digit reading of the same rule, wherever they stand against the end of the text.
TEST(ImportElement, IndicesReadAsTheirRuleSays)
{
    std::mt19937 random(17122026);
    std::uniform_int_distribution<int> coin(0, 9);
    std::uniform_int_distribution<unsigned> value(0, 70000);
    std::uniform_int_distribution<int> zeros(0, 4);
    for (int i = 0; i < 20000; ++i)
    {
        std::string token = std::string(coin(random) == 0 ? size_t(zeros(random)) : 0, '0');
        token += std::to_string(coin(random) < 3 ? 65530 + value(random) % 10 : value(random));
        token = coin(random) == 0 ? "+" + token : coin(random) == 0 ? token + "x" : token;
        const bool digitsOnly = token.find_first_not_of("0123456789") == std::string::npos;
        const bool valid = digitsOnly && std::stoul(token) <= 65535;
        for (size_t after = 0; after <= 8; ++after)
        {
            const std::string text = "7 " + token + (after == 0 ? "" : " " + std::string(after - 1, '7'));
            NUMBER_STREAM numbers(text);
            uint16_t read = 1;
            ASSERT_TRUE(numbers.ReadIndex(read));
            ASSERT_EQ(read, 7);
            ASSERT_EQ(numbers.ReadIndex(read), valid) << text;
            if (valid)
            {
                ASSERT_EQ(read, std::stoul(token)) << text;
            }
        }
    }
}

// Integers of up to eighteen digits are read without the saturating steps; longer ones saturate at the long long
// range as before.
TEST(ImportElement, IntegersSaturateAtTheLongLongRange)
{
    const struct
    {
        const char* text;
        long long value;
    } cases[] = {
        {"999999999999999999", 999999999999999999LL},
        {"000000000000000000000042", 42},
        {"9223372036854775807", LLONG_MAX},
        {"9223372036854775808", LLONG_MAX},
        {"-9223372036854775807", -LLONG_MAX},
        {"123456789012345678901234567890", LLONG_MAX},
        {"-1000000000000000000", -1000000000000000000LL},
        {"+17 ", 17},
    };
    for (const auto& c : cases)
    {
        NUMBER_STREAM numbers(c.text);
        long long value = 0;
        ASSERT_TRUE(numbers.ReadInteger(value)) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

namespace
{

// A random text of tokens for the index list reader: short and long integers, signs, numbers with a fraction or
// exponent, and tokens that end a stream ("12x", words), apart by runs of every white-space byte up to 64 long,
// so that tokens and runs start, end and straddle each 64-byte step.
std::string RandomIndexText(std::mt19937& random)
{
    const char* const tokens[] = {
        "0",    "1",       "4211",     "-7",        "+4", "12x",     "x",        "1.5",
        "3e1",  "1234567", "12345678", "123456789", "07", "9999999", "-1234567", "99999999999999999999999",
        "65535"};
    const char spaces[] = {' ', '\t', '\n', '\v', '\f', '\r'};
    std::uniform_int_distribution<size_t> pickToken(0, std::size(tokens) - 1);
    std::uniform_int_distribution<size_t> pickSpace(0, std::size(spaces) - 1);
    std::uniform_int_distribution<int> die(0, 9);
    std::uniform_int_distribution<int> tokenCount(0, 80);
    std::string text = die(random) < 3 ? "" : " ";
    for (int t = tokenCount(random); t > 0; --t)
    {
        // Mostly the common indices, now and then any token.
        text += die(random) < 7 ? tokens[die(random) % 3] : tokens[pickToken(random)];
        const int run = die(random) == 0 ? 1 + die(random) * 7 : 1;
        for (int s = 0; s < run; ++s)
        {
            text += spaces[die(random) < 7 ? 0 : pickSpace(random)];
        }
    }
    if (die(random) < 5 && !text.empty())
    {
        text.pop_back(); // the last token against the end of the text
    }
    return text;
}

} // namespace

// An index list read at once finds where each token starts 64 bytes at a time, apart from the reading of the
// number before it: over random texts, after single reads and with any count, a list reads the same values,
// stops at the same token and leaves the stream where reading one number at a time would.
TEST(ImportElement, IndexListsReadAsTheirNumbersOneByOne)
{
    std::mt19937 random(16122026);
    std::uniform_int_distribution<int> before(0, 3);
    std::uniform_int_distribution<size_t> count(0, 120);
    for (int i = 0; i < 20000; ++i)
    {
        const std::string text = RandomIndexText(random);
        NUMBER_STREAM single(text);
        std::vector<int> expected;
        for (int value = 0; single.ReadInt(value);)
        {
            expected.push_back(value);
        }
        // Single reads, one list, then single reads to the end.
        NUMBER_STREAM list(text);
        std::vector<int> read;
        for (int value = 0, b = before(random); b > 0 && list.ReadInt(value); --b)
        {
            read.push_back(value);
        }
        std::vector<int> values(count(random), -1);
        const size_t got = list.ReadInts(values.data(), values.size());
        ASSERT_TRUE(got == values.size() || list.Failed()) << text;
        read.insert(read.end(), values.begin(), values.begin() + static_cast<long>(got));
        for (int value = 0; list.ReadInt(value);)
        {
            read.push_back(value);
        }
        ASSERT_EQ(read, expected) << text;
        EXPECT_EQ(list.CountTokens(), 0u);
    }
}
