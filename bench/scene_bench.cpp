// Per-frame costs of the scene model on the CPU: sorting a frame's render items, skinning a mesh, rebuilding
// actor matrices and posing a skeleton. None of these allocate in steady state except ComposeTransform's
// one-slot temporary stack.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "animation/armature.h"
#include "math/matrix_stack.h"
#include "render/render_queue.h"
#include "scene/model.h"
#include "scene/scene_globals.h"

namespace
{
// Sorts the same unsorted list in each iteration: the items are generated once, and the timed loop
// copies them into a second vector before sorting. The copy is therefore part of the measured
// time.
void BM_SortNearToFar(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::vector<RENDER_ITEM> items(static_cast<size_t>(count));
    unsigned seed = 1;
    for (RENDER_ITEM& item : items)
    {
        // A fixed starting seed and wrapping unsigned arithmetic give the same positions in every
        // run. The first item gets seed 1103527590, so x = 590, y = 663 and z = 52; every
        // coordinate stays within 0 to 999.
        seed = seed * 1103515245u + 12345u;
        item.position = {float(seed % 1000), float((seed >> 10) % 1000), float((seed >> 20) % 1000), 1.0f};
    }
    std::vector<RENDER_ITEM> list;
    list.reserve(items.size());
    for (auto _ : state)
    {
        // Without this refill, every iteration after the first would sort a list already in order.
        // The capacity reserved above lets the assignment reuse its storage.
        list = items;
        SortItems(&list, kSortNearToFar);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SortNearToFar)->Arg(64)->Arg(1024);

// The joints' world matrices are written directly instead of through PoseJoint, so the loop times
// skinning alone.
void BM_SkinVertices(benchmark::State& state)
{
    const int count = int(state.range(0));
    MODEL3D model(nullptr);
    model.armature = new ARMATURE(4);
    ARMATURE_ROOT* root = new ARMATURE_ROOT;
    AppendToList(&model.armature->roots, root);
    for (int j = 0; j < 4; ++j)
    {
        ARMATURE_JOINT* joint = new ARMATURE_JOINT;
        joint->index = j;
        Translate(&joint->worldMatrix, float(j), 0.0f, 0.0f);
        AddRootJoint(root, joint);
        model.armature->array_total_joints[j] = joint;
    }
    model.mesh = new MESH;
    // Both buffers get the same vertex count and start zeroed, so the loop below only fills in the
    // fields that need other values.
    for (VERTEXBUFFER* buffer : {&model.mesh->vertices, &model.mesh->bindPoseVertices})
    {
        buffer->data = calloc(size_t(count), sizeof(VERTEX));
        buffer->capacityBytes = count * int32_t(sizeof(VERTEX));
        buffer->count = count;
    }
    VERTEX* source = model.mesh->bindPoseVertices.Vertices();
    for (int v = 0; v < count; ++v)
    {
        source[v].position[0] = float(v);
        source[v].position[3] = 1.0f;
        source[v].normal[1] = 1.0f;
        // Every vertex is bound to all four joints. Indices 0 to 3 match the slots filled in
        // array_total_joints, and the weights sum to 4 x 0.25 = 1.
        for (int k = 0; k < 4; ++k)
        {
            source[v].jointIndices[k] = float(k);
            source[v].jointWeights[k] = 0.25f;
        }
    }
    for (auto _ : state)
    {
        SkinVertices(&model);
        benchmark::DoNotOptimize(model.mesh->vertices.data);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SkinVertices)->Arg(1000)->Arg(20000);

void BM_ComposeTransform(benchmark::State& state)
{
    MATRIX4 out;
    float angle = 0.0f;
    for (auto _ : state)
    {
        // The angle changes on each pass, so the call cannot be reduced to one constant result.
        ComposeTransform(1.0f, 2.0f, 3.0f, angle, 20.0f, 30.0f, 1.0f, 1.0f, 1.0f, &out);
        angle += 0.5f;
        benchmark::DoNotOptimize(out.m);
    }
}
BENCHMARK(BM_ComposeTransform);

// Builds one unbranched chain, so with 40 joints the last lies 39 links below the first. The
// matrix stack global is set up before the loop and torn down after it.
void BM_PoseChain(benchmark::State& state)
{
    const int joints = int(state.range(0));
    g_ModelMatrixStack = new MATRIXSTACK(64);
    ARMATURE armature(joints);
    ARMATURE_ROOT* root = new ARMATURE_ROOT;
    AppendToList(&armature.roots, root);
    ARMATURE_JOINT* parent = nullptr;
    for (int j = 0; j < joints; ++j)
    {
        ARMATURE_JOINT* joint = new ARMATURE_JOINT;
        joint->index = j;
        Translate(&joint->bindMatrix, 0.0f, 1.0f, 0.0f);
        // Only joint 0 hangs from the root; each later one becomes the child of the joint made
        // just before it.
        if (parent)
        {
            AddChildJoint(parent, joint);
        }
        else
        {
            AddRootJoint(root, joint);
        }
        armature.array_total_joints[j] = joint;
        parent = joint;
    }
    for (auto _ : state)
    {
        PoseJoint(root->firstJoint, nullptr);
        benchmark::DoNotOptimize(armature.array_total_joints[joints - 1]->worldMatrix.m);
    }
    delete g_ModelMatrixStack;
    // Cleared so that the global does not keep pointing at the deleted stack.
    g_ModelMatrixStack = nullptr;
    state.SetItemsProcessed(state.iterations() * joints);
}
BENCHMARK(BM_PoseChain)->Arg(40);
} // namespace

BENCHMARK_MAIN();
