// The per-item draw path. Program, blend, cull, depth, texture and buffer changes all go through mirrors, so a
// run of items with the same material costs little more than its per-draw uniforms and the draw call.
#include "render/draw.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "animation/skin_upload.h"
#include "math/matrix_stack.h"
#include "platform/gl.h"
#include "platform/render_state.h"
#include "render/texture.h"
#include "render/vertex.h"
#include "scene/camera.h"
#include "scene/scene_globals.h"

// Byte offsets of the VERTEX fields handed to GL.
static const uintptr_t kNormalOffset = offsetof(VERTEX, normal);
static const uintptr_t kTexCoord0Offset = offsetof(VERTEX, texCoord0);
static const uintptr_t kTexCoord1Offset = offsetof(VERTEX, texCoord1);
static const uintptr_t kJointIndicesOffset = offsetof(VERTEX, jointIndices);
static const uintptr_t kJointWeightsOffset = offsetof(VERTEX, jointWeights);

static const void* BufferOffset(uintptr_t bytes)
{
    return reinterpret_cast<const void*>(bytes);
}

void DrawItem(const RENDER_ITEM* item)
{
    if (!item->program)
    {
        return;
    }
    g_ModelMatrixStack->LoadTop(item->worldMatrix);
    MATERIAL* material = item->submesh->material;
    if (item->mesh->owners > 1)
    {
        // The material is the shared mesh's: it holds the overrides of the model queued last, not this item's.
        material->depthOverride = item->drawProperties.depthMode;
        material->cullOverride = item->drawProperties.cullMode;
        material->blendOverride = item->drawProperties.blendMode;
    }
    material->program = item->program;
    DrawSubmesh(item->submesh, item->mesh, item->armature, item->cpuSkinning, item->drawProperties.alpha);
}

// Acts on GL and the mirrors directly, bypassing the requested states, so it decides the state of the draw
// call: alpha blending always, depth test and culling from the material's own modes.
static void ApplyFixedDrawState(const MATERIAL* material)
{
    if (material->depthMode & 1)
    {
        GL_CALL(glEnable(GL_DEPTH_TEST));
    }
    else
    {
        GL_CALL(glDisable(GL_DEPTH_TEST));
    }
    if (g_RenderState.mirrorBlendEnabled != 1)
    {
        g_RenderState.mirrorBlendEnabled = 1;
        GL_CALL(glEnable(GL_BLEND));
    }
    if (g_RenderState.mirrorBlendFunc != 0)
    {
        g_RenderState.mirrorBlendFunc = 0;
        GL_CALL(glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA));
    }
    if (material->cullMode == 2)
    {
        if (g_RenderState.mirrorCullDisabled != 1)
        {
            g_RenderState.mirrorCullDisabled = 1;
            GL_CALL(glDisable(GL_CULL_FACE));
        }
    }
    else if (g_RenderState.mirrorCullDisabled != 0)
    {
        g_RenderState.mirrorCullDisabled = 0;
        GL_CALL(glEnable(GL_CULL_FACE));
    }
}

void DrawSubmesh(SUBMESH* submesh, MESH* mesh, ARMATURE* armature, bool cpuSkinning, float alpha)
{
    MATERIAL* material = submesh->material;
    ApplyMaterial(material, alpha);
    SetMatrixUniforms(material->program);
    mesh->vertices.Bind();
    submesh->indices.Bind();
    if (mesh->skinned)
    {
        SetSkinnedVertexPointers();
        if (armature && !cpuSkinning)
        {
            UploadArmature(armature);
        }
    }
    else
    {
        SetVertexPointers();
    }
    ApplyFixedDrawState(material);
    GL_CALL(glDrawElements(GL_TRIANGLES, submesh->indices.count, GL_UNSIGNED_SHORT, BufferOffset(0)));
}

static void ActivateProgram(SHADER_PROGRAM* program)
{
    g_CurrentProgram = program;
    program->uniformCacheLastHit = -1;
    program->cameraUniformsDirty = true;
    GL_CALL(glUseProgram(program->glProgram));
    SendLightUniforms(program);
}

static void SendMaterialUniforms(const MATERIAL* material, float alpha)
{
    const SHADER_PROGRAM* program = g_CurrentProgram;
    if (program->numTexturesLoc != -1)
    {
        GL_CALL(glUniform1i(program->numTexturesLoc, material->textureCount));
    }
    if (program->emissionLoc != -1)
    {
        GL_CALL(glUniform3fv(program->emissionLoc, 1, &material->emission.r));
    }
    if (program->specularLoc != -1)
    {
        GL_CALL(glUniform3fv(program->specularLoc, 1, &material->specular.r));
    }
    if (program->transparencyLoc != -1)
    {
        GL_CALL(glUniform1f(program->transparencyLoc, material->alpha * alpha));
    }
    if (program->textureOffset0Loc != -1)
    {
        GL_CALL(glUniform2f(program->textureOffset0Loc, material->textureOffset0[0], material->textureOffset0[1]));
    }
    if (program->textureOffset1Loc != -1)
    {
        GL_CALL(glUniform2f(program->textureOffset1Loc, material->textureOffset1[0], material->textureOffset1[1]));
    }
    if (program->diffuseLoc != -1)
    {
        GL_CALL(glUniform3fv(program->diffuseLoc, 1, &material->diffuse.r));
    }
    if (program->materialAmbientLoc != -1)
    {
        GL_CALL(glUniform3fv(program->materialAmbientLoc, 1, &material->ambient.r));
    }
    if (program->shininessLoc != -1)
    {
        GL_CALL(glUniform1f(program->shininessLoc, material->shininess));
    }
    if (program->texCoordSet0Loc != -1)
    {
        GL_CALL(glUniform1i(program->texCoordSet0Loc, material->texCoordSet0));
    }
}

void ApplyMaterial(MATERIAL* material, float alpha)
{
    if (material->program && material->program != g_CurrentProgram)
    {
        ActivateProgram(material->program);
    }

    int blend = material->blendOverride;
    if (blend == kUseOwnMode)
    {
        blend = material->blendMode;
        if (blend == 0)
        {
            blend = material->hasAlpha || alpha < 1.0f ? 2 : 0;
        }
    }
    SetBlendState(blend);

    const int cull = material->cullOverride == kUseOwnMode ? material->cullMode : material->cullOverride;
    SetCullState(cull == 1 ? 1 : 2);

    const int depth = material->depthOverride == kUseOwnMode ? material->depthMode : material->depthOverride;
    if (depth == 1 || depth == 2 || depth == 3)
    {
        SetDepthTest(depth != 2);
        SetDepthWrite(depth != 1);
    }

    // Texture i goes to unit i. There are two units with a mirror entry each: a material naming more textures
    // binds the first two (the shaders sample no more than that).
    const int textures = std::min(material->textureCount, NUMERO_MAXIMO_TEXTURAS_POR_MATERIAL);
    for (int i = 0; i < textures; ++i)
    {
        BindTexture(material->textures[i], i);
    }
    if (g_CurrentProgram)
    {
        SendMaterialUniforms(material, alpha);
    }
}

namespace
{
// The last result of a per-draw matrix product and the operands it came from. Every item of a frame shares the
// camera's projection and view, and the parts of one model share its world matrix: a product whose operands
// are bit for bit the last ones is taken from here instead of being formed again, which gives the same bits.
template <int Operands> struct MATRIX_MEMO
{
    MATRIX4 operands[Operands];
    MATRIX4 result;
    bool valid = false;

    bool Holds(const MATRIX4* const (&current)[Operands]) const
    {
        if (!valid)
        {
            return false;
        }
        for (int i = 0; i < Operands; ++i)
        {
            if (std::memcmp(operands[i].m, current[i]->m, sizeof(MATRIX4)) != 0)
            {
                return false;
            }
        }
        return true;
    }
    void Keep(const MATRIX4* const (&current)[Operands], const MATRIX4& value)
    {
        for (int i = 0; i < Operands; ++i)
        {
            operands[i] = *current[i];
        }
        result = value;
        valid = true;
    }
};

MATRIX_MEMO<2> g_ProjectionViewMemo; // projection * view
MATRIX_MEMO<1> g_NormalMatrixMemo;   // world -> transposed inverse of world

const MATRIX4& ProjectionView(const MATRIX4& projection, const MATRIX4& view)
{
    const MATRIX4* const operands[2] = {&projection, &view};
    if (!g_ProjectionViewMemo.Holds(operands))
    {
        MATRIX4 product;
        Multiply(&product, &projection, &view);
        g_ProjectionViewMemo.Keep(operands, product);
    }
    return g_ProjectionViewMemo.result;
}

const MATRIX4& NormalMatrix(const MATRIX4& world)
{
    const MATRIX4* const operands[1] = {&world};
    if (!g_NormalMatrixMemo.Holds(operands))
    {
        // A singular world matrix cannot be inverted: its own transpose goes out instead.
        MATRIX4 normal = world;
        Invert(&normal, &normal);
        Transpose(&normal);
        g_NormalMatrixMemo.Keep(operands, normal);
    }
    return g_NormalMatrixMemo.result;
}
} // namespace

void SetMatrixUniforms(SHADER_PROGRAM* program)
{
    const MATRIX4& projection = *g_ActiveCamera->projectionStack->top;
    const MATRIX4& view = *g_ActiveCamera->viewStack->top;
    const MATRIX4& world = *g_ModelMatrixStack->top;

    if (program->mvpLoc != -1)
    {
        MATRIX4 mvp;
        Multiply(&mvp, &ProjectionView(projection, view), &world);
        GL_CALL(glUniformMatrix4fv(program->mvpLoc, 1, GL_FALSE, mvp.m));
    }
    if (program->cameraUniformsDirty)
    {
        program->cameraUniformsDirty = false;
        if (program->cameraPositionLoc != -1)
        {
            GL_CALL(glUniform3fv(program->cameraPositionLoc, 1, &g_ActiveCamera->matrix.m[12]));
        }
        if (program->projectionMatrixLoc != -1)
        {
            GL_CALL(glUniformMatrix4fv(program->projectionMatrixLoc, 1, GL_FALSE, projection.m));
        }
    }
    if (program->worldMatrixLoc != -1)
    {
        GL_CALL(glUniformMatrix4fv(program->worldMatrixLoc, 1, GL_FALSE, world.m));
    }
    if (program->normalMatrixLoc != -1)
    {
        GL_CALL(glUniformMatrix4fv(program->normalMatrixLoc, 1, GL_FALSE, NormalMatrix(world).m));
    }
}

void SetVertexPointers()
{
    GL_CALL(glVertexPointer(4, GL_FLOAT, kVertexStride, BufferOffset(0)));
    GL_CALL(glNormalPointer(GL_FLOAT, kVertexStride, BufferOffset(kNormalOffset)));
    GL_CALL(glClientActiveTexture(GL_TEXTURE0));
    GL_CALL(glTexCoordPointer(2, GL_FLOAT, kVertexStride, BufferOffset(kTexCoord0Offset)));
    GL_CALL(glClientActiveTexture(GL_TEXTURE1));
    GL_CALL(glTexCoordPointer(2, GL_FLOAT, kVertexStride, BufferOffset(kTexCoord1Offset)));
}

void SetSkinnedVertexPointers()
{
    if (!g_CurrentProgram)
    {
        return;
    }
    SetVertexPointers();
    const int32_t indices = g_CurrentProgram->jointIndicesAttrib;
    if (indices != -1)
    {
        GL_CALL(glVertexAttribPointer(GLuint(indices), 4, GL_FLOAT, GL_FALSE, kVertexStride,
                                      BufferOffset(kJointIndicesOffset)));
        GL_CALL(glEnableVertexAttribArray(GLuint(indices)));
    }
    const int32_t weights = g_CurrentProgram->jointWeightsAttrib;
    if (weights != -1)
    {
        GL_CALL(glVertexAttribPointer(GLuint(weights), 4, GL_FLOAT, GL_FALSE, kVertexStride,
                                      BufferOffset(kJointWeightsOffset)));
        GL_CALL(glEnableVertexAttribArray(GLuint(weights)));
    }
}
