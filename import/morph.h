// Morph controllers of the extended import: a node whose instance_controller names a `morph` draws the morph's
// base geometry, with its targets blended into the vertex positions at the weights the controller lists
// (MORPH_WEIGHT). Normals, texture coordinates and everything else keep the base geometry's values. The default
// import keeps its own handling of controllers.
#pragma once

#include <vector>

#include "import/element.h"

struct MESH;
class MODEL3D;

struct MORPH_TARGET
{
    ELEMENT geometry = nullptr; // the target's geometry element; null when its id names none
    float weight = 0.0f;        // as the controller lists it (0 when it lists fewer weights than targets)
};

struct MORPH
{
    ELEMENT base = nullptr; // the geometry the morph's `source` names, or null
    bool relative = false;  // method RELATIVE: targets are offsets; NORMALIZED (the default): whole shapes
    std::vector<MORPH_TARGET> targets;
};

// The `morph` of the controller an instance_controller names, or null (a skin, an unresolved url).
ELEMENT MorphOf(ELEMENT instanceController);
// The base geometry, the method and the targets with their weights of a morph element.
MORPH ReadMorph(ELEMENT morph);
// True when the node walk builds the node's model from a morph controller: the extended import, and the node's
// own (direct) instance_controller names a morph.
bool ImportsMorph(ELEMENT node);
// The model of such a node: the mesh of the base geometry bound to the instance's materials, the node transform
// (as for a geometry node), then BlendMorphTargets.
void ImportMorphNode(MODEL3D* model, bool topLevel, ELEMENT node);
// Moves the positions of mesh, imported from morph.base, to the targets' weights: NORMALIZED gives
// base + sum of w * (target - base), RELATIVE base + sum of w * target. A target with a non-zero weight is blended
// when its position source has as many entries as the base's, else it is reported and left out. Returns how many
// targets were blended.
int BlendMorphTargets(const MORPH& morph, MESH* mesh);
