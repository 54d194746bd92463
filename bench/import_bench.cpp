// Start-up cost of the scene import: the demo's load of 32 x "data/teapot.DAE" and one "data/PruebaLuces.DAE"
// (DOM parse, node walk, geometry, materials with cached textures, lights, GL upload), and the teapot alone split
// into the DOM's parse and the whole load. Reports milliseconds per document and megabytes (10^6 bytes) of
// document text per second, on wall-clock time measured around the loads only (the GL driver may work on threads
// of its own; scene set-up and tear-down are not counted), and the teapot's number reading alone. Needs a
// display for the GL uploads (run under Xvfb like the tests).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "animation/animation.h"
#include "animation/armature.h"
#include "bench/support/bench_support.h"
#include "import/document.h"
#include "import/element.h"
#include "import/import_report.h"
#include "scene/model.h"
#include "scene/scene.h"
#include "tests/gl_test_support.h"

namespace
{

using CLOCK = std::chrono::steady_clock;

double FileMegabytes(const char* path)
{
    return static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}

// Times one iteration's loads and accumulates the per-document figures.
class LOAD_TIMER
{
public:
    LOAD_TIMER(benchmark::State& state, double documents, double megabytes)
        : state(state), documents(documents), megabytes(megabytes)
    {
    }
    void Start() { start = CLOCK::now(); }
    void Stop()
    {
        double seconds = std::chrono::duration<double>(CLOCK::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    ~LOAD_TIMER()
    {
        double iterations = static_cast<double>(state.iterations());
        if (iterations > 0 && total > 0)
        {
            state.counters["ms_per_document"] = total * 1000.0 / (iterations * documents);
            state.counters["MB_per_s"] = megabytes * iterations / total;
        }
    }

private:
    benchmark::State& state;
    double documents;
    double megabytes;
    double total = 0.0; // seconds
    CLOCK::time_point start;
};

// Everything the demo's start-up imports, into a fresh scene each time.
void BM_DemoStartupLoad(benchmark::State& state)
{
    EnsureGlWindow();
    LOAD_TIMER timer(state, 33.0, 32.0 * FileMegabytes(kModelFile) + FileMegabytes(kLightsFile));
    for (auto _ : state)
    {
        SCENE* scene = new SCENE;
        timer.Start();
        for (int i = 0; i < 32; ++i)
        {
            benchmark::DoNotOptimize(LoadModelFile(scene->AddModel(&scene->models)));
        }
        benchmark::DoNotOptimize(LoadLightsFile(scene));
        timer.Stop();
        delete scene;
    }
}
BENCHMARK(BM_DemoStartupLoad)->Unit(benchmark::kMillisecond)->UseManualTime();

// One teapot: the DOM's parse and the document checks only.
void BM_TeapotOpenDocument(benchmark::State& state)
{
    LOAD_TIMER timer(state, 1.0, FileMegabytes(kModelFile));
    for (auto _ : state)
    {
        timer.Start();
        benchmark::DoNotOptimize(OpenDocument(kModelFile));
        timer.Stop();
    }
}
BENCHMARK(BM_TeapotOpenDocument)->Unit(benchmark::kMillisecond)->UseManualTime();

// One teapot: the whole load, parse included.
void BM_TeapotLoadModelFile(benchmark::State& state)
{
    EnsureGlWindow();
    LOAD_TIMER timer(state, 1.0, FileMegabytes(kModelFile));
    for (auto _ : state)
    {
        SCENE* scene = new SCENE;
        MODEL3D* root = scene->AddModel(&scene->models);
        timer.Start();
        benchmark::DoNotOptimize(LoadModelFile(root));
        timer.Stop();
        delete scene;
    }
}
BENCHMARK(BM_TeapotLoadModelFile)->Unit(benchmark::kMillisecond)->UseManualTime();

// A skin of n joints, all children of one root joint, named by 200 skeleton elements: the import must stay linear
// in the document (joint numbers looked up in a map, each skeleton node built once, children appended in
// constant time). Compare the time per joint across the sizes.
std::string SkinOfJoints(int n)
{
    std::string names;
    std::string joints;
    for (int i = 0; i < n; ++i)
    {
        names += "J" + std::to_string(i) + " ";
        if (i > 0)
        {
            joints += "<node id=\"J" + std::to_string(i) + "\" sid=\"J" + std::to_string(i) +
                      "\" type=\"JOINT\"><translate>0 1 0</translate></node>";
        }
    }
    std::string skeletons;
    for (int s = 0; s < 200; ++s)
    {
        skeletons += "<skeleton>#J0</skeleton>";
    }
    return "<?xml version=\"1.0\"?><COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
           "version=\"1.4.1\"><asset><up_axis>Y_UP</up_axis></asset><library_effects/><library_materials/>"
           "<library_geometries><geometry id=\"tri\"><mesh><source id=\"tri-positions\"><float_array id=\"a\" "
           "count=\"9\">0 0 0 1 0 0 0 1 0</float_array></source><vertices id=\"v\"><input semantic=\"POSITION\" "
           "source=\"#tri-positions\"/></vertices><triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" "
           "offset=\"0\"/><p>0 1 2</p></triangles></mesh></geometry></library_geometries><library_controllers>"
           "<controller id=\"skin\"><skin source=\"#tri\"><source id=\"skin-joints\"><Name_array id=\"n\" count=\"" +
           std::to_string(n) + "\">" + names +
           "</Name_array><technique_common><accessor><param name=\"JOINT\" type=\"name\"/></accessor>"
           "</technique_common></source></skin></controller></library_controllers><library_visual_scenes>"
           "<visual_scene id=\"s\"><node id=\"J0\" sid=\"J0\" type=\"JOINT\">" +
           joints + "</node><node id=\"Body\"><instance_controller url=\"#skin\">" + skeletons +
           "</instance_controller></node></visual_scene></library_visual_scenes></COLLADA>";
}

// Writes a generated document to a scratch file named after name, then times its whole load into a fresh scene
// each iteration. When check is given and finds the loaded root wrong, the run ends with error.
void LoadGeneratedDocument(benchmark::State& state, const std::string& name, const std::string& document,
                           const std::function<bool(const MODEL3D*)>& check = nullptr, const char* error = "")
{
    EnsureGlWindow();
    const std::filesystem::path path = std::filesystem::temp_directory_path() / (name + ".dae");
    {
        std::ofstream out(path);
        out << document;
    }
    LOAD_TIMER timer(state, 1.0, FileMegabytes(path.c_str()));
    for (auto _ : state)
    {
        SCENE* scene = new SCENE;
        MODEL3D* root = scene->AddModel(&scene->models);
        timer.Start();
        benchmark::DoNotOptimize(LoadModelFileFrom(root, path.string()));
        timer.Stop();
        const bool wrong = check && !check(root);
        delete scene;
        if (wrong)
        {
            state.SkipWithError(error);
            break;
        }
    }
    std::filesystem::remove(path);
}

void BM_SkinOfManyJoints(benchmark::State& state)
{
    const int joints = int(state.range(0));
    LoadGeneratedDocument(state, "tarn-skin-" + std::to_string(joints), SkinOfJoints(joints));
}
BENCHMARK(BM_SkinOfManyJoints)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseManualTime();

// The skin of SkinOfJoints(n) with an animation of one translation channel per joint, two keys each, its
// sources listed first as exporters write them: each channel's joint and sampler sources must be found without
// a search through every joint or source, so the time per joint stays flat across the sizes.
std::string AnimatedSkinOfJoints(int n)
{
    std::string sources;
    std::string samplers;
    std::string channels;
    for (int i = 0; i < n; ++i)
    {
        const std::string c = "c" + std::to_string(i);
        sources += "<source id=\"" + c + "-input\"><float_array id=\"" + c +
                   "-input-array\" count=\"2\">0 1</float_array></source><source id=\"" + c +
                   "-output\"><float_array id=\"" + c +
                   "-output-array\" count=\"6\">0 0 0 0 1 0</float_array></source>";
        samplers += "<sampler id=\"" + c + "-sampler\"><input semantic=\"INPUT\" source=\"#" + c +
                    "-input\"/><input semantic=\"OUTPUT\" source=\"#" + c + "-output\"/></sampler>";
        channels += "<channel source=\"#" + c + "-sampler\" target=\"J" + std::to_string(i) + "/translation\"/>";
    }
    std::string document = SkinOfJoints(n);
    const std::string animation = "<library_animations><animation id=\"a\">" + sources + samplers + channels +
                                  "</animation></library_animations>";
    document.insert(document.find("<library_visual_scenes>"), animation);
    return document;
}

void BM_AnimatedSkinOfManyJoints(benchmark::State& state)
{
    const int joints = int(state.range(0));
    // Every joint's channel baked: the skinned model holds two frames of all the joints.
    const auto baked = [joints](const MODEL3D* root)
    {
        const MODEL3D* body = root->firstChild;
        const ANIMATION* animation = body ? body->animation : nullptr;
        return animation && animation->frameCount == 2 && animation->matricesPerFrame == joints &&
               body->armature->GetJoint(joints - 1)->animated;
    };
    LoadGeneratedDocument(state, "tarn-animated-skin-" + std::to_string(joints), AnimatedSkinOfJoints(joints), baked,
                          "the animation was not baked for every joint");
}
BENCHMARK(BM_AnimatedSkinOfManyJoints)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// The number reader alone: every number of the teapot's float arrays, read through NUMBER_STREAM. Argument 0: as
// written, with decimal points; 1: each point turned into a decimal comma, as exporters under a comma locale write
// them, read by the extended import. Both are read one number per call; argument 2 reads each array whole, as the
// mesh import does (tokens counted, then one ReadFloats). Compare the numbers per second.
void BM_ReadTeapotNumbers(benchmark::State& state)
{
    std::ifstream file(kModelFile, std::ios::binary);
    const std::string document((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> arrays;
    for (size_t at = document.find("<float_array"); at != std::string::npos; at = document.find("<float_array", at))
    {
        const size_t open = document.find('>', at) + 1;
        const size_t close = document.find("</float_array>", open);
        arrays.push_back(document.substr(open, close - open));
        if (state.range(0) == 1)
        {
            std::replace(arrays.back().begin(), arrays.back().end(), '.', ',');
        }
        at = close;
    }
    g_ImportOptions.extended = state.range(0) == 1;
    const bool wholeArrays = state.range(0) == 2;
    std::vector<float> values;
    size_t numbers = 0;
    for (auto _ : state)
    {
        for (const std::string& text : arrays)
        {
            NUMBER_STREAM stream(text);
            if (wholeArrays)
            {
                values.resize(stream.CountTokens());
                numbers += stream.ReadFloats(values.data(), values.size());
                benchmark::DoNotOptimize(values.data());
                continue;
            }
            float value = 0.0f;
            while (stream.ReadFloat(value))
            {
                benchmark::DoNotOptimize(value);
                ++numbers;
            }
        }
    }
    g_ImportOptions.extended = false;
    state.SetItemsProcessed(static_cast<int64_t>(numbers));
}
BENCHMARK(BM_ReadTeapotNumbers)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The index reader alone: every number of the teapot's index lists, read at once as the mesh import reads them
// (tokens counted, then one ReadInts). Compare the numbers per second.
void BM_ReadTeapotIndices(benchmark::State& state)
{
    std::ifstream file(kModelFile, std::ios::binary);
    const std::string document((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> lists;
    for (size_t at = document.find("<p>"); at != std::string::npos; at = document.find("<p>", at))
    {
        const size_t close = document.find("</p>", at);
        lists.push_back(document.substr(at + 3, close - at - 3));
        at = close;
    }
    std::vector<int> values;
    size_t numbers = 0;
    for (auto _ : state)
    {
        for (const std::string& text : lists)
        {
            NUMBER_STREAM stream(text);
            values.resize(stream.CountTokens());
            numbers += stream.ReadInts(values.data(), values.size());
            benchmark::DoNotOptimize(values.data());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(numbers));
}
BENCHMARK(BM_ReadTeapotIndices)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The scene files are named relative to the repository root, as the demo names them.
    if (!EnterSourceRoot())
    {
        return 1;
    }
    printf("document reader: %s\n", TARN_READER_LABEL);
    RunBenchmarks(&argc, argv);
    return 0;
}
