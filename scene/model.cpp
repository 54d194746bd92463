// Model ownership, the per-tick update and one level of the drawing traversal.
#include "scene/model.h"

#include "animation/animation.h"
#include "animation/armature.h"
#include "math/matrix_stack.h"
#include "scene/scene_globals.h"

// Frees model trees, updates them each tick and walks them for drawing. Deleting a model deletes
// its subtree, while a shared mesh goes with its last holder. In a walk, each level multiplies its
// transforms onto the parent's matrix on g_ModelMatrixStack and pops the result after its
// children.
MATERIAL::~MATERIAL()
{
    delete[] textures;
    textures = nullptr;
    textureCount = 0;
}

SUBMESH::~SUBMESH()
{
    delete material;
}

MESH::~MESH()
{
    SUBMESH* part = parts.first;
    while (part)
    {
        // Read before the delete, which frees the link with the part.
        SUBMESH* following = part->next;
        delete part;
        part = following;
    }
}

MODEL3D::MODEL3D(SCENE* scene) : scene(scene)
{
    SetIdentity(&nodeMatrix);
}

MODEL3D::~MODEL3D()
{
    delete animation;
    delete armature;
    // With three holders the count goes 3, 2, 1, and only the third destructor reaches 0.
    if (mesh && --mesh->owners == 0)
    {
        delete mesh;
    }
    MODEL3D* child = firstChild;
    while (child)
    {
        MODEL3D* following = NextInList(child);
        delete child;
        child = following;
    }
}

void MODEL3D::AddChild(MODEL3D* child)
{
    // A temporary list over the same nodes; the three fields must be written back after the
    // append.
    LIST<MODEL3D> children{firstChild, childCount, lastChild};
    AppendToList(&children, child);
    firstChild = children.first;
    childCount = children.count;
    lastChild = children.last;
}

void MODEL3D::Update()
{
    if (animation)
    {
        AdvanceClock(animation);
    }
    if (armature)
    {
        PoseArmature(this);
    }
    else if (animation)
    {
        PoseNodeFrame(this);
    }
    for (MODEL3D* child = firstChild; child; child = NextInList(child))
    {
        child->Update();
    }
}

bool PushModelTransform(MODEL3D* model)
{
    if (!g_ModelMatrixStack->HasRoom())
    {
        return false;
    }
    g_ModelMatrixStack->Push();
    ApplyTransform(model);
    g_ModelMatrixStack->MultiplyTop(model->nodeMatrix);
    return true;
}

void WalkModels(MODEL3D* first, MODEL_VISITOR* visitor)
{
    for (MODEL3D* model = first; model; model = NextInList(model))
    {
        // Hidden is tested first, so neither skip leaves a matrix to pop.
        if (model->hidden || !PushModelTransform(model))
        {
            continue;
        }
        if (visitor->Enter(model))
        {
            WalkModels(model->firstChild, visitor);
        }
        visitor->Leave(model);
        g_ModelMatrixStack->Pop();
    }
}
