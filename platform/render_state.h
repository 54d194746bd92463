// The render-state cache: every change of depth, cull, blend, viewport, scissor and clear colour goes through
// these functions, which compare with what GL already has and make a GL call only on a real change.
#pragma once

// Requested states (depthFlags, cullState, blendState) are compared first; the mirrors record what GL was last
// told and decide whether a call is needed. 16 and -1 mean "unknown", so the first request is always applied.
struct RENDER_STATE
{
    int depthFlags = 0;          // bit 0: depth test on; bit 1: depth writes on
    int cullState = 16;          // 1 back faces culled, 2 no culling, 16 unknown
    int blendState = 16;         // 0 off, 1 premultiplied alpha, 2 alpha, 16 unknown
    int mirrorCullDisabled = -1; // 0 GL_CULL_FACE enabled, 1 disabled, -1 unknown
    int mirrorBlendFunc = -1;    // 0 (SRC_ALPHA, ONE_MINUS_SRC_ALPHA), 1 (ONE, ONE_MINUS_SRC_ALPHA), -1 unknown
    int mirrorBlendEnabled = -1; // 0 GL_BLEND disabled, 1 enabled, -1 unknown
    int boundTexture[2] = {-1, -1};                    // GL texture name bound on units 0 and 1
    float mirrorViewport[4] = {-1.0f, -1.0f, -1.0f, -1.0f};   // x, y, width, height in pixels
    float mirrorScissor[4] = {-1.0f, -1.0f, -1.0f, -1.0f};    // x, y, width, height in pixels
    float mirrorClearColor[4] = {-1.0f, -1.0f, -1.0f, -1.0f}; // r, g, b, a
};

// The one cache. Written only by the functions below (and the draw path's fixed draw state, which updates the
// mirrors it touches); valid for the whole run while nothing else changes the cached GL states.
extern RENDER_STATE g_RenderState;

void SetDepthTest(bool enabled);
void SetDepthWrite(bool enabled);
void SetCullState(int state);
void SetBlendState(int state);
void SetAlphaBlend();
void SetPremultipliedBlend();
void SetViewport(int x, int y, int width, int height);
void SetScissor(int x, int y, int width, int height);
void SetClearColor(float r, float g, float b, float a);
void ClearFrame(float r, float g, float b);
void SetDefault3DState();
void SetInitialGLState();
