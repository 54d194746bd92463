// The draw path: one render item is one submesh drawn with its material at the world matrix and alpha the
// render queue recorded. Positions, normals and texture coordinates reach the shader through the client
// arrays (gl_Vertex, gl_Normal, gl_MultiTexCoord0/1); only the skinning inputs use generic attributes.
#pragma once

#include "render/render_queue.h"
#include "render/shader_program.h"
#include "scene/model.h"

// Draws one item; an item whose program is null is skipped without any state change. Loads the item's world
// matrix into the top of g_ModelMatrixStack and makes the item's program the material's.
void DrawItem(const RENDER_ITEM* item);
// Material, matrices, buffers, vertex pointers, the fixed draw state and one glDrawElements.
void DrawSubmesh(SUBMESH* submesh, MESH* mesh, ARMATURE* armature, bool cpuSkinning, float alpha);
// Makes the material's program current (sending its lights when it changes), requests the material's blend,
// cull and depth states, binds its textures and sends the material uniforms of g_CurrentProgram.
void ApplyMaterial(MATERIAL* material, float alpha);
// Sends P * V * W, W and the normal matrix of W for every draw, the camera position and P once per activation.
void SetMatrixUniforms(SHADER_PROGRAM* program);
// Points the client arrays into the bound vertex buffer (88-byte VERTEX records).
void SetVertexPointers();
// SetVertexPointers, then the joint attributes of g_CurrentProgram (when it has them); does nothing while no
// program is current.
void SetSkinnedVertexPointers();
