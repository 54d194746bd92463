// Skeleton ownership, posing from the selected frame and CPU skinning of the bind-pose vertices.
#include "animation/armature.h"

#include <cmath>
#include <vector>

#include "animation/animation.h"
#include "animation/skinning_kernels.h"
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
    SelectedSkinningKernel()(armature->skinMatrices.data(), jointCount, source, destination, vertexCount);
}
