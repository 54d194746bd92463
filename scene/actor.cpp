// Actor naming and the transform an actor contributes to a walk of the model tree.
#include "scene/actor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "math/matrix_stack.h"
#include "scene/scene_globals.h"

namespace
{
int g_ActorsConstructed = 0; // process-wide; names the next actor
}

BASE_NAME::~BASE_NAME()
{
    free(name);
}

void BASE_NAME::SetName(const char* text)
{
    free(name);
    // Cleared so that after a null text the destructor or the next SetName frees a null pointer,
    // which does nothing.
    name = nullptr;
    if (text)
    {
        name = strdup(text);
    }
}

ACTOR::ACTOR()
{
    SetIdentity(&matrix);
    position = {0.0f, 0.0f, 0.0f};
    rotation = {0.0f, 0.0f, 0.0f};
    scale = {1.0f, 1.0f, 1.0f};
    next = nullptr;
    hidden = false;
    char text[128];
    // The first actor becomes "Actor0". The counter only goes up, so destroying an actor never
    // releases its number.
    snprintf(text, sizeof(text), "Actor%d", g_ActorsConstructed);
    ++g_ActorsConstructed;
    SetName(text);
}

ACTOR::~ACTOR() = default;

void ApplyTransform(ACTOR* actor)
{
    // Rebuilt on every call, so values written straight into matrix are lost here.
    ComposeTransform(actor->position.x, actor->position.y, actor->position.z, actor->rotation.x, actor->rotation.y,
                     actor->rotation.z, actor->scale.x, actor->scale.y, actor->scale.z, &actor->matrix);
    // Changes the top in place; a caller that still needs the parent's matrix must push first and
    // pop afterwards.
    g_ModelMatrixStack->MultiplyTop(actor->matrix);
}
