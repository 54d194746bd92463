// Skeleton ownership, posing from the selected frame and CPU skinning of the bind-pose vertices.
#include "animation/armature.h"

#include <cmath>
#include <vector>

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
void AppendSibling(ARMATURE_JOINT** first, ARMATURE_JOINT* joint)
{
    ARMATURE_JOINT** link = first;
    while (*link)
    {
        link = &(*link)->nextSibling;
    }
    *link = joint;
}

// out := upper-left 3 x 3 of m (column-major) * v.
void Transform3(float out[3], const float m[9], const float v[3])
{
    out[0] = m[0] * v[0] + m[3] * v[1] + m[6] * v[2];
    out[1] = m[1] * v[0] + m[4] * v[1] + m[7] * v[2];
    out[2] = m[2] * v[0] + m[5] * v[1] + m[8] * v[2];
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

// The joint number stored as a float in a vertex, truncated; false when it cannot name a joint at all.
bool JointNumber(float stored, int* number)
{
    if (!(stored > -2.0f && stored < 2147483520.0f))
    {
        return false;
    }
    *number = int(stored);
    return true;
}
} // namespace

void AddChildJoint(ARMATURE_JOINT* parent, ARMATURE_JOINT* joint)
{
    joint->parent = parent;
    AppendSibling(&parent->firstChild, joint);
    ++parent->childCount;
}

void AddRootJoint(ARMATURE_ROOT* root, ARMATURE_JOINT* joint)
{
    AppendSibling(&root->firstJoint, joint);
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
    const ARMATURE* armature = model->armature;
    if (!mesh || !armature)
    {
        return;
    }
    VERTEX* destination = mesh->vertices.Vertices();
    const VERTEX* source = mesh->bindPoseVertices.Vertices();
    // Only vertices present in both arrays can be skinned.
    const int vertexCount =
        mesh->vertices.count < mesh->bindPoseVertices.count ? mesh->vertices.count : mesh->bindPoseVertices.count;
    float bindShapeNormal[9];
    UpperLeft3(bindShapeNormal, armature->bindShapeMatrix);

    for (int v = 0; v < vertexCount; ++v)
    {
        const VERTEX& s = source[v];
        VERTEX& d = destination[v];
        const VECTOR4 sourcePosition = {s.position[0], s.position[1], s.position[2], s.position[3]};
        VECTOR4 p;
        TransformVector4(&p, &armature->bindShapeMatrix, &sourcePosition);
        float n[3];
        Transform3(n, bindShapeNormal, s.normal);

        VECTOR4 a = {0.0f, 0.0f, 0.0f, 0.0f};
        float b[3] = {0.0f, 0.0f, 0.0f};
        for (int k = 0; k < 4; ++k)
        {
            const float w = s.jointWeights[k];
            if (!(w > 0.0f))
            {
                continue;
            }
            int j = 0;
            if (!JointNumber(s.jointIndices[k], &j))
            {
                continue;
            }
            VECTOR4 position;
            float normal[3];
            if (j == -1)
            {
                position = p;
                normal[0] = n[0];
                normal[1] = n[1];
                normal[2] = n[2];
            }
            else
            {
                // A joint number outside the table or without a joint has nothing to read: the influence is
                // skipped.
                const ARMATURE_JOINT* joint = armature->GetJoint(j);
                if (!joint)
                {
                    continue;
                }
                VECTOR4 bindLocal;
                TransformVector4(&bindLocal, &joint->inverseBindMatrix, &p);
                TransformVector4(&position, &joint->worldMatrix, &bindLocal);
                float bindNormal[3];
                Transform3(bindNormal, joint->inverseBindNormal, n);
                float worldNormal[9];
                UpperLeft3(worldNormal, joint->worldMatrix);
                Transform3(normal, worldNormal, bindNormal);
            }
            a.x += w * position.x;
            a.y += w * position.y;
            a.z += w * position.z;
            a.w += w * position.w;
            b[0] += w * normal[0];
            b[1] += w * normal[1];
            b[2] += w * normal[2];
        }
        d.position[0] = a.x;
        d.position[1] = a.y;
        d.position[2] = a.z;
        d.position[3] = a.w;
        const float length = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
        if (length > 0.0f)
        {
            d.normal[0] = b[0] / length;
            d.normal[1] = b[1] / length;
            d.normal[2] = b[2] / length;
        }
        else
        {
            // No usable influence or cancelling ones: the bind-pose normal rather than a division by zero.
            d.normal[0] = s.normal[0];
            d.normal[1] = s.normal[1];
            d.normal[2] = s.normal[2];
        }
    }
}
