// The asset tools run as the user runs them, as separate processes: tarn-info must print what the engine's own
// import builds from a document (checked against a load in this process), refuse broken documents with status
// 1 and the reason of the check that failed, and tarn-view --screenshot must write a picture of the document.
// The tools read with the extended import unless --engine-subset; the checks of the engine's subset say so.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "animation/animation.h"
#include "animation/armature.h"
#include "import/document.h"
#include "render/image.h"
#include "scene/scene.h"
#include "tests/gl_test_support.h"
#include "tests/import_test_support.h"

namespace
{

struct RUN
{
    int status = -1; // exit status; -1 when the process did not exit normally
    std::string out;
    std::string err;
};

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Runs a built tool (the build's own, or the program at `program`) with arguments (each quoted), capturing both
// output streams; from the repository root, or from `directory`.
RUN RunTool(const std::string& tool, const std::vector<std::string>& arguments, const std::string& directory = "",
            const std::string& program = "")
{
    const std::string outPath = FixtureDirectory() + "tool.out";
    const std::string errPath = FixtureDirectory() + "tool.err";
    // tarn-view starts the whole platform, whose SDL shutdown at the end unloads the GL driver: the driver's own
    // allocations can then no longer be told from the engine's, so the leak check (of sanitizer builds) is off
    // for it. tarn-info keeps the driver loaded and is checked.
    std::string command = directory.empty() ? "" : "cd '" + directory + "' && ";
    command += tool == "tarn-view" ? "ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\" " : "";
    command += "'" + (program.empty() ? std::string(TARN_BINARY_DIR) + "/" + tool : program) + "'";
    for (const std::string& argument : arguments)
    {
        command += " '" + argument + "'";
    }
    command += " > '" + outPath + "' 2> '" + errPath + "'";
    const int raw = std::system(command.c_str());
    RUN run;
    run.status = (raw != -1 && WIFEXITED(raw)) ? WEXITSTATUS(raw) : -1;
    run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    return run;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// What the engine's own import builds from a document, gathered in this process.
struct EXPECTED
{
    int models = 0;
    int meshes = 0;
    int vertices = 0;
    int triangles = 0;
    std::vector<std::string> lines; // lines tarn-info must print
};

void Gather(const MODEL3D* model, EXPECTED* expected)
{
    ++expected->models;
    if (const MESH* mesh = model->mesh)
    {
        ++expected->meshes;
        expected->vertices += mesh->vertices.count;
        int triangles = 0;
        for (const SUBMESH* part = mesh->parts.first; part; part = part->next)
        {
            triangles += part->indices.count / 3;
        }
        expected->triangles += triangles;
        expected->lines.push_back("mesh: " + std::to_string(mesh->vertices.count) + " vertices, " +
                                  std::to_string(triangles) + " triangles, " + std::to_string(mesh->parts.count) +
                                  " submeshes");
    }
    if (model->armature)
    {
        expected->lines.push_back("armature: " + std::to_string(model->armature->jointCount) + " joints");
    }
    if (model->animation)
    {
        expected->lines.push_back("animation: " + std::to_string(model->animation->frameCount) + " frames");
    }
    for (const MODEL3D* child = model->firstChild; child; child = NextInList(child))
    {
        Gather(child, expected);
    }
}

EXPECTED LoadInProcess(const std::string& path)
{
    EnsureGlWindow();
    SCENE scene;
    MODEL3D* root = scene.AddModel(&scene.models);
    EXPECT_TRUE(LoadModelFileFrom(root, path)) << path;
    EXPECTED expected;
    Gather(root, &expected);
    --expected.models; // the root is the tool's, not the document's
    SCENE lit;
    EXPECT_TRUE(LoadLightsFileFrom(&lit, path)) << path;
    for (const LIGHT* light = lit.lights.first; light; light = NextInList(light))
    {
        const char* type = light->type == kLightTypePoint         ? "point"
                           : light->type == kLightTypeSpot        ? "spot"
                           : light->type == kLightTypeDirectional ? "directional"
                                                                  : "none";
        expected.lines.push_back("slot " + std::to_string(light->slot) + ": " + type);
    }
    expected.lines.push_back("lights: " + std::to_string(lit.lights.count));
    return expected;
}

struct DOCUMENT_CASE
{
    const char* path;
    bool hasMeshes; // the import builds at least one mesh from it, so the comparison is not of empty trees
};

void PrintTo(const DOCUMENT_CASE& document, std::ostream* out)
{
    *out << document.path;
}

class TarnInfoDocument : public ::testing::TestWithParam<DOCUMENT_CASE>
{
};

TEST_P(TarnInfoDocument, PrintsWhatTheImportBuilds)
{
    const std::string path = GetParam().path;
    const EXPECTED expected = LoadInProcess(path);
    if (GetParam().hasMeshes)
    {
        EXPECT_GT(expected.triangles, 0);
    }
    const RUN run = RunTool("tarn-info", {"--engine-subset", path});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Contains(run.out, "models: " + std::to_string(expected.models) + " below the document root, " +
                                      "with meshes: " + std::to_string(expected.meshes) +
                                      ", vertices: " + std::to_string(expected.vertices) +
                                      ", triangles: " + std::to_string(expected.triangles)))
        << run.out;
    for (const std::string& line : expected.lines)
    {
        EXPECT_TRUE(Contains(run.out, line)) << "missing \"" << line << "\" in\n" << run.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, TarnInfoDocument,
                         ::testing::Values(DOCUMENT_CASE{"data/teapot.DAE", true},
                                           DOCUMENT_CASE{"data/PruebaLuces.DAE", true},
                                           DOCUMENT_CASE{"tests/data/skinned_bend.dae", true}));

TEST(TarnInfo, ShowsMaterialsAndNodeMatricesOfTheTeapot)
{
    const RUN run = RunTool("tarn-info", {"--engine-subset", "data/teapot.DAE"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Both textures resolved against the document's directory, the lid's "./" dropped.
    EXPECT_TRUE(Contains(run.out, "texture 0: data/teapot.png (")) << run.out;
    EXPECT_TRUE(Contains(run.out, "texture 0: data/teapot_lid.png (")) << run.out;
    EXPECT_TRUE(Contains(run.out, "hasAlpha no, blend mode 0")) << run.out;
    EXPECT_TRUE(Contains(run.out, "node matrix ")) << run.out;
    EXPECT_TRUE(Contains(run.out, "lights: 0")) << run.out;
}

struct REFUSAL
{
    const char* name;
    std::string document; // written as the fixture; empty: the file does not exist
    const char* reason;
};

std::string Nodes()
{
    return "<visual_scene id=\"s\"><node name=\"n\"><instance_geometry url=\"#tri\"/></node></visual_scene>";
}

std::vector<REFUSAL> Refusals()
{
    return {
        {"x_up.dae", ColladaDocument("X_UP", RequiredLibraries(StandardGeometries(), Nodes())), "X_UP"},
        {"no_up_axis.dae", ColladaDocument("", RequiredLibraries(StandardGeometries(), Nodes())), "no up axis"},
        {"no_materials.dae",
         ColladaDocument("Y_UP", "<library_geometries>" + StandardGeometries() +
                                     "</library_geometries><library_visual_scenes>" + Nodes() +
                                     "</library_visual_scenes><library_effects/>"),
         "missing library: library_materials"},
        {"no_effects.dae",
         ColladaDocument("Y_UP", "<library_geometries>" + StandardGeometries() +
                                     "</library_geometries><library_visual_scenes>" + Nodes() +
                                     "</library_visual_scenes><library_materials/>"),
         "missing library: library_effects"},
        {"no_visual_scene.dae", ColladaDocument("Y_UP", RequiredLibraries(StandardGeometries(), "")),
         "no visual scene"},
        {"not_xml.dae", "this is not a COLLADA document", "unreadable"},
        {"absent.dae", "", "unreadable"},
    };
}

TEST(TarnInfo, RefusedDocumentsGiveStatusOneAndTheFailedCheck)
{
    for (const REFUSAL& refusal : Refusals())
    {
        SCOPED_TRACE(refusal.name);
        const std::string path =
            refusal.document.empty() ? FixtureDirectory() + refusal.name : WriteFixture(refusal.name, refusal.document);
        const RUN run = RunTool("tarn-info", {"--engine-subset", path});
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(Contains(run.err, "tarn-info: " + path + ": " + refusal.reason)) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST(TarnInfo, LoadsADocumentThatPassesEveryCheck)
{
    // The same fixture as the refusals with every check satisfied, so the refusals above are the checks' doing.
    const std::string path =
        WriteFixture("accepted.dae", ColladaDocument("Y_UP", RequiredLibraries(StandardGeometries(), Nodes())));
    const RUN run = RunTool("tarn-info", {"--engine-subset", path});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Contains(run.out, "mesh: 3 vertices, 1 triangles, 1 submeshes")) << run.out;
}

TEST(TarnInfo, WrongUsageGivesStatusTwoAndSaysWhatIsWrong)
{
    struct CASE
    {
        const char* tool;
        std::vector<std::string> arguments;
        const char* problem; // on standard error, before the usage line
    };
    const CASE cases[] = {
        {"tarn-info", {}, "no document named"},
        {"tarn-view", {}, "no document named"},
        {"tarn-view", {"data/teapot.DAE", "--frames", "0"}, "bad value for --frames: '0'"},
        {"tarn-view", {"data/teapot.DAE", "--frames", "2x"}, "bad value for --frames: '2x'"},
        {"tarn-view", {"data/teapot.DAE", "--screenshot"}, "--screenshot needs a value: OUT.png"},
        {"tarn-info", {"--sumary", "data/teapot.DAE"}, "unknown option --sumary"},
        {"tarn-info", {"--summary=yes", "data/teapot.DAE"}, "--summary takes no value"},
        {"tarn-info", {"data/teapot.DAE", "data/PruebaLuces.DAE"}, "one document at a time"},
        {"tarn-view", {"data/teapot.DAE", "--size"}, "--size needs a value: WxH"},
        {"tarn-view", {"data/teapot.DAE", "--size", "512"}, "bad value for --size: '512'"},
        {"tarn-view", {"data/teapot.DAE", "--size", "0x512"}, "bad value for --size: '0x512'"},
        {"tarn-view", {"data/teapot.DAE", "--size", "512x-5"}, "bad value for --size: '512x-5'"},
        {"tarn-view", {"data/teapot.DAE", "--size", "512x512x"}, "bad value for --size: '512x512x'"},
        {"tarn-view", {"data/teapot.DAE", "--size", "512 x 512"}, "bad value for --size: '512 x 512'"},
        {"tarn-view", {"data/teapot.DAE", "--size", "99999x10"}, "bad value for --size: '99999x10'"},
        {"tarn-view", {"data/teapot.DAE", "--camera", "0"}, "bad value for --camera: '0'"},
        {"tarn-view", {"data/teapot.DAE", "--camera-index", "-1"}, "bad value for --camera-index: '-1'"},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.problem);
        const RUN run = RunTool(c.tool, c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.rfind(std::string(c.tool) + ": " + c.problem, 0), 0u) << run.err;
        EXPECT_TRUE(Contains(run.err, "\nusage: " + std::string(c.tool) + " [OPTIONS] FILE.dae")) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST(TarnInfo, HelpExitsZeroAndListsEveryOption)
{
    struct CASE
    {
        const char* tool;
        std::vector<std::string> options; // each must start a line of the help, with its aliases beside it
    };
    const CASE cases[] = {
        {"tarn-info", {"--engine-subset", "--extended", "--summary", "--digest", "--time", "--help, -h"}},
        {"tarn-view",
         {"--engine-subset", "--extended", "--screenshot, --output OUT.png", "--frames N", "--camera [N]",
          "--camera-index I", "--size, --resolution WxH", "--help, -h"}},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.tool);
        // Help wins wherever it stands, and nothing is loaded.
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"--help"}, std::vector<std::string>{"data/teapot.DAE", "--engine-subset", "-h"}})
        {
            const RUN run = RunTool(c.tool, arguments);
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(run.out.rfind("usage: " + std::string(c.tool) + " [OPTIONS] FILE.dae\n", 0), 0u) << run.out;
            for (const std::string& option : c.options)
            {
                EXPECT_TRUE(Contains(run.out, "\n  " + option + " ")) << option << " in\n" << run.out;
            }
        }
    }
}

TEST(TarnView, RefusedDocumentGivesStatusOneAndTheReason)
{
    const std::string path = WriteFixture("x_up.dae", Refusals()[0].document);
    const RUN run = RunTool("tarn-view", {"--engine-subset", path, "--screenshot", FixtureDirectory() + "never.png"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.err, "tarn-view: " + path + ": X_UP")) << run.err;
    EXPECT_FALSE(std::filesystem::exists(FixtureDirectory() + "never.png"));
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
    {
        lines.push_back(line);
    }
    return lines;
}

// Negates a number as written: the sign is added or taken away, so the value is exactly the opposite one.
std::string NegatedText(const std::string& number)
{
    return number.empty() ? number : number[0] == '-' ? number.substr(1) : "-" + number;
}

// Copies a document into the test directory, with the images beside it, turning every rotation the other way:
// the angle of each `rotate` and every value of an animated ANGLE output. The extended import reads rotations in
// COLLADA's counter-clockwise sense and the default import in the engine's clockwise one, so the extended import
// of the copy must build exactly what the default import builds from the original.
std::string MirroredRotations(const std::string& document)
{
    const std::filesystem::path source(document);
    const std::filesystem::path dir = std::filesystem::path(FixtureDirectory()) / "mirrored";
    std::filesystem::create_directories(dir);
    for (const auto& entry : std::filesystem::directory_iterator(source.parent_path()))
    {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && extension != ".dae" && extension != ".DAE")
        {
            std::filesystem::copy_file(entry.path(), dir / entry.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }
    pugi::xml_document xml;
    EXPECT_TRUE(xml.load_file(document.c_str()));
    auto negateList = [](pugi::xml_node element, bool onlyLast)
    {
        std::istringstream in(element.text().get());
        std::vector<std::string> numbers;
        for (std::string n; in >> n;)
        {
            numbers.push_back(n);
        }
        std::string out;
        for (size_t i = 0; i < numbers.size(); ++i)
        {
            out += (i ? " " : "") + ((!onlyLast || i + 1 == numbers.size()) ? NegatedText(numbers[i]) : numbers[i]);
        }
        element.text().set(out.c_str());
    };
    for (const pugi::xpath_node& rotate : xml.select_nodes("//rotate"))
    {
        negateList(rotate.node(), true);
    }
    for (const pugi::xpath_node& channel : xml.select_nodes("//channel"))
    {
        const std::string target = channel.node().attribute("target").value();
        if (target.size() < 6 || target.compare(target.size() - 6, 6, ".ANGLE") != 0)
        {
            continue;
        }
        const std::string sampler = std::string(channel.node().attribute("source").value()).substr(1);
        const pugi::xml_node output =
            xml.find_node([&](pugi::xml_node n)
                          { return std::string(n.name()) == "sampler" && sampler == n.attribute("id").value(); });
        const std::string outputId =
            std::string(output.find_child_by_attribute("input", "semantic", "OUTPUT").attribute("source").value())
                .substr(1);
        const pugi::xml_node values =
            xml.find_node([&](pugi::xml_node n)
                          { return std::string(n.name()) == "source" && outputId == n.attribute("id").value(); });
        EXPECT_TRUE(values.child("float_array")) << outputId;
        negateList(values.child("float_array"), false);
    }
    const std::string copy = (dir / source.filename()).string();
    EXPECT_TRUE(xml.save_file(copy.c_str(), "  "));
    return copy;
}

TEST(TarnInfo, BothModesGiveTheSameResultWithinTheEnginesSubset)
{
    struct CASE
    {
        const char* document;
        const char* compareUpTo; // the line where the comparison ends (empty: the whole output)
        bool rotates;            // the document turns nodes or joints with rotate elements
    };
    // The room's directional light has no max_light block: only the extended import reads it, so its lights
    // differ; its model tree must not. Skinned documents are left out: the extended import places a skin by its
    // joints' node transforms and plays its animation in the document's time, which the engine's subset does not.
    const CASE cases[] = {{"data/teapot.DAE", "", false}, {"data/PruebaLuces.DAE", "lights: ", true}};
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.document);
        const RUN normal = RunTool("tarn-info", {"--digest", "--engine-subset", c.document});
        const std::string extendedInput = c.rotates ? MirroredRotations(c.document) : c.document;
        const RUN extended = RunTool("tarn-info", {"--digest", extendedInput});
        ASSERT_EQ(normal.status, 0) << normal.err;
        ASSERT_EQ(extended.status, 0) << extended.err;
        std::vector<std::string> a = Lines(normal.out);
        std::vector<std::string> b = Lines(extended.out);
        ASSERT_FALSE(a.empty());
        ASSERT_FALSE(b.empty());
        EXPECT_EQ(a.back().rfind("the extended import would add", 0), 0u) << a.back();
        a.pop_back();
        // The first line names the document read, and the copy's textures are read from beside it.
        a.erase(a.begin());
        b.erase(b.begin());
        // The extended import also reads the effects' shading colours, which the subset leaves at their defaults.
        b.erase(std::remove_if(b.begin(), b.end(),
                               [](const std::string& line) { return line.find("shading: ") != std::string::npos; }),
                b.end());
        const std::string copyDir = std::filesystem::path(extendedInput).parent_path().string() + "/";
        const std::string originalDir = std::filesystem::path(c.document).parent_path().string() + "/";
        for (std::string& line : b)
        {
            const size_t at = line.find(copyDir);
            if (at != std::string::npos)
            {
                line.replace(at, copyDir.size(), originalDir);
            }
        }
        if (*c.compareUpTo)
        {
            auto upTo = [&](std::vector<std::string>& lines)
            {
                auto at = std::find_if(lines.begin(), lines.end(),
                                       [&](const std::string& l) { return l.rfind(c.compareUpTo, 0) == 0; });
                EXPECT_NE(at, lines.end());
                lines.erase(at, lines.end());
            };
            upTo(a);
            upTo(b);
        }
        EXPECT_GT(a.size(), 5u);
        EXPECT_EQ(a, b);
        if (c.rotates)
        {
            // Read as written, the rotations turn the other way in the extended import.
            EXPECT_NE(Lines(RunTool("tarn-info", {"--digest", c.document}).out), Lines(normal.out));
        }
    }
    EXPECT_EQ(Lines(RunTool("tarn-info", {"--engine-subset", "data/teapot.DAE"}).out).back(),
              "the extended import would add nothing");
}

// A document whose nodes reach their quads only through instance_node, beside a camera node.
std::string InstancedQuads(const std::string& upAxis)
{
    return ColladaDocument(upAxis,
                           "<library_nodes><node id=\"lib\" name=\"Lib\"><instance_geometry url=\"#quad\"/></node>"
                           "</library_nodes><library_cameras><camera id=\"cam\"/></library_cameras>" +
                               RequiredLibraries(StandardGeometries(),
                                                 R"(<visual_scene id="vs">
                                           <node name="Near"><instance_geometry url="#quad"/></node>
                                           <node name="A"><translate>0 0 5</translate><instance_node url="#lib"/></node>
                                           <node name="B"><translate>3 0 0</translate><instance_node url="#lib"/></node>
                                           <node name="Cam"><instance_camera url="#cam"/></node>
                                         </visual_scene>)"));
}

TEST(TarnInfo, ListsWhatWasLeftOutAndEndsWithWhatExtendedWouldAdd)
{
    const std::string path = WriteFixture("instanced.dae", InstancedQuads("Y_UP"));
    const RUN run = RunTool("tarn-info", {"--engine-subset", path});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* line : {"not imported: 3", "  node \"A\": holds an instance_node",
                             "  node \"Cam\": camera node: cameras are not imported"})
    {
        EXPECT_TRUE(Contains(run.out, line)) << line << " in\n" << run.out;
    }
    // A and B become models, each with the library node (and its quad) below.
    EXPECT_EQ(Lines(run.out).back(), "the extended import would add: 4 models, 2 meshes, 8 vertices, 4 triangles");

    // The extended import is the tools' default; --extended, which older scripts pass, asks for the same.
    const RUN extended = RunTool("tarn-info", {path});
    ASSERT_EQ(extended.status, 0) << extended.err;
    EXPECT_TRUE(Contains(extended.out, "models: 5 below the document root, with meshes: 3")) << extended.out;
    EXPECT_FALSE(Contains(extended.out, "would add")) << extended.out;
    EXPECT_EQ(RunTool("tarn-info", {"--extended", path}).out, extended.out);

    const std::string xUp = WriteFixture("x_up_info.dae", InstancedQuads("X_UP"));
    const RUN refused = RunTool("tarn-info", {"--engine-subset", xUp});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(Contains(refused.err, "(the extended import, the tools' default, turns them to Y-up)")) << refused.err;
    const RUN turned = RunTool("tarn-info", {xUp});
    EXPECT_EQ(turned.status, 0) << turned.err;
    EXPECT_TRUE(Contains(turned.out, "up axis: X_UP (turned to Y-up)")) << turned.out;
}

// The same words in the same order, numbers equal to within float rounding (a 90-degree turn leaves 1e-16s).
void ExpectSameLine(const std::string& line, const std::string& expected)
{
    const auto tokens = [](std::string text)
    {
        std::replace_if(
            text.begin(), text.end(), [](char c) { return c == ',' || c == '='; }, ' ');
        std::istringstream in(text);
        std::vector<std::string> words;
        for (std::string word; in >> word;)
        {
            words.push_back(word);
        }
        return words;
    };
    const std::vector<std::string> got = tokens(line);
    const std::vector<std::string> want = tokens(expected);
    ASSERT_EQ(got.size(), want.size()) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    for (size_t i = 0; i < got.size(); ++i)
    {
        char* end = nullptr;
        const double number = std::strtod(want[i].c_str(), &end);
        if (*end == '\0')
        {
            EXPECT_NEAR(std::strtod(got[i].c_str(), nullptr), number, 1e-5) << line;
        }
        else
        {
            EXPECT_EQ(got[i], want[i]) << line;
        }
    }
}

TEST(TarnInfo, SummaryIsOneLineWithCountsWorldBoxAndArea)
{
    struct CASE
    {
        const char* name;
        std::string document;
        bool extended;
        const char* line;
        const char* hint = ""; // on standard error: what the extended import would add when nothing is drawn
    };
    const std::string scaled = R"(<node name="Q"><translate>0 0 5</translate><scale>2 2 2</scale>
                                    <instance_geometry url="#quad"/></node>)";
    const std::string nested = R"(<node name="G"><translate>10 0 0</translate><node name="T"><scale>1 3 1</scale>
                                    <instance_geometry url="#tri"/></node></node>)";
    const auto scene = [](const std::string& nodes)
    { return RequiredLibraries(StandardGeometries(), "<visual_scene id=\"vs\">" + nodes + "</visual_scene>"); };
    // Only the extended import follows the instance_node to the quad.
    const std::string onlyInstanced =
        ColladaDocument("Y_UP", "<library_nodes><node id=\"lib\"><instance_geometry url=\"#quad\"/></node>"
                                "</library_nodes>" +
                                    scene("<node name=\"A\"><instance_node url=\"#lib\"/></node>"));
    const CASE cases[] = {
        {"scaled quad", ColladaDocument("Y_UP", scene(scaled)), false,
         "models=1 meshes=1 vertices=4 triangles=2 bounds=0,0,5,2,2,5 area=4"},
        {"scaled quad, Z up", ColladaDocument("Z_UP", scene(scaled)), false,
         "models=1 meshes=1 vertices=4 triangles=2 bounds=0,5,-2,2,5,0 area=4"},
        {"nested nodes compose", ColladaDocument("Y_UP", scene(nested)), false,
         "models=2 meshes=1 vertices=3 triangles=1 bounds=10,0,0,11,3,0 area=1.5"},
        {"instance nodes, extended", InstancedQuads("Y_UP"), true,
         "models=5 meshes=3 vertices=12 triangles=6 bounds=0,0,0,4,1,5 area=3"},
        {"instance nodes, default", InstancedQuads("Y_UP"), false,
         "models=1 meshes=1 vertices=4 triangles=2 bounds=0,0,0,1,1,0 area=1"},
        {"nothing drawn", ColladaDocument("Y_UP", scene("<node name=\"empty\"/>")), false,
         "models=0 meshes=0 vertices=0 triangles=0 bounds=none area=0", "the extended import would add nothing"},
        {"nothing drawn in the subset", onlyInstanced, false,
         "models=0 meshes=0 vertices=0 triangles=0 bounds=none area=0",
         "the extended import would add: 2 models, 1 mesh, 4 vertices, 2 triangles (without --engine-subset)"},
        {"the same, extended", onlyInstanced, true,
         "models=2 meshes=1 vertices=4 triangles=2 bounds=0,0,0,1,1,0 area=1"},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = WriteFixture("summary.dae", c.document);
        std::vector<std::string> arguments = {"--summary", path};
        if (!c.extended)
        {
            arguments.insert(arguments.begin(), "--engine-subset");
        }
        const RUN run = RunTool("tarn-info", arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        ExpectSameLine(run.out, std::string(c.line) + "\n");
        if (*c.hint)
        {
            EXPECT_EQ(run.err.rfind("tarn-info: hint: ", 0), 0u) << run.err;
            EXPECT_TRUE(Contains(run.err, c.hint)) << run.err;
        }
        else
        {
            EXPECT_EQ(run.err, "");
        }
    }
}

TEST(TarnInfo, CombinedOptionsAllTakeEffect)
{
    struct CASE
    {
        std::vector<std::string> arguments;
        bool summary; // the first line is the summary, and no model tree follows
        bool digests; // the arrays' checksums are printed (in the summary: one field over them all)
        bool timing;  // the load time and the peak memory follow
        bool subset;  // the engine's subset was read: the tree ends with what the extended import adds
    };
    const CASE cases[] = {
        {{"--summary", "--time"}, true, false, true, false},
        {{"--time", "--summary", "--engine-subset"}, true, false, true, true},
        {{"--summary", "--digest"}, true, true, false, false},
        {{"--digest", "--time", "--engine-subset"}, false, true, true, true},
        {{"--engine-subset", "--summary", "--digest", "--time"}, true, true, true, true},
    };
    const std::string path = WriteFixture("combined.dae", InstancedQuads("Y_UP"));
    for (const CASE& c : cases)
    {
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back(path);
        std::string label;
        for (const std::string& argument : c.arguments)
        {
            label += argument + " ";
        }
        SCOPED_TRACE(label);
        const RUN run = RunTool("tarn-info", arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<std::string> lines = Lines(run.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].rfind("models=", 0) == 0, c.summary) << run.out;
        EXPECT_EQ(Contains(run.out, "model tree:"), !c.summary) << run.out;
        EXPECT_EQ(Contains(run.out, c.summary ? " digest=" : "digest: vertices "), c.digests) << run.out;
        EXPECT_EQ(Contains(run.out, "\nload time: "), c.timing) << run.out;
        EXPECT_EQ(Contains(run.out, "\npeak resident memory of the process: "), c.timing) << run.out;
        // The summary of the subset sees the near quad alone; the extended import adds the two instances.
        if (c.summary)
        {
            EXPECT_EQ(lines[0].rfind(c.subset ? "models=1 meshes=1 " : "models=5 meshes=3 ", 0), 0u) << lines[0];
        }
        else
        {
            EXPECT_EQ(lines.back().rfind("the extended import would add: ", 0) == 0, c.subset) << lines.back();
        }
    }
}

TEST(TarnView, SaysWhatExtendedWouldAdd)
{
    const std::string path = WriteFixture("instanced_view.dae", InstancedQuads("Y_UP"));
    const std::string out = FixtureDirectory() + "instanced_view.png";
    const RUN normal = RunTool("tarn-view", {"--engine-subset", path, "--screenshot", out, "--frames", "1"});
    ASSERT_EQ(normal.status, 0) << normal.err;
    EXPECT_TRUE(Contains(normal.out, "the extended import would add: 4 models, 2 meshes, 8 vertices, 4 triangles\n"))
        << normal.out;
    const RUN extended = RunTool("tarn-view", {path, "--screenshot", out, "--frames", "1"});
    ASSERT_EQ(extended.status, 0) << extended.err;
    EXPECT_FALSE(Contains(extended.out, "would add")) << extended.out;
}

// Share of the pixels that differ from the top-left one (the background), in [0, 1].
double ForegroundShare(const IMAGE& image)
{
    const uint32_t* pixels = reinterpret_cast<const uint32_t*>(image.pixels);
    const size_t count = size_t(image.width) * size_t(image.height);
    size_t different = 0;
    for (size_t i = 0; i < count; ++i)
    {
        different += (pixels[i] != pixels[0]) ? 1 : 0;
    }
    return double(different) / double(count);
}

struct VIEW_CASE
{
    const char* document;
    const char* screenshot;
    double minShare;                  // the document must cover at least this share of the window ...
    double maxShare;                  // ... and at most this one (it is framed, not cut)
    std::vector<std::string> options; // the import mode, and how the screenshot is asked for
};

TEST(TarnView, ScreenshotShowsTheDocumentFramedInTheWindow)
{
    const std::string artifacts = std::string(TARN_BINARY_DIR) + "/test-artifacts/";
    std::filesystem::create_directories(artifacts);
    const VIEW_CASE cases[] = {
        {"data/teapot.DAE", "tarn_view_teapot.png", 0.05, 0.8, {"--engine-subset", "--screenshot"}},
        {"data/PruebaLuces.DAE", "tarn_view_room.png", 0.05, 1.0, {"--engine-subset", "--screenshot"}},
        // A flat outline facing one way is first seen from that side: neither edge-on nor culled from behind.
        {"tests/data/exporters/standing_outline.dae", "tarn_view_standing_outline.png", 0.05, 0.8, {"--screenshot"}},
        // f3d's name for the screenshot, in its --name=value form.
        {"data/teapot.DAE", "tarn_view_teapot_output.png", 0.05, 0.8, {"--output="}},
    };
    for (const VIEW_CASE& view : cases)
    {
        SCOPED_TRACE(view.document);
        const std::string out = artifacts + view.screenshot;
        std::filesystem::remove(out);
        std::vector<std::string> arguments = {view.document, "--frames", "10"};
        arguments.insert(arguments.end(), view.options.begin(), view.options.end());
        if (arguments.back().back() == '=')
        {
            arguments.back() += out;
        }
        else
        {
            arguments.push_back(out);
        }
        const RUN run = RunTool("tarn-view", arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        IMAGE image;
        LoadImage(&image, out.c_str());
        ASSERT_NE(image.pixels, nullptr) << out;
        EXPECT_EQ(image.width, 1200);
        EXPECT_EQ(image.height, 768);
        const double share = ForegroundShare(image);
        EXPECT_GE(share, view.minShare);
        EXPECT_LE(share, view.maxShare);
    }
}

// The extended import's cameras are listed after the lights, numbered as tarn-view --camera counts them, with
// their world placement (tests/data/exporters/camera_view.dae is Z-up: the nested camera four units in front of
// the square, the top-level one ten) and their optics; the engine's subset lists none and reports the camera
// nodes as before.
TEST(TarnInfo, ListsTheCamerasOfTheExtendedImport)
{
    const std::string path = "tests/data/exporters/camera_view.dae";
    const RUN extended = RunTool("tarn-info", {"--digest", path});
    ASSERT_EQ(extended.status, 0) << extended.err;
    const std::vector<std::string> lines = Lines(extended.out);
    const auto cameras = std::find(lines.begin(), lines.end(), "cameras: 2");
    ASSERT_NE(cameras, lines.end()) << extended.out;
    ASSERT_GE(lines.end() - cameras, 5);
    ExpectSameLine(cameras[1] + "\n", "  camera 1 \"Eye\": perspective, vertical field of view 90 degrees, aspect 1, "
                                      "near 0.1, far 100, eye (2, 1, 4), looking (0, 0, -1)\n");
    EXPECT_EQ(cameras[2].rfind("  digest: view ", 0), 0u) << cameras[2];
    ExpectSameLine(cameras[3] + "\n", "  camera 2 \"Overview\": orthographic, half height 8, aspect 1, near 0.1, "
                                      "far 100, eye (2, 1, 10), looking (0, 0, -1)\n");
    EXPECT_FALSE(Contains(extended.out, "camera node")) << extended.out;

    const RUN normal = RunTool("tarn-info", {"--engine-subset", "--digest", path});
    ASSERT_EQ(normal.status, 0) << normal.err;
    EXPECT_FALSE(Contains(normal.out, "cameras:")) << normal.out;
    EXPECT_TRUE(Contains(normal.out, "  node \"Eye\": camera node: cameras are not imported")) << normal.out;
}

struct RGB_PIXEL
{
    int r, g, b; // 0..255
};

// A colour of a screenshot, by column and row from the top left.
RGB_PIXEL PixelOf(const IMAGE& image, int x, int row)
{
    const uint8_t* p = image.pixels + (size_t(row) * size_t(image.width) + size_t(x)) * 4;
    return {p[0], p[1], p[2]};
}

int Distance(const RGB_PIXEL& a, const RGB_PIXEL& b)
{
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// tarn-view --camera looks through the document's own camera (tests/data/exporters/camera_view.dae: four coloured
// quads forming a square, black lights so each shows its emission colour). At --size 512x512 the perspective
// camera (xfov 90, aspect 1, four units in front) shows the square over the middle half of the picture, and the
// orthographic one (half-width 8, ten units away) over the middle quarter: each quarter in its colour and place
// (neither mirrored nor upside down), the background just outside the square's edges and the square just inside.
TEST(TarnView, LooksThroughTheDocumentsOwnCameraAtTheSizeAsked)
{
    const std::string artifacts = std::string(TARN_BINARY_DIR) + "/test-artifacts/";
    std::filesystem::create_directories(artifacts);
    struct CASE
    {
        const char* name;
        std::vector<std::string> options; // which camera, and a size of 512 x 512 written some way
        int low, high;                    // the square spans these pixels across and down
    };
    const CASE cases[] = {
        {"first_by_default", {"--camera", "--size", "512x512"}, 128, 384},
        {"first_by_index_from_0", {"--camera-index", "0", "--resolution", "512,512"}, 128, 384},
        {"orthographic_second", {"--size=512x512", "--camera", "2"}, 192, 320},
    };
    struct QUARTER_COLOUR
    {
        const char* name;
        int across, down; // 0 left or top half, 1 right or bottom half
        RGB_PIXEL colour;
    };
    const QUARTER_COLOUR quarters[] = {{"top left, red", 0, 0, {230, 26, 26}},
                                       {"top right, green", 1, 0, {26, 204, 26}},
                                       {"bottom left, blue", 0, 1, {26, 51, 230}},
                                       {"bottom right, yellow", 1, 1, {230, 230, 26}}};
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string out = artifacts + "tarn_view_camera_" + c.name + ".png";
        std::filesystem::remove(out);
        std::vector<std::string> arguments = {"tests/data/exporters/camera_view.dae", "--screenshot", out, "--frames",
                                              "3"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const RUN run = RunTool("tarn-view", arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        IMAGE image;
        LoadImage(&image, out.c_str());
        ASSERT_NE(image.pixels, nullptr) << out;
        ASSERT_EQ(image.width, 512);
        ASSERT_EQ(image.height, 512);
        const RGB_PIXEL background = PixelOf(image, 2, 2);
        const int half = (c.high - c.low) / 2;
        for (const QUARTER_COLOUR& quarter : quarters)
        {
            const int x = c.low + half / 2 + quarter.across * half;
            const int y = c.low + half / 2 + quarter.down * half;
            EXPECT_LT(Distance(PixelOf(image, x, y), quarter.colour), 40) << quarter.name << " at " << x << ", " << y;
        }
        const int middle = (c.low + c.high) / 2 + half / 2; // off the seams between the quarters
        constexpr int kMargin = 6;                          // pixels from an edge
        for (const int edge : {c.low, c.high})
        {
            const int outside = edge == c.low ? edge - kMargin : edge + kMargin;
            const int inside = edge == c.low ? edge + kMargin : edge - kMargin;
            EXPECT_LT(Distance(PixelOf(image, outside, middle), background), 6) << "outside, across " << outside;
            EXPECT_LT(Distance(PixelOf(image, middle, outside), background), 6) << "outside, down " << outside;
            EXPECT_GT(Distance(PixelOf(image, inside, middle), background), 100) << "inside, across " << inside;
            EXPECT_GT(Distance(PixelOf(image, middle, inside), background), 100) << "inside, down " << inside;
        }
    }

    // A camera the document does not have, or none at all because the default import makes none.
    const RUN third = RunTool("tarn-view", {"tests/data/exporters/camera_view.dae", "--camera", "3"});
    EXPECT_EQ(third.status, 1);
    EXPECT_TRUE(Contains(third.err, "camera_view.dae: no camera 3: the document has 2\n")) << third.err;
    const RUN notImported =
        RunTool("tarn-view", {"--engine-subset", "tests/data/exporters/camera_view.dae", "--camera"});
    EXPECT_EQ(notImported.status, 1);
    EXPECT_TRUE(Contains(notImported.err, "no camera 1: the document has 0 (--engine-subset imports no cameras)"))
        << notImported.err;
}

} // namespace

namespace
{

// Whether two screenshots are the same picture, pixel for pixel.
bool SamePicture(const std::string& a, const std::string& b)
{
    IMAGE first;
    IMAGE second;
    LoadImage(&first, a.c_str());
    LoadImage(&second, b.c_str());
    if (!first.pixels || !second.pixels || first.width != second.width || first.height != second.height)
    {
        return false;
    }
    return std::equal(first.pixels, first.pixels + size_t(first.width) * size_t(first.height) * 4, second.pixels);
}

TEST(TarnView, DrawsTheSamePictureFromAnyDirectory)
{
    const std::string root = std::filesystem::current_path().string();
    const std::string elsewhere = FixtureDirectory() + "elsewhere";
    std::filesystem::create_directories(elsewhere);
    const std::string fromRoot = FixtureDirectory() + "from_root.png";
    const std::string fromElsewhere = FixtureDirectory() + "from_elsewhere.png";
    const RUN atRoot = RunTool("tarn-view", {"data/teapot.DAE", "--screenshot", fromRoot, "--frames", "3"});
    ASSERT_EQ(atRoot.status, 0) << atRoot.err;
    const RUN away =
        RunTool("tarn-view", {root + "/data/teapot.DAE", "--screenshot", fromElsewhere, "--frames", "3"}, elsewhere);
    ASSERT_EQ(away.status, 0) << away.err;
    EXPECT_TRUE(SamePicture(fromRoot, fromElsewhere));
    IMAGE image;
    LoadImage(&image, fromElsewhere.c_str());
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_GT(ForegroundShare(image), 0.05);
}

// A copy of the viewer with shaders/ beside it reads those first: shaders that do not compile stop it with
// status 2 and a line naming where they were read, instead of an empty window.
TEST(TarnView, ShadersThatDoNotBuildEndTheViewerWithStatusTwo)
{
    const std::filesystem::path dir = std::filesystem::path(FixtureDirectory()) / "broken_install";
    std::filesystem::create_directories(dir / "shaders");
    std::filesystem::copy_file(std::string(TARN_BINARY_DIR) + "/tarn-view", dir / "tarn-view",
                               std::filesystem::copy_options::overwrite_existing);
    for (const char* name : {"static_meshes_vs.glsl", "lighting_common.glsl"})
    {
        std::filesystem::copy_file(std::filesystem::path("shaders") / name, dir / "shaders" / name,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    std::ofstream(dir / "shaders" / "default_fs.glsl") << "void main() { this is not GLSL }\n";
    const std::string shot = FixtureDirectory() + "broken_install.png";
    std::filesystem::remove(shot);
    const RUN run = RunTool(
        "tarn-view", {std::filesystem::absolute("data/teapot.DAE").string(), "--screenshot", shot, "--frames", "1"},
        dir.string(), (dir / "tarn-view").string());
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(Contains(run.err, "tarn-view: the engine's default program cannot be built from the shaders in " +
                                      (dir / "shaders").string()))
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(shot));
}

} // namespace
