// Everything placed in a scene is an ACTOR: a name, a local transform and a list link. World matrices are never
// stored: they exist only on g_ModelMatrixStack while a tree of models is walked.
#pragma once

#include "math/matrix.h"

struct BASE_NAME
{
    char* name = nullptr; // owned heap copy, NUL-terminated; null when unnamed

    BASE_NAME() = default;
    ~BASE_NAME();
    BASE_NAME(const BASE_NAME&) = delete;
    BASE_NAME& operator=(const BASE_NAME&) = delete;

    // Replaces the name with a fresh copy of text; null leaves the actor unnamed.
    void SetName(const char* text);
};

class ACTOR : public BASE_NAME
{
public:
    MATRIX4 matrix;   // local transform; rebuilt from position/rotation/scale for models, world placement of
                      // cameras and lights (translation at 12, 13, 14 is their world position)
    VECTOR3 position; // translation
    VECTOR3 rotation; // Euler angles about X, Y and Z, degrees
    VECTOR3 scale;    // per-axis factors
    ACTOR* next;      // next actor of the one list (scene list or child list) holding this one
    bool hidden;      // not drawn, with its whole subtree for a model; still updated

    // Names the actor "Actor%d" from a process-wide counter that starts at 0 and counts actors of every kind.
    ACTOR();
    virtual ~ACTOR();
};

// matrix := ComposeTransform(position, rotation, scale); then top of g_ModelMatrixStack := top * matrix.
void ApplyTransform(ACTOR* actor);
