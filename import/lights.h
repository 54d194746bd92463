// Lights import: the lights placed by the top-level nodes of a visual scene. An ambient light sets the scene's
// ambient colour; point and spot lights become LIGHT actors with position, colour and the parameters of a
// `max_light` block in the light's `extra`; a spot light aims at the top-level node whose id is its own id
// followed by ".Target". Directional lights and cameras are not imported.
#pragma once

#include "import/element.h"

#include <string>

#include "math/matrix.h"

class LIGHT;
class SCENE;

// One light at most per top-level node (its first instance_light, breadth-first), placed by that node.
void ImportLights(ELEMENT visualScene, SCENE* scene);
// position := the node's translation (turned to Y-up for a Z-up document); matrix := identity with that
// translation. Rotation and scale of the node are not kept.
void ReadLightPlacement(ELEMENT node, LIGHT* light);
// destination := (r, g, b, 1) from the first `color` below the light element; unchanged when there is none.
void ReadLightColor(ELEMENT light, COLOR4* destination);
// Writes the defaults (multiplier 1, everything else 0), then the values of the light's max_light block: the far
// attenuation range when use_far_attenuation is non-zero, the cone angles for spot lights (kind 2).
void ReadMaxLightParameters(ELEMENT light, LIGHT* target, int kind);
// The first direct child of the visual scene being imported whose id equals id, or null.
ELEMENT FindTopLevelNode(const std::string& id);
