// CPU skinning throughput: SkinVertices over a mesh of about 60,000 vertices, each blended from four joints of
// a 40-joint chain, reported as vertices per second, once per skinning path this processor runs (portable, SSE2,
// AVX2+FMA) so that the paths are compared in one run. The arrays live on the CPU only (no GL buffer), which is
// all SkinVertices touches; the upload that follows it in PoseArmature is not measured here.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "animation/armature.h"
#include "animation/skinning_kernels.h"
#include "math/matrix_stack.h"
#include "render/vertex.h"
#include "scene/model.h"
#include "scene/scene_globals.h"

namespace
{
constexpr int kJoints = 40;

void FillCpuOnly(VERTEXBUFFER* buffer, int count)
{
    buffer->data = calloc(size_t(count), sizeof(VERTEX));
    buffer->capacityBytes = count * int32_t(sizeof(VERTEX));
    buffer->count = count;
}

// A tube-like cloud of vertices along x, each bound to four neighbouring joints with weights 0.4, 0.3, 0.2, 0.1.
MODEL3D* BuildSkinnedModel(int vertexCount)
{
    MODEL3D* model = new MODEL3D(nullptr);
    model->mesh = new MESH;
    model->mesh->skinned = true;
    FillCpuOnly(&model->mesh->vertices, vertexCount);
    FillCpuOnly(&model->mesh->bindPoseVertices, vertexCount);
    VERTEX* source = model->mesh->bindPoseVertices.Vertices();
    const float weights[4] = {0.4f, 0.3f, 0.2f, 0.1f};
    for (int v = 0; v < vertexCount; ++v)
    {
        VERTEX& s = source[v];
        const float angle = float(v % 64) * 0.09817477f;
        s.position[0] = float(v) * float(kJoints) / float(vertexCount);
        s.position[1] = std::cos(angle);
        s.position[2] = std::sin(angle);
        s.position[3] = 1.0f;
        s.normal[0] = 0.0f;
        s.normal[1] = std::cos(angle);
        s.normal[2] = std::sin(angle);
        const int first = int(s.position[0]);
        for (int k = 0; k < 4; ++k)
        {
            s.jointIndices[k] = float((first + k) % kJoints);
            s.jointWeights[k] = weights[k];
        }
    }
    std::memcpy(model->mesh->vertices.data, source, size_t(vertexCount) * sizeof(VERTEX));

    // A chain of joints one unit apart, each bent a little, posed once.
    ARMATURE* armature = new ARMATURE(kJoints);
    armature->bindShapeMatrix.m[13] = 0.5f;
    ARMATURE_ROOT* root = new ARMATURE_ROOT;
    AppendToList(&armature->roots, root);
    ARMATURE_JOINT* parent = nullptr;
    for (int j = 0; j < kJoints; ++j)
    {
        ARMATURE_JOINT* joint = new ARMATURE_JOINT;
        joint->index = j;
        Translate(&joint->bindMatrix, j == 0 ? 0.0f : 1.0f, 0.0f, 0.0f);
        Rotate(&joint->bindMatrix, 3.0f, 0.0f, 0.0f, 1.0f);
        Translate(&joint->inverseBindMatrix, -float(j), 0.0f, 0.0f);
        UpdateInverseBindNormal(joint);
        armature->array_total_joints[j] = joint;
        if (parent)
        {
            AddChildJoint(parent, joint);
        }
        else
        {
            AddRootJoint(root, joint);
        }
        parent = joint;
    }
    model->armature = armature;
    model->cpuSkinning = false; // posing only: the GL upload is not part of the measurement
    PoseArmature(model);
    return model;
}

void BM_SkinVertices(benchmark::State& state)
{
    const SKINNING_PATH path = SKINNING_PATH(state.range(1));
    if (!SelectSkinningPath(path))
    {
        state.SkipWithError("this processor does not run the path");
        return;
    }
    state.SetLabel(SkinningPathName(path));
    g_ModelMatrixStack = new MATRIXSTACK(64);
    const int vertexCount = int(state.range(0));
    MODEL3D* model = BuildSkinnedModel(vertexCount);
    for (auto _ : state)
    {
        SkinVertices(model);
        benchmark::DoNotOptimize(model->mesh->vertices.data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * vertexCount);
    state.counters["vertices/s"] =
        benchmark::Counter(double(vertexCount), benchmark::Counter::kIsIterationInvariantRate);
    delete model;
    delete g_ModelMatrixStack;
    g_ModelMatrixStack = nullptr;
}
BENCHMARK(BM_SkinVertices)
    ->ArgNames({"vertices", "path"})
    ->Args({60000, kSkinningPortable})
    ->Args({60000, kSkinningSse2})
    ->Args({60000, kSkinningAvx2})
    ->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
