// The frame render pass: once per frame the current scene's model trees are queued as render items (resolving
// the draw modes and alphas a model hands down to its subtree), both lists are sorted and drawn, and the queue
// is emptied again.
#pragma once

#include <vector>

#include "render/render_queue.h"
#include "scene/model.h"

// Draws g_Scene through its active camera (or the previous g_ActiveCamera when it has none); nothing without
// a scene or a camera. Called by the main loop after the clear and the default 3D state.
void RenderFrame();
// Queues one item per part of the model and of its visible descendants. The modes equal to 256 are replaced
// by the model's own and handed down; a part's alpha is its material's alpha times the model's alpha squared
// times inheritedAlpha, while the children inherit the model's alpha times inheritedAlpha.
void Submit(MODEL3D* model, RENDER_QUEUE* queue, float inheritedAlpha, int depthMode, int cullMode, int blendMode);
// Draws the opaque list, then the transparent list, each in its own sort order.
void DrawQueue(RENDER_QUEUE* queue);
// Sorts one list by mode and draws its items in the resulting order.
void DrawList(std::vector<RENDER_ITEM>* list, int32_t sortMode);
