// Joint matrices of a posed armature sent to the skinned-mesh program, by formatted uniform names.
#include "animation/skin_upload.h"

#include <cstdio>

#include "render/matrix_uniform.h"
#include "render/shader_program.h"

// Walks the armature's trees and turns each joint's index into the names of the two uniform array
// elements it fills. UploadArmature sends the shared matrix and starts every root chain.
// UploadJoint sends one joint and recurses, checking the program itself because it can be called
// alone.
void UploadArmature(ARMATURE* armature)
{
    SHADER_PROGRAM* program = g_SkinnedProgram;
    if (!program)
    {
        return;
    }
    SendMatrixUniform(program, "bind_shape_matrix", armature->bindShapeMatrix);
    for (ARMATURE_ROOT* root = armature->roots.first; root; root = root->next)
    {
        for (ARMATURE_JOINT* joint = root->firstJoint; joint; joint = joint->nextSibling)
        {
            UploadJoint(joint);
        }
    }
}

void UploadJoint(ARMATURE_JOINT* joint)
{
    SHADER_PROGRAM* program = g_SkinnedProgram;
    if (!program)
    {
        return;
    }
    // A joint with index -1 has no array element; index 3 fills transformation_matrix[3] and
    // inverse_bind_matrix[3].
    if (joint->index >= 0 && joint->index < NUMERO_MAXIMO_JOINTS_POR_ARMATURE)
    {
        char name[100];
        snprintf(name, sizeof(name), "transformation_matrix[%d]", joint->index);
        SendMatrixUniform(program, name, joint->worldMatrix);
        snprintf(name, sizeof(name), "inverse_bind_matrix[%d]", joint->index);
        SendMatrixUniform(program, name, joint->inverseBindMatrix);
    }
    for (ARMATURE_JOINT* child = joint->firstChild; child; child = child->nextSibling)
    {
        UploadJoint(child);
    }
}
