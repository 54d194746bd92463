// The per-vertex loops of CPU skinning, one per instruction set: a portable one, SSE2 (every x86-64 processor)
// and AVX2 with FMA. All three blend the same matrices with the same influence rules; they differ only in how
// the float arithmetic is grouped (the FMA path rounds once per multiply-add), which stays within a few ulps.
// SkinVertices runs the widest path this processor has unless another was selected.
#pragma once

struct SKIN_MATRIX;
struct VERTEX;

enum SKINNING_PATH
{
    kSkinningPortable,
    kSkinningSse2,
    kSkinningAvx2,
};

// Blends count vertices of source into the position and normal of destination. table has jointCount + 1
// entries: entry 0 the bind shape alone (joint -1), entry j + 1 joint j.
using SKINNING_KERNEL = void (*)(const SKIN_MATRIX* table, int jointCount, const VERTEX* source, VERTEX* destination,
                                 int count);

// True when this build and this processor can run the path.
bool SkinningPathAvailable(SKINNING_PATH path);
// Makes SkinVertices take the path from now on; false, with nothing changed, when it is not available.
bool SelectSkinningPath(SKINNING_PATH path);
// The path SkinVertices takes: at first the widest available one.
SKINNING_PATH SelectedSkinningPath();
// The kernel of the selected path.
SKINNING_KERNEL SelectedSkinningKernel();
// "portable", "SSE2" or "AVX2+FMA", for benchmarks and test names.
const char* SkinningPathName(SKINNING_PATH path);
