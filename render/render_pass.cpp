// The frame render pass: queueing the model trees, then drawing and emptying the scene's render queue.
#include "render/render_pass.h"

#include "math/matrix_stack.h"
#include "platform/render_state.h"
#include "render/draw.h"
#include "render/shader_program.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "scene/scene_globals.h"

// Walks the scene's model trees depth first, turning mesh parts into queue items, then draws both
// lists and empties them. Submit hands modes and alpha down as arguments and the world matrix
// through g_ModelMatrixStack, whose top QueueParts copies into each item. The queue keeps its
// items until ClearQueue, so skipping that call would draw them again next frame.
void RenderFrame()
{
    SCENE* scene = g_Scene;
    if (!scene)
    {
        return;
    }
    // Without a camera or lights, g_LitScene keeps the scene set earlier.
    if (scene->activeCamera && scene->lights.count > 0)
    {
        g_LitScene = scene;
    }
    if (!scene->renderTiming.running)
    {
        scene->renderTiming.Start();
    }
    if (scene->activeCamera)
    {
        g_ActiveCamera = scene->activeCamera;
    }
    if (CAMERA3D* camera = g_ActiveCamera)
    {
        SetViewport(camera->viewportX, camera->viewportY, camera->viewportWidth, camera->viewportHeight);
        SetScissor(camera->viewportX, camera->viewportY, camera->viewportWidth, camera->viewportHeight);
        // Must precede the walk, since Submit pushes each root model on top of this matrix.
        g_ModelMatrixStack->LoadTop(scene->rootMatrix);
        for (MODEL3D* model = scene->models.first; model; model = NextInList(model))
        {
            Submit(model, &scene->renderQueue, 1.0f, model->depthMode, model->cullMode, model->blendMode);
        }
        DrawQueue(&scene->renderQueue);
        camera->Begin2D();
        camera->End2D();
        ClearQueue(&scene->renderQueue);
    }
    scene->renderTiming.Stop();
}

// One item per part of the mesh, all at the world matrix on top of g_ModelMatrixStack.
static void QueueParts(MODEL3D* model, RENDER_QUEUE* queue, float partAlphaBase, int depthMode, int cullMode,
                       int blendMode)
{
    MESH* mesh = model->mesh;
    const MATRIX4& world = *g_ModelMatrixStack->top;
    RENDER_ITEM item{};
    item.worldMatrix = world;
    item.program = mesh->skinned && !model->cpuSkinning ? g_SkinnedProgram : g_DefaultProgram;
    item.mesh = mesh;
    item.armature = mesh->skinned ? model->armature : nullptr;
    item.cpuSkinning = mesh->skinned ? model->cpuSkinning : false;
    // The world matrix's translation, which the distance sorts measure from the camera; w = 1
    // cancels their fourth term.
    item.position = {world[12], world[13], world[14], 1.0f};
    item.drawProperties.depthMode = depthMode;
    item.drawProperties.cullMode = cullMode;
    item.drawProperties.blendMode = blendMode;
    for (SUBMESH* part = mesh->parts.first; part; part = part->next)
    {
        // A part whose document named no material still draws, with the default one.
        if (!part->material)
        {
            // Stored on the part, so later frames find it and allocate nothing.
            part->material = new MATERIAL;
        }
        MATERIAL* material = part->material;
        material->depthOverride = depthMode;
        material->cullOverride = cullMode;
        material->blendOverride = blendMode;
        item.submesh = part;
        item.drawProperties.alpha = material->alpha * partAlphaBase;
        QueueItem(queue, item);
    }
}

void Submit(MODEL3D* model, RENDER_QUEUE* queue, float inheritedAlpha, int depthMode, int cullMode, int blendMode)
{
    // Leaving before the push keeps the stack balanced and skips the whole subtree.
    if (model->hidden)
    {
        return;
    }
    // A tree deeper than the model matrix stack is cut where the stack is full.
    if (!PushModelTransform(model))
    {
        return;
    }
    // Children receive the resolved mode, so a child's own mode counts only if 256 still reaches
    // it.
    depthMode = depthMode == kUseOwnMode ? model->depthMode : depthMode;
    cullMode = cullMode == kUseOwnMode ? model->cullMode : cullMode;
    blendMode = blendMode == kUseOwnMode ? model->blendMode : blendMode;
    const float alpha = model->alpha * inheritedAlpha;
    if (model->mesh)
    {
        // With model alpha 0.5 and inherited 1, alpha is 0.5: parts get 0.25 before their
        // material's factor, children inherit 0.5.
        QueueParts(model, queue, model->alpha * alpha, depthMode, cullMode, blendMode);
    }
    for (MODEL3D* child = model->firstChild; child; child = NextInList(child))
    {
        Submit(child, queue, alpha, depthMode, cullMode, blendMode);
    }
    g_ModelMatrixStack->Pop();
}

void DrawQueue(RENDER_QUEUE* queue)
{
    g_ModelMatrixStack->Push();
    // Opaque items go first so that transparent ones blend over them.
    DrawList(&queue->opaqueItems, queue->opaqueSortMode);
    DrawList(&queue->transparentItems, queue->transparentSortMode);
    g_ModelMatrixStack->Pop();
}

void DrawList(std::vector<RENDER_ITEM>* list, int32_t sortMode)
{
    // Reorders the list in place; distance modes read g_ActiveCamera, which RenderFrame has set by
    // now.
    SortItems(list, sortMode);
    for (const RENDER_ITEM& item : *list)
    {
        DrawItem(&item);
    }
}
