// What the hostile documents of tests/hostile_documents.h cost at their worst, in each import mode: the whole
// load (parse, walk, geometry, upload) into a fresh scene, in milliseconds, with what it built as counters
// (models, distinct meshes' vertices and triangles, report entries) and the document's size. Each kind once made
// the import's work grow far faster than its document (the square or cube of its size, or without bound through
// references); the figures show where it stands now. Needs a display for the GL uploads (run under Xvfb).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "bench/support/bench_support.h"
#include "import/document.h"
#include "import/import_report.h"
#include "scene/model.h"
#include "scene/scene.h"
#include "tests/gl_test_support.h"
#include "tests/hostile_documents.h"

namespace
{

struct BUILT
{
    double models = 0;
    double vertices = 0;
    double triangles = 0;
    std::set<const MESH*> meshes;
};

void Count(const MODEL3D* model, BUILT* built)
{
    for (const MODEL3D* child = model->firstChild; child; child = NextInList(child))
    {
        built->models += 1;
        if (child->mesh && built->meshes.insert(child->mesh).second)
        {
            built->vertices += child->mesh->vertices.count;
            for (const SUBMESH* part = child->mesh->parts.first; part; part = part->next)
            {
                built->triangles += part->indices.count / 3;
            }
        }
        Count(child, built);
    }
}

void LoadHostile(benchmark::State& state, const std::string& name, const std::function<std::string()>& make)
{
    EnsureGlWindow();
    g_ImportOptions.extended = state.range(0) != 0;
    const std::filesystem::path path = std::filesystem::temp_directory_path() / ("tarn-hostile-" + name + ".dae");
    {
        std::ofstream out(path, std::ios::binary);
        out << make();
    }
    BUILT built;
    for (auto _ : state)
    {
        SCENE* scene = new SCENE;
        MODEL3D* root = scene->AddModel(&scene->models);
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(LoadModelFileFrom(root, path.string()));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        built = BUILT();
        Count(root, &built);
        delete scene;
    }
    state.counters["models"] = built.models;
    state.counters["vertices"] = built.vertices;
    state.counters["triangles"] = built.triangles;
    state.counters["reported"] = static_cast<double>(g_ImportReport.skipped.size());
    state.counters["document_KB"] = static_cast<double>(std::filesystem::file_size(path)) / 1024.0;
    state.SetLabel(state.range(0) ? "extended" : "default");
    g_ImportOptions.extended = false;
    std::filesystem::remove(path);
}

void BM_OffsetOverflow(benchmark::State& state)
{
    LoadHostile(state, "offsets", [] { return hostile::OffsetOverflow(); });
}
void BM_InstanceNodeAmplification(benchmark::State& state)
{
    LoadHostile(state, "instances", [] { return hostile::InstanceNodeAmplification(4096, 1000); });
}
void BM_EarClippingWorstCase(benchmark::State& state)
{
    LoadHostile(state, "rings", [] { return hostile::EarClippingWorstCase(600, 512); });
}
void BM_ManyEmptyGeometries(benchmark::State& state)
{
    LoadHostile(state, "empty", [] { return hostile::ManyEmptyGeometries(50000); });
}
void BM_DeepChainWithSiblings(benchmark::State& state)
{
    LoadHostile(state, "chain", [] { return hostile::DeepChainWithSiblings(1000, 500); });
}
void BM_ManyBindings(benchmark::State& state)
{
    LoadHostile(state, "bindings", [] { return hostile::ManyBindings(65536, 40); });
}
// One triangle instanced by 40,000 nodes, each binding it to a material of its own: every instance compares its
// binding with those of the meshes already made for the geometry.
void BM_ManyBindingsOfATriangle(benchmark::State& state)
{
    LoadHostile(state, "bindings of a triangle", [] { return hostile::ManyBindings(3, 40000); });
}
void BM_ManyMaterials(benchmark::State& state)
{
    LoadHostile(state, "materials", [] { return hostile::ManyMaterials(20000); });
}
void BM_ReferenceChain(benchmark::State& state)
{
    LoadHostile(state, "references", [] { return hostile::ReferenceChain(100000); });
}
void BM_ManySiblings(benchmark::State& state)
{
    LoadHostile(state, "siblings", [] { return hostile::ManySiblings(200000); });
}

// Argument: 0 the default import, 1 the extended one. One iteration each: a single load of the worst case is
// the figure asked for, and some take seconds.
#define HOSTILE_BENCHMARK(name)                                                                                        \
    BENCHMARK(name)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime()
HOSTILE_BENCHMARK(BM_OffsetOverflow);
HOSTILE_BENCHMARK(BM_InstanceNodeAmplification);
HOSTILE_BENCHMARK(BM_EarClippingWorstCase);
HOSTILE_BENCHMARK(BM_ManyEmptyGeometries);
HOSTILE_BENCHMARK(BM_DeepChainWithSiblings);
HOSTILE_BENCHMARK(BM_ManyBindings);
HOSTILE_BENCHMARK(BM_ManyBindingsOfATriangle);
HOSTILE_BENCHMARK(BM_ManyMaterials);
HOSTILE_BENCHMARK(BM_ReferenceChain);
HOSTILE_BENCHMARK(BM_ManySiblings);

} // namespace

int main(int argc, char** argv)
{
    if (!EnterSourceRoot())
    {
        return 1;
    }
    RunBenchmarks(&argc, argv);
    return 0;
}
