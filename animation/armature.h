// Skeletons and CPU skinning. An armature holds the skin's bind-shape matrix, a table of joints by joint
// number and one or more joint trees. Posing computes every joint's model-space matrix from the selected
// animation frame (or the bind pose); CPU skinning then blends each bind-pose vertex from up to four joints.
#pragma once

#include <string>
#include <vector>

#include "math/matrix.h"
#include "scene/list.h"

class MODEL3D;
struct ANIMATION_FRAME;

struct ARMATURE_JOINT
{
    std::string name;           // id of the skeleton node
    MATRIX4 worldMatrix;        // model space, current pose (written by posing); identity at construction
    MATRIX4 bindMatrix;         // local transform relative to the parent, from the document; identity
    MATRIX4 inverseBindMatrix;  // the skin's inverse bind matrix; identity
    float inverseBindNormal[9]; // upper-left 3 x 3 of inverseBindMatrix, column-major; identity
    ARMATURE_JOINT* parent = nullptr;
    ARMATURE_JOINT* firstChild = nullptr; // children linked through nextSibling
    ARMATURE_JOINT* lastChild = nullptr;  // the end of that list, so appending a child takes constant time
    int childCount = 0;
    int index = -1;                        // joint number in the skin's joint list; -1 when not listed
    bool animated = false;                 // the animation has a channel for this joint
    ARMATURE_JOINT* nextSibling = nullptr; // next child of the same parent, or next root of the same chain

    ARMATURE_JOINT();
};

struct ARMATURE_ROOT
{
    ARMATURE_JOINT* firstJoint = nullptr; // first root joint of one skeleton tree, chained through nextSibling
    ARMATURE_JOINT* lastJoint = nullptr;  // the end of that chain
    int chainLength = 0;
    ARMATURE_ROOT* next = nullptr;
};

// One joint's whole skinning transform for the current pose, formed once per pose: position :=
// world * inverse bind * bind shape, normal := the upper 3 x 3 of the same three. Columns are padded to four
// floats so that a vertex is blended with four-wide arithmetic.
struct SKIN_MATRIX
{
    alignas(16) float position[16]; // column-major 4 x 4
    alignas(16) float normal[12];   // three columns of x, y, z, 0
    bool usable;                    // false: the joint number names no joint, so its influences are skipped
};

struct ARMATURE
{
    MATRIX4 bindShapeMatrix;               // applied to every bind-pose vertex first; identity at construction
    int jointCount;                        // entries of array_total_joints
    LIST<ARMATURE_ROOT> roots;             // owned, document order
    ARMATURE_JOINT** array_total_joints;   // owned table of jointCount entries, all null at construction; an
                                           // entry stays null when no skeleton node carries that joint
    std::vector<SKIN_MATRIX> skinMatrices; // scratch of SkinVertices: entry 0 the bind shape alone (joint -1),
                                           // entry j + 1 joint j; kept so a pose allocates nothing

    explicit ARMATURE(int jointCount);
    // Frees the roots and every joint linked into their trees (the owner of each joint: every joint, listed in
    // the table or not, must be linked into a tree), then the table.
    ~ARMATURE();
    ARMATURE(const ARMATURE&) = delete;
    ARMATURE& operator=(const ARMATURE&) = delete;

    // The joint of a number, or null when the number is outside the table or has no joint.
    ARMATURE_JOINT* GetJoint(int index) const
    {
        return index >= 0 && index < jointCount ? array_total_joints[index] : nullptr;
    }
};

// Links joint as the last child of parent (parent set, childCount counted).
void AddChildJoint(ARMATURE_JOINT* parent, ARMATURE_JOINT* joint);
// Links joint as the last root joint of root's chain (chainLength counted).
void AddRootJoint(ARMATURE_ROOT* root, ARMATURE_JOINT* joint);
// inverseBindNormal := the upper-left 3 x 3 of inverseBindMatrix.
void UpdateInverseBindNormal(ARMATURE_JOINT* joint);

// Once per tick after the clock: poses the model's armature with the selected frame when it differs from the
// last one (the first call always poses), and then, with cpuSkinning, skins the mesh and uploads its vertices.
void PoseArmature(MODEL3D* model);
// worldMatrix := top of g_ModelMatrixStack * (frame matrix of the joint if animated, else bindMatrix), then the
// children. A joint is not posed (nor its subtree) when the stack has no room left for it.
void PoseJoint(ARMATURE_JOINT* joint, const ANIMATION_FRAME* frame);
// CPU deformation: every vertex of mesh->bindPoseVertices blended into mesh->vertices (no upload). Each joint's
// skinning matrix is formed once per call from its worldMatrix and inverseBindMatrix and the bind shape. A vertex
// none of whose influences can be used (no positive weight on a joint that exists) keeps its bind-pose place: the
// bind-shape matrix applied to its position and normal, as for a vertex bound to joint -1.
void SkinVertices(MODEL3D* model);
