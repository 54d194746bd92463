// Skin controller import: a COLLADA node that instantiates a skin controller becomes a skinned model. Its mesh
// comes from the geometry the skin names, its ARMATURE from the skin (bind-shape matrix, joint names, inverse
// bind matrices) and from the skeleton nodes of the visual scene, and every vertex receives up to four joint
// influences before the whole vertex array is copied as the bind pose that CPU skinning reads.
#pragma once

#include "import/element.h"

struct ARMATURE;
struct ARMATURE_JOINT;
struct ARMATURE_ROOT;
class MODEL3D;

// Joints nested deeper than this below their skeleton root are not built: the model matrix stack (64 slots,
// one taken by posing itself) could not pose them, and the recursion over the document stays bounded.
constexpr int kMaxJointDepth = 62;

// Entry point of the node walk for a node with an instance_controller. The model's nodeMatrix becomes identity,
// turned by 90 degrees about +X for a top-level node whatever the document's up axis; the node's own transform
// elements are not read. Then the skinned mesh, the armature and the weights, and the bind-pose copy.
void ImportControllerNode(MODEL3D* model, bool topLevel, ELEMENT node);
// One ImportSkeleton per `skeleton` child of the instance_controller, then ImportSkinWeights once; nothing at
// all when it has no `skeleton` child.
void ImportSkin(ELEMENT instanceController, MODEL3D* model);
// Builds the joint tree below the node the skeleton element names, as a new root of the model's armature (one
// per JOINT source of the skin). The first call creates the armature from the skin's joint names and its
// bind-shape matrix and records the Name_array in the import context.
void ImportSkeleton(ELEMENT skeleton, MODEL3D* model, ELEMENT instanceController);
// Creates the joint of node below parent (or as a root of root's chain when parent is null), numbered by the
// position of the node's sid among the recorded joint names. A node whose sid is not listed stays in the tree
// with index -1 and identity matrices, and its children are not read; otherwise the joint takes its bind
// matrix from the node and recurses into the child nodes of type JOINT, up to kMaxJointDepth levels (depth is
// that of node below the skeleton root).
void BuildJoint(ARMATURE* armature, ARMATURE_ROOT* root, ARMATURE_JOINT* parent, ELEMENT node, int depth = 0);
// Reads the inverse bind matrices into the joints and writes jointIndices and jointWeights of every vertex of
// the model's mesh: its (at most four) strongest usable influences, strongest first, not renormalised. An
// influence naming no joint of the table, or a weight the skin does not have, is not usable; a vertex left
// without influence weight gets joint 0 with weight 1. The influences are listed per position: a de-indexed mesh
// (MESH::vertexPositions) gives every vertex those of the position it was made from.
void ImportSkinWeights(ELEMENT instanceController, MODEL3D* model);
