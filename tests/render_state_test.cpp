// The render-state cache makes exactly one GL call per real change and none for a repeat, against real GL.
#include <gtest/gtest.h>

#include <limits>

#include "platform/gl.h"
#include "platform/render_state.h"
#include "tests/gl_test_support.h"

namespace
{
// These tests run the state setters and then look at two things: which GL calls a GlCallRecorder
// saw, and what GL or the cache itself reports afterwards. They share the global g_RenderState, so
// SetUp puts it in a known condition and later expectations depend on the order of requests inside
// a test.
class RenderStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGlWindow();
        // What InitEngine does before its first SetDefault3DState.
        g_RenderState.depthFlags = 0;
        // The value 16 equals none of the states requested below, so the first request differs
        // from the cache and reaches GL.
        g_RenderState.cullState = 16;
        g_RenderState.blendState = 16;
    }
};

bool GlEnabled(GLenum cap)
{
    return glIsEnabled(cap) == GL_TRUE;
}
} // namespace

TEST_F(RenderStateTest, FirstDefault3DStateMakesOneCallPerState)
{
    GlCallRecorder rec;
    SetDefault3DState();
    // The comparison covers order as well as content. The recorder gives each call as its source
    // text, so renaming the argument of glDepthMask in the setter breaks this expectation.
    EXPECT_EQ(rec.Calls(), (std::vector<std::string>{"glEnable(GL_DEPTH_TEST)", "glDepthMask(enabled ? GL_TRUE : GL_FALSE)",
                                                      "glDisable(GL_BLEND)", "glEnable(GL_CULL_FACE)"}));
    EXPECT_TRUE(GlEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(GlEnabled(GL_BLEND));
    EXPECT_TRUE(GlEnabled(GL_CULL_FACE));
    rec.Clear();
    SetDefault3DState();
    EXPECT_TRUE(rec.Calls().empty());
}

TEST_F(RenderStateTest, ViewportOnlyOnChange)
{
    GlCallRecorder rec;
    SetViewport(0, 0, 1200, 768);
    SetViewport(0, 0, 1200, 768);
    EXPECT_EQ(rec.Count("glViewport"), 1);
    SetViewport(0, 0, 1200, 700);
    EXPECT_EQ(rec.Count("glViewport"), 2);
    GLint box[4];
    glGetIntegerv(GL_VIEWPORT, box);
    EXPECT_EQ(box[3], 700);
    SetScissor(1, 2, 3, 4);
    SetScissor(1, 2, 3, 4);
    EXPECT_EQ(rec.Count("glScissor"), 1);
}

TEST_F(RenderStateTest, BlendTwoThenOneThenZero)
{
    GlCallRecorder rec;
    SetBlendState(2);
    SetBlendState(1);
    // Going from 2 to 1 keeps blending enabled and changes just the blend function: one glEnable,
    // two glBlendFunc calls.
    EXPECT_EQ(rec.Count("glEnable"), 1);
    ASSERT_EQ(rec.Count("glBlendFunc"), 2);
    GLint src = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    EXPECT_EQ(src, GL_ONE);
    SetBlendState(0);
    EXPECT_EQ(rec.Count("glDisable"), 1);
    SetBlendState(0);
    EXPECT_EQ(rec.Count("glDisable"), 1);
    EXPECT_FALSE(GlEnabled(GL_BLEND));
}

TEST_F(RenderStateTest, OddCullAndBlendRequests)
{
    SetCullState(1);
    GlCallRecorder rec;
    for (int request : {0, 5})
    {
        // The previous request left 2 here, so the starting state is written back for each
        // request.
        g_RenderState.cullState = 1;
        g_RenderState.mirrorCullDisabled = 0;
        SetCullState(request);
        EXPECT_EQ(g_RenderState.cullState, 2) << request;
        EXPECT_FALSE(GlEnabled(GL_CULL_FACE)) << request;
        // Goes round the cache so that GL matches the state 1 written next. Without it culling
        // would still be off from request 0, and request 5 would pass without doing anything.
        glEnable(GL_CULL_FACE);
    }
    SetBlendState(0);
    rec.Clear();
    SetBlendState(3);
    EXPECT_EQ(g_RenderState.blendState, 0);
    EXPECT_TRUE(rec.Calls().empty());
}

TEST_F(RenderStateTest, ClearFrameAlwaysClearsDepth)
{
    // glClear obeys the depth mask, so with writes off the depth buffer is cleared only if
    // ClearFrame turns them on first.
    SetDepthWrite(false);
    SetDepthTest(true);
    glClearDepth(1.0);
    ClearFrame(0.25f, 0.5f, 0.75f);
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_TRUE);
    EXPECT_EQ(g_RenderState.depthFlags & 2, 2);
    float depth = 0.0f;
    glReadPixels(10, 10, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_FLOAT_EQ(depth, 1.0f);
    unsigned char rgba[4];
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // 0.25, 0.5 and 0.75 times 255 are 63.75, 127.5 and 191.25; the tolerance of 1 allows for
    // either rounding.
    EXPECT_NEAR(rgba[0], 64, 1);
    EXPECT_NEAR(rgba[1], 128, 1);
    EXPECT_NEAR(rgba[2], 191, 1);
}

TEST_F(RenderStateTest, NanClearColourIsAppliedEveryTime)
{
    GlCallRecorder rec;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    SetClearColor(nan, 0, 0, 1);
    SetClearColor(nan, 0, 0, 1);
    // NaN is unequal even to itself, so a comparison with the cached colour finds a change both
    // times.
    EXPECT_EQ(rec.Count("glClearColor"), 2);
    SetClearColor(0.5f, 0, 0, 1);
    SetClearColor(0.5f, 0, 0, 1);
    EXPECT_EQ(rec.Count("glClearColor"), 3);
}
