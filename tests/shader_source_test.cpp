// Shader source assembly: the injected header byte for byte, the include rules, the file cache and the
// hand-over of the assembled text to GL.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "render/file_cache.h"
#include "render/shader_source.h"
#include "tests/gl_test_support.h"

namespace fs = std::filesystem;

namespace
{
// Spelled out by hand instead of being built from the engine's constants, so that any changed byte
// shows, spacing included. Only comments and blank lines may stand before #version in GLSL, so a
// new define has to go below it. The light types and MAX_LIGHTS must agree with the values the C++
// side sends.
const char* const kExpectedHeader =
    "// ------------------------------------------------------------------------------------------------\n"
    "//                           Code injected dynamically by the engine\n"
    "// ------------------------------------------------------------------------------------------------\n"
    "\n"
    "#version 120\n"
    "\n"
    "#define _WIN32\n"
    "\n"
    "#define NUMERO_MAXIMO_INFLUENCIAS_POR_VERTICE                 4\n"
    "#define NUMERO_MAXIMO_JOINTS_POR_ARMATURE                     40\n"
    "#define ACTIVAR_DIFFUSE\n"
    "#define ACTIVAR_SPECULAR\n"
    "#define ACTIVAR_TEXTURA\n"
    "\n"
    "\n"
    "#define LIGHT_TYPE_NONE                                       0\n"
    "#define LIGHT_TYPE_DIRECTIONAL                                3\n"
    "#define LIGHT_TYPE_POINT                                      1\n"
    "#define LIGHT_TYPE_SPOT                                       2\n"
    "\n"
    "#define MAX_LIGHTS                                            5\n"
    "\n"
    "#define NUMERO_MAXIMO_TEXTURAS_POR_MATERIAL                   2\n"
    "#define ANIMACION_DE_TEXTURA_ACTIVA                           1\n"
    "\n"
    "\n"
    "// ------------------------------------------------------------------------------------------------\n"
    "//                                                                            End of code injection\n"
    "// ------------------------------------------------------------------------------------------------\n"
    "\n";

// A private directory of shader files for one test (each test runs in its own process).
class ShaderFiles : public ::testing::Test
{
protected:
    fs::path root;

    void SetUp() override
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = fs::path(TARN_BINARY_DIR) / "test-tmp" / (std::string(info->test_suite_name()) + "." + info->name());
        // Clears what an earlier run left behind. Several tests expect a file to be missing at
        // first, and a leftover copy would break them.
        fs::remove_all(root);
        fs::create_directories(root);
        // A global setting of the file loader that one of the tests changes to 0, so each test
        // sets it back to 1 first.
        extraBytes = 1;
    }

    void Write(const std::string& relative, const std::string& text)
    {
        const fs::path path = root / relative;
        fs::create_directories(path.parent_path());
        // Binary mode and the string's own length keep every byte, embedded zeros included. The
        // temporary stream closes at the end of the statement, so the file is complete before
        // anything reads it; an existing file is replaced.
        std::ofstream(path, std::ios::binary) << text;
    }

    std::string PathOf(const std::string& relative) const { return (root / relative).string(); }

    // Expands `text` as if it were the source of a stage loaded from `stageFile`.
    std::string Expand(const std::string& stageFile, std::string text)
    {
        SHADER_OBJECT shader;
        // Only the path of the stage file matters here, since includes are looked up from its
        // directory. Its contents are ignored in favour of text, which is why the tests write
        // empty main files.
        shader.file = LoadFileCached(stageFile.c_str());
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
        // method returns a string.
        EXPECT_NE(shader.file, nullptr) << stageFile;
        ExpandIncludes(&shader, text);
        return text;
    }
};
} // namespace

TEST(ShaderHeader, IsTheFixedThirtyLinesWithValuesInColumn63)
{
    // Text already in the string must stay in front: the header is appended and does not replace
    // anything.
    std::string header = "existing text\n";
    AppendEngineHeader(header);
    ASSERT_EQ(header, std::string("existing text\n") + kExpectedHeader);

    std::string alone;
    AppendEngineHeader(alone);
    int lines = 0;
    size_t lineStart = 0;
    for (size_t end = alone.find('\n'); end != std::string::npos; end = alone.find('\n', lineStart))
    {
        const std::string line = alone.substr(lineStart, end - lineStart);
        ++lines;
        const size_t lastSpace = line.rfind(' ');
        // Picks the defines that have a value. "#define " is 8 characters long with its space at
        // index 7, so a line such as "#define _WIN32" has no later space and is left out.
        if (line.rfind("#define ", 0) == 0 && lastSpace > 8)
        {
            EXPECT_EQ(lastSpace, 61u) << line; // the value starts at index 62, column 63
        }
        lineStart = end + 1;
    }
    EXPECT_EQ(lines, 30);
    EXPECT_EQ(lineStart, alone.size()); // every line ends with a line feed, nothing after the last
}

TEST_F(ShaderFiles, DirectivesAreExpandedOrStopTheExpansion)
{
    Write("stage/main.glsl", "");
    Write("stage/common.glsl", "COMMON");
    Write("stage/other.glsl", "OTHER");
    const std::string longName(2047, 'x');
    struct CASE
    {
        const char* what;
        std::string text;
        std::string expected;
    };
    // An accepted directive is replaced from the "#" to the closing delimiter, and the text on
    // both sides stays as it is. The first one that cannot be accepted ends the expansion: it
    // stays in the text along with everything after it, while earlier replacements are kept.
    const CASE cases[] = {
        {"angle brackets after two spaces", "A\n#include  <common.glsl>\nB", "A\nCOMMON\nB"},
        {"double quotes, rest of line kept", "#include \"common.glsl\" // note\nB", "COMMON // note\nB"},
        {"no space before the name", "#include\"common.glsl\"", "COMMON"},
        {"recognised inside a comment", "// #include <other.glsl>", "// OTHER"},
        {"same file twice", "#include <common.glsl>+#include \"common.glsl\"", "COMMON+COMMON"},
        {"two files in order", "#include <common.glsl> #include <other.glsl>", "COMMON OTHER"},
        {"a tab stops, later ones stay", "#include\t<common.glsl>\n#include <other.glsl>",
         "#include\t<common.glsl>\n#include <other.glsl>"},
        {"expansion before a stop is kept", "#include <common.glsl>\n#include\t<other.glsl>",
         "COMMON\n#include\t<other.glsl>"},
        {"a missing file stops", "#include \"missing.glsl\"\n#include <common.glsl>",
         "#include \"missing.glsl\"\n#include <common.glsl>"},
        {"unclosed quote stops", "#include \"common.glsl", "#include \"common.glsl"},
        {"mismatched delimiters stop", "#include <common.glsl\"", "#include <common.glsl\""},
        {"bare name stops", "#include common.glsl", "#include common.glsl"},
        {"directive at the very end stops", "X #include", "X #include"},
        {"directive followed by spaces only", "#include   ", "#include   "},
        {"name of 2047 characters stops", "#include <" + longName + ">", "#include <" + longName + ">"},
    };
    for (const CASE& c : cases)
    {
        EXPECT_EQ(Expand(PathOf("stage/main.glsl"), c.text), c.expected) << c.what;
    }
}

TEST_F(ShaderFiles, NestedIncludesAreLookedUpInTheTopLevelDirectory)
{
    Write("top/main.glsl", "");
    // A file called b.glsl exists both next to this one and in the stage's directory, each with
    // its own text, so the result shows which was chosen. Steps: "#include <sub/a.glsl>!" becomes
    // "A[#include "b.glsl"]!" and then "A[TOP_B]!".
    Write("top/sub/a.glsl", "A[#include \"b.glsl\"]");
    Write("top/b.glsl", "TOP_B");
    Write("top/sub/b.glsl", "SUB_B");
    EXPECT_EQ(Expand(PathOf("top/main.glsl"), "#include <sub/a.glsl>!"), "A[TOP_B]!");
}

TEST_F(ShaderFiles, BackslashSeparatesTheDirectoryToo)
{
    // On this system a backslash is an ordinary file-name character, so "win\main.glsl" is a file in root
    // whose includes are looked up with the prefix "<root>/win\", not in root or in root/win/.
    Write("win/common.glsl", "WIN");
    Write("common.glsl", "ROOT");
    Write("win\\main.glsl", "");
    const std::string stage = PathOf("win\\main.glsl");
    // Neither WIN nor ROOT may appear. The name built from the prefix does not exist yet, so the
    // directive stays in place.
    EXPECT_EQ(Expand(stage, "#include <common.glsl>"), "#include <common.glsl>");
    Write("win\\common.glsl", "BACKSLASH");
    // The same lookup failed a moment ago and now succeeds, so a miss must not be remembered by
    // the file cache.
    EXPECT_EQ(Expand(stage, "#include <common.glsl>"), "BACKSLASH");
}

TEST_F(ShaderFiles, BareStagePathLooksUpIncludesUnderDotSlash)
{
    Write("main.glsl", "");
    Write("common.glsl", "HERE");
    // Has to come before Expand, which opens "main.glsl" relative to the working directory. The
    // change affects the whole process.
    ASSERT_EQ(chdir(root.c_str()), 0);
    EXPECT_EQ(Expand("main.glsl", "#include \"common.glsl\""), "HERE");
    bool found = false;
    for (CACHED_FILE* file = g_FileCache.first; file; file = file->next)
    {
        // The path in the cache shows the prefix that was used; a plain "common.glsl" would have
        // opened the same file and given the same text.
        found = found || std::string(file->path) == "./common.glsl";
    }
    EXPECT_TRUE(found);
}

TEST_F(ShaderFiles, IncludeCyclesEndAtTheDepthLimit)
{
    Write("cycle/main.glsl", "");
    Write("cycle/self.glsl", "S#include \"self.glsl\"");
    Write("cycle/ping.glsl", "P#include \"pong.glsl\"");
    Write("cycle/pong.glsl", "Q#include \"ping.glsl\"");
    Write("cycle/twice.glsl", "T#include \"twice.glsl\"#include \"twice.glsl\"");

    const std::string self = Expand(PathOf("cycle/main.glsl"), "#include \"self.glsl\"");
    // Each level adds one S and a new directive. After MAX_INCLUDE_DEPTH levels the next directive
    // is left as text, so exactly one remains at the end.
    EXPECT_EQ(self, std::string(MAX_INCLUDE_DEPTH, 'S') + "#include \"self.glsl\"");

    const std::string pingPong = Expand(PathOf("cycle/main.glsl"), "#include \"ping.glsl\"");
    std::string expected;
    for (int i = 0; i < MAX_INCLUDE_DEPTH; ++i)
    {
        expected += i % 2 == 0 ? "P" : "Q";
    }
    // The leftover names ping because the limit is even: the last file inserted is then pong,
    // which includes ping. With an odd limit the text would end in the directive for pong.
    EXPECT_EQ(pingPong, expected + "#include \"ping.glsl\"");

    // Two directives per file would double the text at every level: the first chain to reach the limit ends
    // the whole expansion, leaving the later directives in place.
    const std::string twice = Expand(PathOf("cycle/main.glsl"), "#include \"twice.glsl\"");
    EXPECT_EQ(std::count(twice.begin(), twice.end(), 'T'), MAX_INCLUDE_DEPTH);
    EXPECT_NE(twice.find("#include"), std::string::npos);
}

TEST_F(ShaderFiles, IncludeFanOutEndsAtTheCountAndSizeLimits)
{
    // Fifteen levels of four directives each, never deeper than the depth limit: 4^15 insertions unchecked.
    Write("fan/main.glsl", "");
    const int levels = 15;
    // File i consists of four directives for file i + 1, so the text would grow fourfold at each
    // level: 4, 16, 64 and so on.
    for (int i = 0; i < levels; ++i)
    {
        std::string body;
        for (int k = 0; k < 4; ++k)
        {
            body += "#include <f" + std::to_string(i + 1) + ".glsl>";
        }
        Write("fan/f" + std::to_string(i) + ".glsl", body);
    }
    Write("fan/f" + std::to_string(levels) + ".glsl", "x");
    const std::string fanned = Expand(PathOf("fan/main.glsl"), "#include <f0.glsl>");
    EXPECT_NE(fanned.find("#include"), std::string::npos);
    // The first branch is followed to the bottom before its neighbours, so some x must appear.
    // Reaching the first one takes 16 insertions, f0 to f15.
    EXPECT_GT(std::count(fanned.begin(), fanned.end(), 'x'), 0);
    // The files in between use up insertions as well, so the number of x stays below the limit
    // even when the limit is reached.
    EXPECT_LT(std::count(fanned.begin(), fanned.end(), 'x'), MAX_INCLUDES_PER_STAGE);

    // Few insertions of a large file: two thirds of the limit fit with the directives still waiting, the
    // third insertion would pass it and is left as a directive, as are the ones after it.
    Write("fan/big.glsl", std::string(MAX_EXPANDED_SOURCE_BYTES / 3, 'b'));
    const std::string directive = "#include <big.glsl>";
    const std::string big = Expand(PathOf("fan/main.glsl"), directive + directive + directive + directive);
    EXPECT_LE(big.size(), MAX_EXPANDED_SOURCE_BYTES);
    // A directive here is 19 characters long. After two insertions the text is two thirds of the
    // limit plus 38. A third would make it three thirds plus 19, and rounding down the division
    // takes off at most 2, so the limit would be passed.
    EXPECT_EQ(big, std::string(2 * (MAX_EXPANDED_SOURCE_BYTES / 3), 'b') + directive + directive);
}

TEST_F(ShaderFiles, DeepButFiniteNestingIsExpandedWhole)
{
    Write("deep/main.glsl", "");
    // The chain f0 to f(depth - 1) has as many files as the limit allows, so its innermost file
    // must still be inserted.
    const int depth = MAX_INCLUDE_DEPTH;
    for (int i = 0; i < depth; ++i)
    {
        Write("deep/f" + std::to_string(i) + ".glsl",
              i + 1 < depth ? "(" + std::to_string(i) + "#include <f" + std::to_string(i + 1) + ".glsl>)" : "END");
    }
    // The second directive starts a new chain after the first has gone all the way down. It
    // expands only if the depth is counted per chain and not added up over the whole text.
    const std::string text = Expand(PathOf("deep/main.glsl"), "#include <f0.glsl> #include <f1.glsl>");
    EXPECT_EQ(text.find("#include"), std::string::npos) << text;
    // A capital E occurs only in the innermost file, so two of them mean that both chains reached
    // their end.
    EXPECT_EQ(std::count(text.begin(), text.end(), 'E'), 2);
}

TEST_F(ShaderFiles, CacheReadsEachPathOnceAndKeepsItsBytes)
{
    Write("cache/a.glsl", "first");
    const std::string path = PathOf("cache/a.glsl");
    // The cache is one global list, so the checks compare with the count at this point instead of
    // with fixed numbers.
    const int32_t before = g_FileCache.count;
    CACHED_FILE* first = LoadFileCached(path.c_str());
    ASSERT_NE(first, nullptr);
    // The string is built from the stored size, so the check does not depend on a terminating zero
    // after the bytes.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(first->bytes), size_t(first->size)), "first");
    EXPECT_EQ(g_FileCache.count, before + 1);

    Write("cache/a.glsl", "changed on disk");
    // The path alone decides a hit; the file on disk is not compared. The same entry comes back
    // with its old 5 bytes, so an edited shader is not picked up through this cache.
    EXPECT_EQ(LoadFileCached(path.c_str()), first);
    EXPECT_EQ(first->size, 5);
    EXPECT_EQ(g_FileCache.count, before + 1);
    EXPECT_EQ(g_FileCache.last, first);

    EXPECT_EQ(LoadFileCached(PathOf("cache/missing.glsl").c_str()), nullptr);
    EXPECT_EQ(LoadFileCached(PathOf("cache").c_str()), nullptr); // a directory has no contents to read
    // Failed loads leave no entry behind, so the count moves only for files that were read.
    EXPECT_EQ(g_FileCache.count, before + 1);

    Write("cache/empty.glsl", "");
    CACHED_FILE* empty = LoadFileCached(PathOf("cache/empty.glsl").c_str());
    // An empty file is a valid entry of size 0. Callers can tell it from a missing one, which
    // gives null.
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->size, 0);
}

TEST_F(ShaderFiles, LoadShaderSourceHandsHeaderAndFileToGl)
{
    EnsureGlWindow();
    Write("gl/plain.glsl", "void main() { gl_FragColor = vec4(1.0); }\n");
    // The explicit length of 12 is needed: 4 characters, the zero and 7 more. Built from the
    // literal alone, the string would end at the zero.
    Write("gl/zero.glsl", std::string("kept\0dropped", 12));
    Write("gl/with_include.glsl", "#include \"part.glsl\"\n");
    Write("gl/part.glsl", "PART\n");

    SHADER_OBJECT plain;
    // Set before the load, because LoadShaderSource also creates the GL shader object, and GL
    // needs the stage for that.
    plain.type = GL_FRAGMENT_SHADER;
    GlCallRecorder rec;
    ASSERT_TRUE(LoadShaderSource(&plain, PathOf("gl/plain.glsl").c_str()));
    EXPECT_EQ(plain.source, std::string(kExpectedHeader) + "void main() { gl_FragColor = vec4(1.0); }\n");
    EXPECT_NE(plain.glShader, 0u);
    EXPECT_EQ(rec.Count("glShaderSource"), 1);
    GLint length = 0;
    glGetShaderiv(plain.glShader, GL_SHADER_SOURCE_LENGTH, &length);
    EXPECT_EQ(size_t(length), plain.source.size() + 1); // GL counts the terminating zero
    EXPECT_EQ(extraBytes, 1);

    SHADER_OBJECT zero;
    zero.type = GL_VERTEX_SHADER;
    ASSERT_TRUE(LoadShaderSource(&zero, PathOf("gl/zero.glsl").c_str()));
    // The source ends at the first zero byte, so what follows it in the file is dropped.
    EXPECT_EQ(zero.source, std::string(kExpectedHeader) + "kept");

    SHADER_OBJECT included;
    included.type = GL_VERTEX_SHADER;
    ASSERT_TRUE(LoadShaderSource(&included, PathOf("gl/with_include.glsl").c_str()));
    // Two line feeds: one from the end of part.glsl and one that followed the directive in the
    // including file.
    EXPECT_EQ(included.source, std::string(kExpectedHeader) + "PART\n\n");

    SHADER_OBJECT missing;
    missing.type = GL_VERTEX_SHADER;
    // Forgets the calls of the three loads above, so that the count below concerns the missing
    // file only.
    rec.Clear();
    EXPECT_FALSE(LoadShaderSource(&missing, PathOf("gl/none.glsl").c_str()));
    EXPECT_EQ(missing.file, nullptr);
    EXPECT_EQ(missing.glShader, 0u);
    // The file is read before GL is asked for a shader, so a missing file leaves no GL object to
    // delete.
    EXPECT_EQ(rec.Count("glCreateShader"), 0);
}

TEST_F(ShaderFiles, StageFileCachedWithoutSpareByteIsReadSafely)
{
    EnsureGlWindow();
    Write("spare/a.glsl", "abc");
    // Must be set before the first load of this path, since a cached entry is reused as it is and
    // not read again.
    extraBytes = 0;
    CACHED_FILE* file = LoadFileCached(PathOf("spare/a.glsl").c_str());
    ASSERT_NE(file, nullptr);
    SHADER_OBJECT shader;
    shader.type = GL_VERTEX_SHADER;
    ASSERT_TRUE(LoadShaderSource(&shader, PathOf("spare/a.glsl").c_str()));
    // The stage uses the entry made above, without a spare byte, so its text has to be taken by
    // the stored size of 3 and not by looking for a terminator.
    EXPECT_EQ(shader.file, file);
    EXPECT_EQ(shader.source, std::string(kExpectedHeader) + "abc");
}
