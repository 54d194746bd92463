// The frame render pass: what a scene's model trees queue (lists, alphas, overrides, hidden subtrees), the
// order the lists are drawn in, and what a frame leaves behind.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "math/matrix_stack.h"
#include "platform/gl.h"
#include "platform/render_state.h"
#include "render/buffers.h"
#include "render/gl_object_table.h"
#include "render/render_pass.h"
#include "render/shader_program.h"
#include "scene/scene.h"
#include "scene/scene_globals.h"
#include "tests/gl_test_support.h"
#include "tests/render_fixtures.h"

namespace
{
// Checks what Submit and RenderFrame make of a scene's model trees. The fixture hooks its own
// scene, with a camera at z = 10 and a point light, into the globals the frame pass reads, and
// unhooks it after the test. Tests that inspect queued items use SubmitAll, which fills the queue
// without drawing; RenderFrame empties the queue again, so the tests that call it watch the GL
// calls instead. Submitting also writes into the materials, which is why several checks read them
// afterwards.
class RenderPassTest : public ::testing::Test
{
protected:
    SCENE scene;

    void SetUp() override
    {
        // Has to come first: the lines below rely on the matrix stack that engine set-up creates.
        EnsureRenderEngine();
        PlaceCamera(scene.AddCamera(), 0.0f, 10.0f);
        AddPointLight(&scene, 0, 5, 5, 1, 1, 1);
        g_Scene = &scene;
        g_ActiveCamera = scene.activeCamera;
        g_CurrentProgram = nullptr;
        // World positions are built up from this matrix, so anything left in it would shift every
        // box.
        SetIdentity(g_ModelMatrixStack->top);
    }
    void TearDown() override
    {
        // The scene is a member of the fixture and dies with it, so no global may go on pointing
        // to it. RenderFrame is what sets g_LitScene.
        g_Scene = nullptr;
        g_LitScene = nullptr;
        g_ActiveCamera = g_DefaultCamera;
    }

    // A box model whose world position is (0, 0, z); the camera sits at (0, 0, 10).
    MODEL3D* BoxAt(float z, MODEL3D* parent = nullptr)
    {
        // With a parent, z is relative to that parent rather than to the world.
        return AddTestModel(&scene, parent, 0, 0, z, NewBoxMesh(0.5f, 0.5f, 0.5f));
    }
    // Walks the top-level models only, as Submit goes down to the children itself. Each tree
    // starts with alpha 1 and its top model's own modes.
    void SubmitAll()
    {
        for (MODEL3D* model = scene.models.first; model; model = NextInList(model))
        {
            Submit(model, &scene.renderQueue, 1.0f, model->depthMode, model->cullMode, model->blendMode);
        }
    }
};
} // namespace

TEST_F(RenderPassTest, OpaqueNearToFarThenTransparentFarToNear)
{
    // Which box each draw call drew, told by the element buffer bound when glDrawElements runs.
    std::map<uint32_t, float> distanceOfBuffer;
    // Created in the order 5, 1, 3, which is neither of the two sorted orders, so an unsorted list
    // would fail.
    for (float distance : {5.0f, 1.0f, 3.0f})
    {
        for (float alpha : {1.0f, 0.5f})
        {
            MODEL3D* box = BoxAt(10.0f - distance);
            box->mesh->parts.first->material->alpha = alpha;
            // Every box has a mesh of its own, so the GL name of its index buffer identifies it.
            distanceOfBuffer[g_GlObjectTable.GetGlName(box->mesh->parts.first->indices.glSlot)] =
                alpha < 1.0f ? -distance : distance; // transparent ones negative
        }
    }
    // Static because the observer is a lambda without captures and can't reach a local variable.
    // It outlives the test body, hence the clear.
    static std::vector<uint32_t> drawnBuffers;
    drawnBuffers.clear();
    g_GlCallObserver = [](const char* call)
    {
        // True only when the call text starts with this name.
        if (std::string(call).rfind("glDrawElements(", 0) == 0)
        {
            drawnBuffers.push_back(g_BoundElementBuffer);
        }
    };
    RenderFrame();
    // Removed at once, so that later GL calls don't reach this observer.
    g_GlCallObserver = nullptr;
    std::vector<float> drawn;
    for (uint32_t buffer : drawnBuffers)
    {
        // at() throws for a buffer that belongs to none of the boxes, so a stray draw fails the
        // test.
        drawn.push_back(distanceOfBuffer.at(buffer));
    }
    EXPECT_EQ(drawn, (std::vector<float>{1, 3, 5, -5, -3, -1}));
    EXPECT_EQ(g_ModelMatrixStack->depth, 0); // every push of the frame was popped
}

TEST_F(RenderPassTest, ModelAlphaEntersItsOwnPartsTwiceAndItsChildrenOnce)
{
    MODEL3D* parent = BoxAt(0);
    parent->alpha = 0.5f;
    MODEL3D* child = BoxAt(1, parent);
    MODEL3D* grandchild = BoxAt(2, child);
    grandchild->mesh->parts.first->material->alpha = 0.5f;
    SubmitAll();
    const std::vector<RENDER_ITEM>& items = scene.renderQueue.transparentItems;
    // Stops the test here on a mismatch, as the lines below index the list. The items stand in
    // tree order: parent, child, grandchild.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_TRUE(scene.renderQueue.opaqueItems.empty());
    EXPECT_FLOAT_EQ(items[0].drawProperties.alpha, 0.25f); // parent: 0.5 * 0.5
    EXPECT_FLOAT_EQ(items[1].drawProperties.alpha, 0.5f);  // child: inherits 0.5
    EXPECT_FLOAT_EQ(items[2].drawProperties.alpha, 0.25f); // grandchild: material 0.5 * inherited 0.5
    // Children are placed under their parent: world z accumulates.
    EXPECT_EQ(items[1].position.z, 1.0f);
    // 0 + 1 + 2: each level adds its own offset to its parent's.
    EXPECT_EQ(items[2].position.z, 3.0f);
    EXPECT_EQ(items[2].position.w, 1.0f);
}

TEST_F(RenderPassTest, DefaultsGoOpaqueAndTransparentTexelsGoTransparent)
{
    MODEL3D* plain = BoxAt(0);
    MODEL3D* texelAlpha = BoxAt(1);
    // Alpha stays at 1 here; the flag alone has to send the part to the transparent list.
    texelAlpha->mesh->parts.first->material->hasAlpha = true;
    SubmitAll();
    ASSERT_EQ(scene.renderQueue.opaqueItems.size(), 1u);
    ASSERT_EQ(scene.renderQueue.transparentItems.size(), 1u);
    EXPECT_EQ(scene.renderQueue.opaqueItems[0].submesh, plain->mesh->parts.first);
    EXPECT_EQ(scene.renderQueue.transparentItems[0].submesh, texelAlpha->mesh->parts.first);
    EXPECT_FLOAT_EQ(scene.renderQueue.transparentItems[0].drawProperties.alpha, 1.0f);
    // The material names no program, so the default one is filled in.
    EXPECT_EQ(scene.renderQueue.opaqueItems[0].program, g_DefaultProgram);
    EXPECT_EQ(scene.renderQueue.opaqueItems[0].armature, nullptr);
    EXPECT_FALSE(scene.renderQueue.opaqueItems[0].cpuSkinning);
}

TEST_F(RenderPassTest, TopLevelModesAreWrittenIntoEveryPartOfTheTree)
{
    MODEL3D* top = BoxAt(0);
    top->cullMode = 1;
    top->depthMode = 1;
    top->blendMode = 2;
    MODEL3D* child = BoxAt(1, top);
    // Differs from the top model's modes, so the checks below would notice if the child's own
    // values were used.
    child->cullMode = 2;
    child->depthMode = 3;
    SubmitAll();
    for (MODEL3D* model : {top, child})
    {
        const MATERIAL* m = model->mesh->parts.first->material;
        EXPECT_EQ(m->cullOverride, 1);
        EXPECT_EQ(m->depthOverride, 1);
        EXPECT_EQ(m->blendOverride, 2);
    }

    // A mode of 256 handed down is replaced by each model's own.
    ClearQueue(&scene.renderQueue);
    // Blend is passed as a plain 1 and beats the top model's own 2. Cull arrives as kUseOwnMode,
    // becomes the top model's 1, and reaches the child as 1 in place of its own 2.
    Submit(top, &scene.renderQueue, 1.0f, kUseOwnMode, kUseOwnMode, 1);
    EXPECT_EQ(top->mesh->parts.first->material->cullOverride, 1);
    EXPECT_EQ(child->mesh->parts.first->material->cullOverride, 1); // resolved by the parent, then handed down
    EXPECT_EQ(child->mesh->parts.first->material->blendOverride, 1);
}

TEST_F(RenderPassTest, HiddenModelsSkipTheirSubtreeAndMeshlessModelsTheirOwnPartsOnly)
{
    MODEL3D* hidden = BoxAt(0);
    BoxAt(1, hidden);
    hidden->hidden = true;
    // Has no mesh to draw but still moves its children: the box at 1 inside it ends up at -2 + 1 =
    // -1.
    MODEL3D* group = AddTestModel(&scene, nullptr, 0, 0, -2, nullptr);
    MODEL3D* inGroup = BoxAt(1, group);
    MODEL3D* hiddenChild = BoxAt(2, group);
    hiddenChild->hidden = true;
    SubmitAll();
    ASSERT_EQ(scene.renderQueue.opaqueItems.size(), 1u);
    EXPECT_EQ(scene.renderQueue.opaqueItems[0].submesh, inGroup->mesh->parts.first);
    EXPECT_EQ(scene.renderQueue.opaqueItems[0].position.z, -1.0f);
    // Pushes and pops must balance on the paths that skip a hidden or meshless model too.
    EXPECT_EQ(g_ModelMatrixStack->depth, 0);
}

TEST_F(RenderPassTest, SkinnedMeshLeftToTheMissingSkinnedProgramIsNotDrawn)
{
    MODEL3D* gpuSkinned = BoxAt(0);
    gpuSkinned->mesh->skinned = true;
    // Without CPU skinning this mesh depends on the skinned program, which these tests don't have.
    gpuSkinned->cpuSkinning = false;
    MODEL3D* cpuSkinned = BoxAt(1);
    cpuSkinned->mesh->skinned = true;
    GlCallRecorder rec;
    RenderFrame();
    EXPECT_EQ(rec.Count("glDrawElements"), 1); // the CPU-skinned one, with the default program
    // Still null after the frame: no program was found for this part, so it was passed over rather
    // than drawn with the default one.
    EXPECT_EQ(gpuSkinned->mesh->parts.first->material->program, nullptr);
    EXPECT_EQ(cpuSkinned->mesh->parts.first->material->program, g_DefaultProgram);
}

TEST_F(RenderPassTest, PartWithoutMaterialIsDrawnWithTheDefaults)
{
    MODEL3D* model = BoxAt(0);
    SUBMESH* part = model->mesh->parts.first;
    // NewMesh allocated this material, so it is freed before the pointer is cleared.
    delete part->material;
    part->material = nullptr;
    GlCallRecorder rec;
    RenderFrame();
    // The frame puts a new material into the part and leaves it there; the checks below read its
    // default values.
    ASSERT_NE(part->material, nullptr);
    EXPECT_EQ(rec.Count("glDrawElements"), 1);
    const MATERIAL* m = part->material;
    EXPECT_EQ(m->cullMode, 1);
    EXPECT_EQ(m->depthMode, 3);
    EXPECT_EQ(m->blendMode, 0);
    EXPECT_FLOAT_EQ(m->alpha, 1.0f);
    EXPECT_EQ(m->textureCount, 0);
}

TEST_F(RenderPassTest, FrameLeavesBothListsEmptyAndTheStateOfThe2DPair)
{
    BoxAt(0);
    // Gives the frame one transparent item beside the opaque one, so both lists have something to
    // empty.
    BoxAt(1)->alpha = 0.5f;
    GlCallRecorder rec;
    RenderFrame();
    EXPECT_EQ(rec.Count("glDrawElements"), 2);
    EXPECT_TRUE(scene.renderQueue.opaqueItems.empty());
    EXPECT_TRUE(scene.renderQueue.transparentItems.empty());
    EXPECT_EQ(g_LitScene, &scene);
    EXPECT_FALSE(scene.renderTiming.running);
    EXPECT_EQ(g_RenderState.cullState, 1);
    EXPECT_EQ(g_RenderState.blendState, 0);
    // Only the lowest bit is checked; the other depth flags are left open.
    EXPECT_EQ(g_RenderState.depthFlags & 1, 1);
    // The view pushed for the frame has been popped again.
    EXPECT_EQ(g_ActiveCamera->viewStack->depth, 0);

    rec.Clear();
    // Items left over from the first frame would show up here as extra draws, 4 instead of 2.
    RenderFrame(); // the next frame queues afresh
    EXPECT_EQ(rec.Count("glDrawElements"), 2);
}

TEST_F(RenderPassTest, SceneWithoutActiveCameraIsDrawnThroughThePreviousOne)
{
    CAMERA3D* previous = scene.activeCamera;
    // An unusual rectangle, so that finding it in GL afterwards proves this camera's viewport was
    // applied.
    previous->viewportX = 10;
    previous->viewportY = 20;
    previous->viewportWidth = 300;
    previous->viewportHeight = 200;
    scene.activeCamera = nullptr;
    g_ActiveCamera = previous;
    // Cleared beforehand so that the check below can tell whether the frame set it.
    g_LitScene = nullptr;
    BoxAt(0);
    GlCallRecorder rec;
    RenderFrame();
    EXPECT_EQ(g_ActiveCamera, previous);
    EXPECT_EQ(rec.Count("glDrawElements"), 1);
    GLint viewport[4] = {0};
    // Asks GL itself, not the engine's own record of the state.
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{10, 20, 300, 200}));
    EXPECT_EQ(g_LitScene, nullptr); // without an active camera the scene does not light the shaders

    // With no camera at all nothing is queued or drawn, but the timing still runs.
    g_ActiveCamera = nullptr;
    // Drops the calls of the frame above, so the emptiness check covers only the next one.
    rec.Clear();
    RenderFrame();
    EXPECT_TRUE(rec.Calls().empty());
    EXPECT_TRUE(scene.renderQueue.opaqueItems.empty());
    EXPECT_FALSE(scene.renderTiming.running);

    g_Scene = nullptr;
    RenderFrame(); // no scene: nothing at all
    EXPECT_TRUE(rec.Calls().empty());
}
