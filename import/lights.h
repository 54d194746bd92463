// Lights import: the lights placed by the top-level nodes of a visual scene. An ambient light sets the scene's
// ambient colour; point and spot lights become LIGHT actors with position, colour and the parameters of a
// `max_light` block in the light's `extra`; a spot light aims at the top-level node whose id is its own id
// followed by ".Target". Directional lights and cameras are not imported.
//
// The extended import (g_ImportOptions.extended) also imports directional lights (type 3), and reads a light
// without a max_light block from COLLADA's own fields instead (ReadCommonLightParameters), placed by the world
// transform of the node holding its instance, shining down that node's -Z axis (a spot's ".Target" node, when
// there is one, still decides its aim). What neither reads is reported (import_report.h).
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
// The light's extra/technique/max_light element, or null.
ELEMENT MaxLightBlock(ELEMENT light);
// COLLADA's own light fields onto the engine's, for kind 1 (point), 2 (spot) or 3 (directional):
// - multiplier = 1 / constant_attenuation (1 when it is 0 or absent);
// - the fall of 1 / (constant + linear d + quadratic d^2) becomes the engine's linear fade: attenuationStart is
//   the distance where the light has fallen to half its intensity at the light, attenuationEnd where it has
//   fallen to a twentieth (with constant 0: where the sum reaches 2 and 20). No linear or quadratic term: no
//   fade (both 0). Directional lights never fade;
// - falloff = falloff_angle (the full cone, degrees; 180 when absent); hotspot = the full angle at which
//   cos^falloff_exponent has fallen to half, at most the falloff (an exponent of 0 gives a sharp edge:
//   hotspot = falloff).
void ReadCommonLightParameters(ELEMENT light, LIGHT* target, int kind);
// The first direct child of the visual scene being imported whose id equals id, or null.
ELEMENT FindTopLevelNode(const std::string& id);
