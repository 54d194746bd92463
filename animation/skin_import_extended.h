// Skin controllers as the extended import reads them. Joints are the nodes COLLADA names: a Name_array entry is
// a node's sid, searched below each of the instance_controller's skeleton roots (then, as exporters also write,
// a node's name or id, and at last anywhere in the scene); an IDREF_array entry is a node id. The bind-shape
// matrix and the inverse bind matrices are used as written, and without an animation the skin is drawn at the
// joints' own node transforms (any transform elements, composed in document order). Each joint is a root of the
// armature whose matrix is its whole transform relative to the controller's node, so joints may lie anywhere in
// the scene and several skins may share them. A vertex keeps its four strongest influences, renormalised; a
// vertex without influences follows the bind shape. What cannot be resolved goes to the import report.
#pragma once

#include "import/element.h"

class MODEL3D;

// The node walk's entry for a node with an instance_controller in the extended import: the model is placed by the
// node's own transform like a geometry node, gets the skinned mesh, the armature and the weights, and its
// vertices are skinned once at rest, so the mesh is where it is drawn before any tick.
void ImportControllerNodeExtended(MODEL3D* model, bool topLevel, ELEMENT node);
