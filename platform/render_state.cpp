// Render-state cache: requested-state comparison first, then the GL mirrors, then at most one GL call each.
#include "platform/render_state.h"

#include "platform/gl.h"

// Filters render-state requests through one shared record, so that repeating a request costs no GL
// call. Depth, viewport, scissor and clear colour have one cached value each; cull and blend check
// the requested state first, then what GL was last told. ClearFrame and SetDefault3DState build on
// these setters, while SetInitialGLState issues its calls unconditionally. A cached state changed
// in GL without updating the record makes later requests be skipped wrongly.
RENDER_STATE g_RenderState;

void SetDepthTest(bool enabled)
{
    const int bit = enabled ? 1 : 0;
    if ((g_RenderState.depthFlags & 1) == bit)
    {
        return;
    }
    // Replaces bit 0 and keeps the write bit: flags of 3 with enabled false become 2.
    g_RenderState.depthFlags = (g_RenderState.depthFlags & ~1) | bit;
    if (enabled)
    {
        GL_CALL(glEnable(GL_DEPTH_TEST));
    }
    else
    {
        GL_CALL(glDisable(GL_DEPTH_TEST));
    }
}

void SetDepthWrite(bool enabled)
{
    const int bit = enabled ? 2 : 0;
    if ((g_RenderState.depthFlags & 2) == bit)
    {
        return;
    }
    g_RenderState.depthFlags = (g_RenderState.depthFlags & ~2) | bit;
    GL_CALL(glDepthMask(enabled ? GL_TRUE : GL_FALSE));
}

void SetCullState(int state)
{
    // Every value but 1 counts as no culling, so asking for 0 and then 7 makes at most one GL
    // call.
    if (state != 1)
    {
        state = 2;
    }
    if (state == g_RenderState.cullState)
    {
        return;
    }
    g_RenderState.cullState = state;
    if (state == 1)
    {
        if (g_RenderState.mirrorCullDisabled != 0)
        {
            g_RenderState.mirrorCullDisabled = 0;
            GL_CALL(glEnable(GL_CULL_FACE));
        }
    }
    else if (g_RenderState.mirrorCullDisabled != 1)
    {
        g_RenderState.mirrorCullDisabled = 1;
        GL_CALL(glDisable(GL_CULL_FACE));
    }
}

void SetBlendState(int state)
{
    // Out-of-range values leave the current blending as it is, unlike SetCullState, which maps
    // them to a valid state.
    if (state < 0 || state > 2 || state == g_RenderState.blendState)
    {
        return;
    }
    g_RenderState.blendState = state;
    if (state == 0)
    {
        // The blend function stays in GL and in its mirror while blending is off, so returning to
        // the same mode needs only glEnable.
        if (g_RenderState.mirrorBlendEnabled != 0)
        {
            g_RenderState.mirrorBlendEnabled = 0;
            GL_CALL(glDisable(GL_BLEND));
        }
    }
    else if (state == 1)
    {
        SetPremultipliedBlend();
    }
    else
    {
        SetAlphaBlend();
    }
}

static void EnableBlendWithFunc(int func)
{
    if (g_RenderState.mirrorBlendEnabled != 1)
    {
        g_RenderState.mirrorBlendEnabled = 1;
        GL_CALL(glEnable(GL_BLEND));
    }
    if (g_RenderState.mirrorBlendFunc != func)
    {
        g_RenderState.mirrorBlendFunc = func;
        // For colour 0.8 and alpha 0.5, function 0 has GL scale the source to 0.4; function 1 adds
        // the source unscaled and expects 0.4 to be in the colour already.
        GL_CALL(glBlendFunc(func == 0 ? GL_SRC_ALPHA : GL_ONE, GL_ONE_MINUS_SRC_ALPHA));
    }
}

void SetAlphaBlend()
{
    EnableBlendWithFunc(0);
}

void SetPremultipliedBlend()
{
    EnableBlendWithFunc(1);
}

// True when any of the four differs; a NaN compares unordered and so always counts as a change.
static bool StoreIfChanged(float mirror[4], float a, float b, float c, float d)
{
    const float values[4] = {a, b, c, d};
    bool changed = false;
    for (int i = 0; i < 4; ++i)
    {
        changed = changed || !(mirror[i] == values[i]);
    }
    if (changed)
    {
        for (int i = 0; i < 4; ++i)
        {
            mirror[i] = values[i];
        }
    }
    return changed;
}

void SetViewport(int x, int y, int width, int height)
{
    // The mirror starts with a width and height of -1, which no valid viewport has, so the first
    // valid request reaches GL.
    if (StoreIfChanged(g_RenderState.mirrorViewport, float(x), float(y), float(width), float(height)))
    {
        GL_CALL(glViewport(x, y, width, height));
    }
}

// Sets the rectangle only; whether GL applies it depends on GL_SCISSOR_TEST, which is not touched
// here.
void SetScissor(int x, int y, int width, int height)
{
    if (StoreIfChanged(g_RenderState.mirrorScissor, float(x), float(y), float(width), float(height)))
    {
        GL_CALL(glScissor(x, y, width, height));
    }
}

void SetClearColor(float r, float g, float b, float a)
{
    if (StoreIfChanged(g_RenderState.mirrorClearColor, r, g, b, a))
    {
        GL_CALL(glClearColor(r, g, b, a));
    }
}

// Depth writes stay on afterwards, so a caller that wants them off must ask again after clearing.
void ClearFrame(float r, float g, float b)
{
    SetClearColor(r, g, b, 1.0f);
    // A depth clear is masked by glDepthMask, so writes must be on before clearing.
    SetDepthWrite(true);
    GL_CALL(glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT));
}

void SetDefault3DState()
{
    SetDepthTest(true);
    SetDepthWrite(true);
    SetBlendState(0);
    SetCullState(1);
}

void SetInitialGLState()
{
    GL_CALL(glEnable(GL_MULTISAMPLE));
    GL_CALL(glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST));
    GL_CALL(glEnable(GL_POLYGON_SMOOTH));
    // Decides which faces count as back faces, and so what SetCullState(1) removes.
    GL_CALL(glFrontFace(GL_CCW));
    GL_CALL(glEnableClientState(GL_VERTEX_ARRAY));
    GL_CALL(glEnableClientState(GL_NORMAL_ARRAY));
    // Each texture unit has its own coordinate array, and glEnableClientState acts on the selected
    // one, hence the select-then-enable pairs. Unit 1 is left selected at the end.
    GL_CALL(glClientActiveTexture(GL_TEXTURE0));
    GL_CALL(glEnableClientState(GL_TEXTURE_COORD_ARRAY));
    GL_CALL(glClientActiveTexture(GL_TEXTURE1));
    GL_CALL(glEnableClientState(GL_TEXTURE_COORD_ARRAY));
}
