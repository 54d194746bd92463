// Skeleton ownership, posing from the selected frame and CPU skinning of the bind-pose vertices.
#include "animation/armature.h"

#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "animation/animation.h"
#include "math/matrix_stack.h"
#include "render/vertex.h"
#include "scene/model.h"
#include "scene/scene_globals.h"

ARMATURE_JOINT::ARMATURE_JOINT()
{
    SetIdentity(&worldMatrix);
    SetIdentity(&bindMatrix);
    SetIdentity(&inverseBindMatrix);
    UpdateInverseBindNormal(this);
}

ARMATURE::ARMATURE(int jointCount) : jointCount(jointCount < 0 ? 0 : jointCount)
{
    SetIdentity(&bindShapeMatrix);
    array_total_joints = new ARMATURE_JOINT*[size_t(this->jointCount)]();
}

ARMATURE::~ARMATURE()
{
    // Iterative, so a skeleton of any depth is freed without deep recursion.
    std::vector<ARMATURE_JOINT*> pending;
    for (ARMATURE_ROOT* root = roots.first; root; root = root->next)
    {
        for (ARMATURE_JOINT* joint = root->firstJoint; joint; joint = joint->nextSibling)
        {
            pending.push_back(joint);
        }
    }
    while (!pending.empty())
    {
        ARMATURE_JOINT* joint = pending.back();
        pending.pop_back();
        for (ARMATURE_JOINT* child = joint->firstChild; child; child = child->nextSibling)
        {
            pending.push_back(child);
        }
        delete joint;
    }
    ARMATURE_ROOT* root = roots.first;
    while (root)
    {
        ARMATURE_ROOT* following = root->next;
        delete root;
        root = following;
    }
    delete[] array_total_joints;
}

namespace
{
// Appends joint to the list from *first to *last, linked through nextSibling.
void AppendSibling(ARMATURE_JOINT** first, ARMATURE_JOINT** last, ARMATURE_JOINT* joint)
{
    if (*last)
    {
        (*last)->nextSibling = joint;
    }
    else
    {
        *first = joint;
    }
    *last = joint;
}

void UpperLeft3(float out[9], const MATRIX4& m)
{
    out[0] = m.m[0];
    out[1] = m.m[1];
    out[2] = m.m[2];
    out[3] = m.m[4];
    out[4] = m.m[5];
    out[5] = m.m[6];
    out[6] = m.m[8];
    out[7] = m.m[9];
    out[8] = m.m[10];
}

// Four floats of arithmetic for the skinning loop: SSE2 on x86-64 (every such processor has it), plain arrays
// elsewhere. Both give the same results: each lane is one float multiply or add.
#if defined(__SSE2__) && !defined(TARN_PORTABLE_SKINNING)
struct F4
{
    __m128 v;
};
inline F4 Zero()
{
    return {_mm_setzero_ps()};
}
inline F4 Splat(float x)
{
    return {_mm_set1_ps(x)};
}
inline F4 LoadAligned(const float* p)
{
    return {_mm_load_ps(p)};
}
inline F4 operator+(F4 a, F4 b)
{
    return {_mm_add_ps(a.v, b.v)};
}
inline F4 operator*(F4 a, F4 b)
{
    return {_mm_mul_ps(a.v, b.v)};
}
// Element i of four unaligned floats, in every lane.
template <int i> inline F4 Lane(const float* p)
{
    const __m128 all = _mm_loadu_ps(p);
    return {_mm_shuffle_ps(all, all, _MM_SHUFFLE(i, i, i, i))};
}
inline void Store4(float* p, F4 a)
{
    _mm_storeu_ps(p, a.v);
}
#else
struct F4
{
    float v[4];
};
inline F4 Zero()
{
    return {{0.0f, 0.0f, 0.0f, 0.0f}};
}
inline F4 Splat(float x)
{
    return {{x, x, x, x}};
}
inline F4 LoadAligned(const float* p)
{
    return {{p[0], p[1], p[2], p[3]}};
}
inline F4 operator+(F4 a, F4 b)
{
    return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}};
}
inline F4 operator*(F4 a, F4 b)
{
    return {{a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]}};
}
template <int i> inline F4 Lane(const float* p)
{
    return Splat(p[i]);
}
inline void Store4(float* p, F4 a)
{
    p[0] = a.v[0];
    p[1] = a.v[1];
    p[2] = a.v[2];
    p[3] = a.v[3];
}
#endif

// Row r, column c of a column-major matrix, widened.
double At(const MATRIX4& m, int r, int c)
{
    return double(m.m[c * 4 + r]);
}

// out := joint world * inverse bind * bind shape (or the bind shape alone without a joint), and its upper 3 x 3
// for normals. The product is formed in double and rounded once, so the combined matrix is as close to the
// exact one as a float matrix can be.
void FormSkinMatrix(SKIN_MATRIX* out, const ARMATURE_JOINT* joint, const MATRIX4& bindShape)
{
    double product[4][4];
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            product[r][c] = At(bindShape, r, c);
        }
    }
    if (joint)
    {
        double local[4][4];
        for (int r = 0; r < 4; ++r)
        {
            for (int c = 0; c < 4; ++c)
            {
                double sum = 0.0;
                for (int k = 0; k < 4; ++k)
                {
                    sum += At(joint->inverseBindMatrix, r, k) * product[k][c];
                }
                local[r][c] = sum;
            }
        }
        for (int r = 0; r < 4; ++r)
        {
            for (int c = 0; c < 4; ++c)
            {
                double sum = 0.0;
                for (int k = 0; k < 4; ++k)
                {
                    sum += At(joint->worldMatrix, r, k) * local[k][c];
                }
                product[r][c] = sum;
            }
        }
    }
    for (int c = 0; c < 4; ++c)
    {
        for (int r = 0; r < 4; ++r)
        {
            out->position[c * 4 + r] = float(product[r][c]);
        }
    }
    // The normal part is the product of the three upper-left blocks: with a bottom row other than (0, 0, 0, 1)
    // it differs from the upper-left block of the 4 x 4 product, so it is formed on its own.
    double normal[3][3];
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
        {
            normal[r][c] = At(bindShape, r, c);
        }
    }
    if (joint)
    {
        double local[3][3];
        for (int r = 0; r < 3; ++r)
        {
            for (int c = 0; c < 3; ++c)
            {
                local[r][c] = double(joint->inverseBindNormal[r]) * normal[0][c] +
                              double(joint->inverseBindNormal[3 + r]) * normal[1][c] +
                              double(joint->inverseBindNormal[6 + r]) * normal[2][c];
            }
        }
        for (int r = 0; r < 3; ++r)
        {
            for (int c = 0; c < 3; ++c)
            {
                normal[r][c] = At(joint->worldMatrix, r, 0) * local[0][c] + At(joint->worldMatrix, r, 1) * local[1][c] +
                               At(joint->worldMatrix, r, 2) * local[2][c];
            }
        }
    }
    for (int c = 0; c < 3; ++c)
    {
        for (int r = 0; r < 3; ++r)
        {
            out->normal[c * 4 + r] = float(normal[r][c]);
        }
        out->normal[c * 4 + 3] = 0.0f;
    }
    out->usable = true;
}

// Entry 0: the bind shape alone, for joint -1 and for vertices without a usable influence; entry j + 1: joint j,
// unusable when the table has no joint there.
void FormSkinMatrices(ARMATURE* armature)
{
    armature->skinMatrices.resize(size_t(armature->jointCount) + 1);
    SKIN_MATRIX* out = armature->skinMatrices.data();
    FormSkinMatrix(&out[0], nullptr, armature->bindShapeMatrix);
    for (int j = 0; j < armature->jointCount; ++j)
    {
        const ARMATURE_JOINT* joint = armature->array_total_joints[j];
        if (joint)
        {
            FormSkinMatrix(&out[j + 1], joint, armature->bindShapeMatrix);
        }
        else
        {
            out[j + 1].usable = false;
        }
    }
}

// Adds w times the joint's matrices to the blended columns of a vertex.
inline void BlendMatrix(const SKIN_MATRIX& m, F4 w, F4* p0, F4* p1, F4* p2, F4* p3, F4* n0, F4* n1, F4* n2)
{
    *p0 = *p0 + w * LoadAligned(m.position);
    *p1 = *p1 + w * LoadAligned(m.position + 4);
    *p2 = *p2 + w * LoadAligned(m.position + 8);
    *p3 = *p3 + w * LoadAligned(m.position + 12);
    *n0 = *n0 + w * LoadAligned(m.normal);
    *n1 = *n1 + w * LoadAligned(m.normal + 4);
    *n2 = *n2 + w * LoadAligned(m.normal + 8);
}
} // namespace

void AddChildJoint(ARMATURE_JOINT* parent, ARMATURE_JOINT* joint)
{
    joint->parent = parent;
    AppendSibling(&parent->firstChild, &parent->lastChild, joint);
    ++parent->childCount;
}

void AddRootJoint(ARMATURE_ROOT* root, ARMATURE_JOINT* joint)
{
    AppendSibling(&root->firstJoint, &root->lastJoint, joint);
    ++root->chainLength;
}

void UpdateInverseBindNormal(ARMATURE_JOINT* joint)
{
    UpperLeft3(joint->inverseBindNormal, joint->inverseBindMatrix);
}

void PoseJoint(ARMATURE_JOINT* joint, const ANIMATION_FRAME* frame)
{
    if (!g_ModelMatrixStack->HasRoom())
    {
        return;
    }
    g_ModelMatrixStack->Push();
    if (frame && joint->animated && joint->index >= 0 && joint->index < frame->matrixCount)
    {
        g_ModelMatrixStack->MultiplyTop(frame->matrices[joint->index]);
    }
    else
    {
        g_ModelMatrixStack->MultiplyTop(joint->bindMatrix);
    }
    joint->worldMatrix = *g_ModelMatrixStack->top;
    for (ARMATURE_JOINT* child = joint->firstChild; child; child = child->nextSibling)
    {
        PoseJoint(child, frame);
    }
    g_ModelMatrixStack->Pop();
}

void PoseArmature(MODEL3D* model)
{
    ARMATURE* armature = model->armature;
    ANIMATION_FRAME* frame = SelectFrame(model->animation);
    bool changed = false;
    // Posing works in model space on a slot of its own; without one it waits for a tick that has room.
    if (frame != model->posedFrame && g_ModelMatrixStack->HasRoom())
    {
        model->posedFrame = frame;
        g_ModelMatrixStack->Push();
        SetIdentity(g_ModelMatrixStack->top);
        for (ARMATURE_ROOT* root = armature->roots.first; root; root = root->next)
        {
            for (ARMATURE_JOINT* joint = root->firstJoint; joint; joint = joint->nextSibling)
            {
                PoseJoint(joint, frame);
            }
        }
        g_ModelMatrixStack->Pop();
        changed = true;
    }
    if (model->cpuSkinning && changed && model->mesh)
    {
        SkinVertices(model);
        model->mesh->vertices.Upload(model->mesh->vertices.count);
    }
}

void SkinVertices(MODEL3D* model)
{
    MESH* mesh = model->mesh;
    ARMATURE* armature = model->armature;
    if (!mesh || !armature)
    {
        return;
    }
    VERTEX* destination = mesh->vertices.Vertices();
    const VERTEX* source = mesh->bindPoseVertices.Vertices();
    // Only vertices present in both arrays can be skinned.
    const int vertexCount =
        mesh->vertices.count < mesh->bindPoseVertices.count ? mesh->vertices.count : mesh->bindPoseVertices.count;
    const int jointCount = armature->jointCount;
    FormSkinMatrices(armature);
    const SKIN_MATRIX* table = armature->skinMatrices.data();

    for (int v = 0; v < vertexCount; ++v)
    {
        const VERTEX& s = source[v];
        F4 p0 = Zero(), p1 = Zero(), p2 = Zero(), p3 = Zero();
        F4 n0 = Zero(), n1 = Zero(), n2 = Zero();
        bool influenced = false;
        for (int k = 0; k < 4; ++k)
        {
            const float w = s.jointWeights[k];
            const float stored = s.jointIndices[k];
            // Truncation toward zero names joint -1 (the bind shape alone) up to jointCount - 1; anything else,
            // and a number whose table entry has no joint, names nothing and the influence is skipped.
            if (!(w > 0.0f) || !(stored > -2.0f && stored < 2147483520.0f))
            {
                continue;
            }
            const int slot = int(stored) + 1;
            if (slot > jointCount || !table[slot].usable)
            {
                continue;
            }
            influenced = true;
            BlendMatrix(table[slot], Splat(w), &p0, &p1, &p2, &p3, &n0, &n1, &n2);
        }
        if (!influenced)
        {
            BlendMatrix(table[0], Splat(1.0f), &p0, &p1, &p2, &p3, &n0, &n1, &n2);
        }

        VERTEX& d = destination[v];
        const F4 position =
            p0 * Lane<0>(s.position) + p1 * Lane<1>(s.position) + p2 * Lane<2>(s.position) + p3 * Lane<3>(s.position);
        Store4(d.position, position);
        float b[4];
        Store4(b, n0 * Splat(s.normal[0]) + n1 * Splat(s.normal[1]) + n2 * Splat(s.normal[2]));
        const float length = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
        if (length > 0.0f)
        {
            d.normal[0] = b[0] / length;
            d.normal[1] = b[1] / length;
            d.normal[2] = b[2] / length;
        }
        else
        {
            // Cancelling influences: the bind-pose normal rather than a division by zero.
            d.normal[0] = s.normal[0];
            d.normal[1] = s.normal[1];
            d.normal[2] = s.normal[2];
        }
    }
}
