// The engine's COLLADA import beside Assimp's on the same files: the demo's two documents and a large generated
// one (200 nodes, each with its own 1000-triangle grid: 200,000 triangles, 109,200 vertices with normals and
// texture coordinates), written into a temporary directory within the subset the engine reads. The engine's
// time is the demo's load operation for that file (parse, node walk, geometry, materials with cached textures,
// lights, GL upload); Assimp's is aiImportFile(path, 0), parsing into its own scene without post-processing.
// After the runs a table gives both means and their ratio. Needs a display for the GL uploads (Xvfb).
#include <benchmark/benchmark.h>

#include <assimp/cimport.h>
#include <assimp/scene.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "bench/support/bench_support.h"
#include "import/document.h"
#include "scene/scene.h"
#include "tests/gl_test_support.h"

namespace
{

using CLOCK = std::chrono::steady_clock;

constexpr int kGeneratedNodes = 200;
constexpr int kGridColumns = 25; // quads across one node's grid
constexpr int kGridRows = 20;    // quads down: 25 x 20 quads = 1000 triangles per node

void AppendFloats(std::string* out, std::initializer_list<float> values)
{
    char text[32];
    for (float value : values)
    {
        snprintf(text, sizeof(text), "%.4g ", double(value));
        *out += text;
    }
}

// A float source of three numbers per vertex, with the accessor other importers read it through.
std::string Source(const std::string& id, const std::string& numbers, int vertices, const char* params)
{
    std::ostringstream text;
    text << "<source id=\"" << id << "\"><float_array id=\"" << id << "-array\" count=\"" << vertices * 3 << "\">"
         << numbers << "</float_array><technique_common><accessor source=\"#" << id << "-array\" count=\"" << vertices
         << "\" stride=\"3\">";
    for (const char* p = params; *p; ++p)
    {
        text << "<param name=\"" << *p << "\" type=\"float\"/>";
    }
    text << "</accessor></technique_common></source>";
    return text.str();
}

// One node's wavy grid, its own geometry so that every node is parsed and imported on its own.
std::string GridGeometry(int n)
{
    const std::string id = "grid" + std::to_string(n);
    const int vertices = (kGridColumns + 1) * (kGridRows + 1);
    std::string positions, normals, uvs;
    for (int r = 0; r <= kGridRows; ++r)
    {
        for (int c = 0; c <= kGridColumns; ++c)
        {
            const float x = float(c) * 0.2f;
            const float z = float(r) * 0.2f;
            const float y = 0.3f * std::sin(x * 1.7f + float(n)) * std::cos(z * 1.3f);
            AppendFloats(&positions, {x, y, z});
            AppendFloats(&normals, {0.0f, 1.0f, 0.0f});
            AppendFloats(&uvs, {float(c) / kGridColumns, float(r) / kGridRows, 0.0f});
        }
    }
    std::string indices;
    for (int r = 0; r < kGridRows; ++r)
    {
        for (int c = 0; c < kGridColumns; ++c)
        {
            const int a = r * (kGridColumns + 1) + c;
            const int b = a + 1;
            const int d = a + kGridColumns + 1;
            const int e = d + 1;
            indices += std::to_string(a) + " " + std::to_string(d) + " " + std::to_string(b) + " " + std::to_string(b) +
                       " " + std::to_string(d) + " " + std::to_string(e) + " ";
        }
    }
    std::ostringstream text;
    text << "<geometry id=\"" << id << "\"><mesh>" << Source(id + "-positions", positions, vertices, "XYZ")
         << Source(id + "-normals", normals, vertices, "XYZ") << Source(id + "-map1", uvs, vertices, "STP")
         << "<vertices id=\"" << id << "-vertices\">"
         << "<input semantic=\"POSITION\" source=\"#" << id << "-positions\"/>"
         << "<input semantic=\"NORMAL\" source=\"#" << id << "-normals\"/>"
         << "<input semantic=\"TEXCOORD\" source=\"#" << id << "-map1\"/></vertices>"
         << "<triangles material=\"surface\" count=\"" << kGridColumns * kGridRows * 2 << "\">"
         << "<input semantic=\"VERTEX\" source=\"#" << id << "-vertices\" offset=\"0\"/><p>" << indices
         << "</p></triangles></mesh></geometry>\n";
    return text.str();
}

// Writes the large document once per process and returns its path.
const std::string& GeneratedDocument()
{
    static std::string path;
    if (!path.empty())
    {
        return path;
    }
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("tarn-import-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory);
    path = (directory / "generated.dae").string();
    std::ofstream out(path);
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
           "<asset><unit name=\"meter\" meter=\"1\"/><up_axis>Y_UP</up_axis></asset>\n"
           "<library_effects><effect id=\"surface-effect\"><profile_COMMON><technique sid=\"common\"><phong>"
           "<emission><color>0 0 0 1</color></emission><diffuse><color>0.6 0.6 0.7 1</color></diffuse>"
           "</phong></technique></profile_COMMON></effect></library_effects>\n"
           "<library_materials><material id=\"surface-material\" name=\"surface\">"
           "<instance_effect url=\"#surface-effect\"/></material></library_materials>\n"
           "<library_geometries>\n";
    for (int n = 0; n < kGeneratedNodes; ++n)
    {
        out << GridGeometry(n);
    }
    out << "</library_geometries>\n<library_visual_scenes><visual_scene id=\"scene\" name=\"scene\">\n";
    for (int n = 0; n < kGeneratedNodes; ++n)
    {
        const std::string name = "Grid" + std::to_string(n);
        out << "<node id=\"" << name << "\" name=\"" << name << "\" type=\"NODE\"><translate sid=\"translate\">"
            << (n % 20) * 6 << " 0 " << (n / 20) * 5 << "</translate><rotate sid=\"rotateY\">0 1 0 " << (n * 7) % 360
            << "</rotate><instance_geometry url=\"#grid" << n << "\"><bind_material><technique_common>"
            << "<instance_material symbol=\"surface\" target=\"#surface-material\"/>"
            << "</technique_common></bind_material></instance_geometry></node>\n";
    }
    out << "</visual_scene></library_visual_scenes>\n"
           "<scene><instance_visual_scene url=\"#scene\"/></scene>\n</COLLADA>\n";
    return path;
}

struct DOCUMENT
{
    const char* label;
    bool lights; // loaded the way the demo loads its lights file
};

const DOCUMENT kDocuments[] = {{"teapot", false}, {"room", true}, {"generated", false}};

std::string PathOf(const DOCUMENT& document)
{
    const std::string label = document.label;
    return label == "teapot" ? kModelFile : label == "room" ? kLightsFile : GeneratedDocument();
}

// Mean seconds per import, by label and importer, filled as the benchmarks run.
std::map<std::string, double> g_MeanSeconds;

void RecordMean(benchmark::State& state, const std::string& key, double totalSeconds)
{
    if (state.iterations() > 0)
    {
        g_MeanSeconds[key] = totalSeconds / double(state.iterations());
        state.counters["ms_per_import"] = 1000.0 * g_MeanSeconds[key];
    }
}

int CountTriangles(const MODEL3D* model)
{
    int triangles = 0;
    if (model->mesh)
    {
        for (const SUBMESH* part = model->mesh->parts.first; part; part = part->next)
        {
            triangles += part->indices.count / 3;
        }
    }
    for (const MODEL3D* child = model->firstChild; child; child = NextInList(child))
    {
        triangles += CountTriangles(child);
    }
    return triangles;
}

void BM_TarnImport(benchmark::State& state, DOCUMENT document)
{
    EnsureGlWindow();
    const std::string path = PathOf(document);
    double total = 0.0;
    for (auto _ : state)
    {
        SCENE* scene = new SCENE;
        const CLOCK::time_point start = CLOCK::now();
        const bool loaded = document.lights ? LoadLightsFileFrom(scene, path)
                                            : LoadModelFileFrom(scene->AddModel(&scene->models), path);
        const double seconds = std::chrono::duration<double>(CLOCK::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        if (!loaded)
        {
            state.SkipWithError("the engine refused the document");
        }
        // Not timed: what was read, to compare with Assimp's count.
        state.counters["triangles"] = CountTriangles(scene->models.first);
        delete scene;
    }
    RecordMean(state, std::string(document.label) + "/tarn", total);
}

void BM_AssimpImport(benchmark::State& state, DOCUMENT document)
{
    const std::string path = PathOf(document);
    double total = 0.0;
    for (auto _ : state)
    {
        const CLOCK::time_point start = CLOCK::now();
        const aiScene* scene = aiImportFile(path.c_str(), 0);
        const double seconds = std::chrono::duration<double>(CLOCK::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        if (!scene)
        {
            state.SkipWithError(aiGetErrorString());
            break;
        }
        int triangles = 0;
        for (unsigned m = 0; m < scene->mNumMeshes; ++m)
        {
            triangles += int(scene->mMeshes[m]->mNumFaces);
        }
        state.counters["triangles"] = triangles;
        aiReleaseImport(scene);
    }
    RecordMean(state, std::string(document.label) + "/assimp", total);
}

void PrintRatios()
{
    printf("\ndocument reader: %s\n", TARN_READER_LABEL);
    printf("%-10s %12s %12s %12s\n", "document", "tarn ms", "assimp ms", "tarn/assimp");
    for (const DOCUMENT& document : kDocuments)
    {
        const std::string label = document.label;
        if (!g_MeanSeconds.count(label + "/tarn") || !g_MeanSeconds.count(label + "/assimp"))
        {
            continue;
        }
        const double tarn = g_MeanSeconds[label + "/tarn"];
        const double assimp = g_MeanSeconds[label + "/assimp"];
        printf("%-10s %12.3f %12.3f %12.2f\n", document.label, tarn * 1000.0, assimp * 1000.0, tarn / assimp);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // --write-generated PATH: only copies the generated document to PATH, for measuring one load of it with
    // `tarn-info --time` (where the load's time goes, and its memory).
    if (argc == 3 && std::string(argv[1]) == "--write-generated")
    {
        std::filesystem::copy_file(GeneratedDocument(), argv[2], std::filesystem::copy_options::overwrite_existing);
        std::filesystem::remove_all(std::filesystem::path(GeneratedDocument()).parent_path());
        return 0;
    }
    // The demo's documents are named relative to the repository root, as the demo names them.
    if (!EnterSourceRoot())
    {
        return 1;
    }
    for (const DOCUMENT& document : kDocuments)
    {
        benchmark::RegisterBenchmark(("BM_TarnImport/" + std::string(document.label)).c_str(), BM_TarnImport, document)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
        benchmark::RegisterBenchmark(("BM_AssimpImport/" + std::string(document.label)).c_str(), BM_AssimpImport,
                                     document)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
    }
    RunBenchmarks(&argc, argv);
    PrintRatios();
    std::filesystem::remove_all(std::filesystem::path(GeneratedDocument()).parent_path());
    return 0;
}
