// The engine's COLLADA import beside Assimp's on the same files: the demo's two documents and a large generated
// one (200 nodes, each with its own 1000-triangle grid: 200,000 triangles, 109,200 vertices with normals and
// texture coordinates), written into a temporary directory within the subset the engine reads. The engine's
// time is the demo's load operation for that file (parse, node walk, geometry, materials with cached textures,
// lights, GL upload); Assimp's is aiImportFile(path, 0), parsing into its own scene without post-processing.
// After the runs a table gives both means and their ratio. Needs a display for the GL uploads (Xvfb).
//
// --documents DIR [--rounds N] instead times every COLLADA document under DIR (any exporter's): each round loads
// it once with the default import, once with the extended import (both as tarn-info loads it: model tree,
// animations and lights) and once with Assimp, in an order that turns from round to round so that none of the
// three always runs on a cache the other two warmed or cooled. After one warm-up round (the engine decodes each
// image once per process and keeps it, so later loads find it decoded) it prints one Markdown table of medians
// over N rounds (default 15) and each import's ratio to Assimp's, then the extended import's median breakdown.
// Assimp first reads each document in a child process: where that read aborts the table says "aborts".
#include <benchmark/benchmark.h>

#include <assimp/cimport.h>
#include <assimp/scene.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "import/document.h"
#include "scene/scene.h"
#include "tests/gl_test_support.h"
#include "tools/tool_support.h"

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

// --documents mode: the three imports of one document, with the medians of their load times.
struct DOCUMENT_TIMES
{
    std::vector<double> defaultMs;            // the engine's default import, one entry per round
    std::vector<double> extendedMs;           // the engine's extended import
    std::vector<double> assimpMs;             // aiImportFile(path, 0)
    std::vector<IMPORT_TIMING> extendedParts; // where each extended load's time went
    double firstExtendedMs = -1.0;            // the warm-up round's extended load: the only one that decodes new images
    int triangles = -1;                       // what the extended import built; -1 when it refused the document
    bool defaultLoads = false;
    bool assimpLoads = false;
    bool assimpAborts = false; // Assimp took its process down on the document: it is never timed
};

double Median(std::vector<double> values)
{
    if (values.empty())
    {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

// One engine load of the document at path, as tarn-info loads it, into a scene deleted afterwards. Returns the
// milliseconds and writes the triangles it built to triangles, or returns a negative number and leaves triangles
// alone when the import refused the document.
double TimeEngineLoad(const std::string& path, bool extended, int* triangles)
{
    const bool previous = g_ImportOptions.extended;
    g_ImportOptions.extended = extended;
    SCENE* scene = new SCENE;
    const CLOCK::time_point start = CLOCK::now();
    const MODEL3D* root = LoadDocumentIntoScene(scene, path);
    const double ms = std::chrono::duration<double, std::milli>(CLOCK::now() - start).count();
    if (root)
    {
        *triangles = CountLoad(scene, root).triangles;
    }
    delete scene;
    g_ImportOptions.extended = previous;
    return root ? ms : -1.0;
}

double TimeAssimpLoad(const std::string& path)
{
    const CLOCK::time_point start = CLOCK::now();
    const aiScene* scene = aiImportFile(path.c_str(), 0);
    const double ms = std::chrono::duration<double, std::milli>(CLOCK::now() - start).count();
    if (!scene)
    {
        return -1.0;
    }
    aiReleaseImport(scene);
    return ms;
}

// Whether Assimp's read of the document ends without taking its process down: some of Assimp's assertions abort
// on documents it does not expect (a skew transform), so the first read runs in a child process.
bool AssimpSurvives(const std::string& path)
{
    fflush(stdout);
    fflush(stderr);
    const pid_t child = fork();
    if (child == 0)
    {
        dup2(open("/dev/null", O_WRONLY), STDERR_FILENO); // its assertion's message is this table's "aborts"
        const aiScene* scene = aiImportFile(path.c_str(), 0);
        _exit(scene ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status);
}

DOCUMENT_TIMES TimeDocument(const std::string& path, int rounds)
{
    DOCUMENT_TIMES times;
    int triangles = 0;
    // Warm-up: the extended load first, so that it is the one that decodes the document's images.
    times.firstExtendedMs = TimeEngineLoad(path, true, &times.triangles);
    times.defaultLoads = TimeEngineLoad(path, false, &triangles) >= 0.0;
    times.assimpAborts = !AssimpSurvives(path);
    times.assimpLoads = !times.assimpAborts && TimeAssimpLoad(path) >= 0.0;
    for (int round = 0; round < rounds; ++round)
    {
        for (int step = 0; step < 3; ++step)
        {
            switch ((round + step) % 3)
            {
            case 0:
                if (times.defaultLoads)
                {
                    times.defaultMs.push_back(TimeEngineLoad(path, false, &triangles));
                }
                break;
            case 1:
                if (times.triangles >= 0)
                {
                    times.extendedMs.push_back(TimeEngineLoad(path, true, &triangles));
                    times.extendedParts.push_back(g_ImportContext.timing);
                }
                break;
            default:
                if (times.assimpLoads)
                {
                    times.assimpMs.push_back(TimeAssimpLoad(path));
                }
                break;
            }
        }
    }
    return times;
}

// Every .dae document below directory (any letter case), sorted by path.
std::vector<std::filesystem::path> DocumentsUnder(const std::filesystem::path& directory)
{
    std::vector<std::filesystem::path> documents;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory))
    {
        std::string extension = entry.path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
        if (entry.is_regular_file() && extension == ".dae")
        {
            documents.push_back(entry.path());
        }
    }
    std::sort(documents.begin(), documents.end());
    return documents;
}

std::string Cell(double ms, bool loads)
{
    char text[32];
    snprintf(text, sizeof(text), "%.3f", ms);
    return loads ? text : "refused";
}

std::string RatioCell(double ms, double assimpMs, bool loads, bool assimpLoads)
{
    if (!loads || !assimpLoads || assimpMs <= 0.0)
    {
        return "-";
    }
    char text[32];
    snprintf(text, sizeof(text), "%.2f", ms / assimpMs);
    return text;
}

int TimeDocuments(const std::filesystem::path& directory, int rounds)
{
    std::error_code error;
    if (!std::filesystem::is_directory(directory, error))
    {
        fprintf(stderr, "import_vs_assimp_bench: %s is not a directory\n", directory.c_str());
        return 2;
    }
    const std::vector<std::filesystem::path> documents = DocumentsUnder(directory);
    EnsureGlWindow();
    std::vector<DOCUMENT_TIMES> results;
    for (const std::filesystem::path& document : documents)
    {
        results.push_back(TimeDocument(document.string(), rounds));
    }
    printf("document reader: %s; %d rounds per document, medians in milliseconds; images decoded in the warm-up "
           "round\n\n",
           TARN_READER_LABEL, rounds);
    printf("| document | KB | triangles (extended) | default | extended | Assimp | default/Assimp | extended/Assimp "
           "| extended, first load |\n");
    printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    double logSum = 0.0;
    int ratios = 0;
    double worst = 0.0;
    std::string worstName;
    for (size_t i = 0; i < documents.size(); ++i)
    {
        const DOCUMENT_TIMES& times = results[i];
        const std::string name = documents[i].lexically_relative(directory).string();
        const bool extendedLoads = times.triangles >= 0;
        const double defaultMs = Median(times.defaultMs);
        const double extendedMs = Median(times.extendedMs);
        const double assimpMs = Median(times.assimpMs);
        printf("| %s | %.0f | %s | %s | %s | %s | %s | %s | %s |\n", name.c_str(),
               double(std::filesystem::file_size(documents[i])) / 1024.0,
               extendedLoads ? std::to_string(times.triangles).c_str() : "-",
               Cell(defaultMs, times.defaultLoads).c_str(), Cell(extendedMs, extendedLoads).c_str(),
               times.assimpAborts ? "aborts" : Cell(assimpMs, times.assimpLoads).c_str(),
               RatioCell(defaultMs, assimpMs, times.defaultLoads, times.assimpLoads).c_str(),
               RatioCell(extendedMs, assimpMs, extendedLoads, times.assimpLoads).c_str(),
               Cell(times.firstExtendedMs, extendedLoads).c_str());
        if (extendedLoads && times.assimpLoads && assimpMs > 0.0)
        {
            logSum += std::log(extendedMs / assimpMs);
            ++ratios;
            if (extendedMs / assimpMs > worst)
            {
                worst = extendedMs / assimpMs;
                worstName = name;
            }
        }
    }
    if (ratios > 0)
    {
        printf("\nextended/Assimp over the %d documents both load: geometric mean %.2f, highest %.2f (%s)\n", ratios,
               std::exp(logSum / ratios), worst, worstName.c_str());
    }
    printf("\nextended import, median milliseconds of each step:\n\n");
    printf("| document | read | parse | build | upload |\n|---|---:|---:|---:|---:|\n");
    for (size_t i = 0; i < documents.size(); ++i)
    {
        const DOCUMENT_TIMES& times = results[i];
        if (times.extendedParts.empty())
        {
            continue;
        }
        std::vector<double> read, parse, build, upload;
        for (const IMPORT_TIMING& part : times.extendedParts)
        {
            read.push_back(part.readMs);
            parse.push_back(part.parseMs);
            build.push_back(part.buildMs);
            upload.push_back(part.uploadMs);
        }
        printf("| %s | %.3f | %.3f | %.3f | %.3f |\n", documents[i].lexically_relative(directory).c_str(), Median(read),
               Median(parse), Median(build), Median(upload));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // --documents DIR [--rounds N]: the engine's two imports beside Assimp's on every document under DIR.
    if (argc >= 3 && std::string(argv[1]) == "--documents")
    {
        int rounds = 15;
        if (argc == 5 && std::string(argv[3]) == "--rounds")
        {
            rounds = std::max(1, atoi(argv[4]));
        }
        else if (argc != 3)
        {
            fprintf(stderr, "usage: import_vs_assimp_bench --documents DIR [--rounds N]\n");
            return 2;
        }
        return TimeDocuments(std::filesystem::absolute(argv[2]), rounds);
    }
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
