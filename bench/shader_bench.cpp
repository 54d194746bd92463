// CPU costs of the shader side: the uniform-name cache answering the skinning's fixed sequence of names (each
// found at the first comparison after the last hit, so the cost does not grow with the sequence), a cache
// that must compare from the start every time for contrast, and the assembly of the engine's vertex stage
// (header plus include expansion). No GL call is made: every name is cached before timing starts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "render/file_cache.h"
#include "render/shader_program.h"
#include "render/shader_source.h"

namespace
{
// The names the shader path of skinning sends every draw: the bind shape, then both matrices of 40 joints.
std::vector<std::string> SkinningNames()
{
    std::vector<std::string> names = {"bind_shape_matrix"};
    char name[100];
    for (int joint = 0; joint < NUMERO_MAXIMO_JOINTS_POR_ARMATURE; ++joint)
    {
        snprintf(name, sizeof(name), "transformation_matrix[%d]", joint);
        names.push_back(name);
        snprintf(name, sizeof(name), "inverse_bind_matrix[%d]", joint);
        names.push_back(name);
    }
    return names;
}

// A program record whose cache already holds every name, in sequence order.
SHADER_PROGRAM* CachedProgram(const std::vector<std::string>& names)
{
    SHADER_PROGRAM* program = new SHADER_PROGRAM;
    for (const std::string& name : names)
    {
        UNIFORM_CACHE_ENTRY& entry = program->uniformCache[program->uniformCacheCount];
        entry.location = program->uniformCacheCount++;
        entry.nameCapacity = int32_t(name.size() + 1);
        entry.name = static_cast<char*>(malloc(name.size() + 1)); // the cache reallocates names with realloc
        memcpy(entry.name, name.c_str(), name.size() + 1);
    }
    return program;
}

void BM_UniformCacheFixedSequence(benchmark::State& state)
{
    const std::vector<std::string> names = SkinningNames();
    SHADER_PROGRAM* program = CachedProgram(names);
    for (auto _ : state)
    {
        program->uniformCacheLastHit = -1; // as at every activation
        for (const std::string& name : names)
        {
            benchmark::DoNotOptimize(GetUniformLocation(program, name.c_str()));
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(names.size()));
}
BENCHMARK(BM_UniformCacheFixedSequence);

// The same names asked in reverse: each search starts after the last hit and walks almost the whole cache.
void BM_UniformCacheReversedSequence(benchmark::State& state)
{
    const std::vector<std::string> names = SkinningNames();
    SHADER_PROGRAM* program = CachedProgram(names);
    for (auto _ : state)
    {
        for (auto name = names.rbegin(); name != names.rend(); ++name)
        {
            benchmark::DoNotOptimize(GetUniformLocation(program, name->c_str()));
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(names.size()));
}
BENCHMARK(BM_UniformCacheReversedSequence);

void BM_AssembleEngineVertexStage(benchmark::State& state)
{
    const std::string path = std::string(TARN_SOURCE_DIR) + "/shaders/static_meshes_vs.glsl";
    extraBytes = 1;
    SHADER_OBJECT shader;
    shader.file = LoadFileCached(path.c_str());
    if (!shader.file)
    {
        state.SkipWithError("shaders/static_meshes_vs.glsl not found");
        return;
    }
    const std::string text(reinterpret_cast<const char*>(shader.file->bytes), size_t(shader.file->size));
    std::string source;
    for (auto _ : state)
    {
        source.clear();
        AppendEngineHeader(source);
        source += text;
        ExpandIncludes(&shader, source);
        benchmark::DoNotOptimize(source.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(source.size()));
}
BENCHMARK(BM_AssembleEngineVertexStage);
} // namespace

BENCHMARK_MAIN();
