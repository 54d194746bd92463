// Materials import: the material symbol of a `triangles` element is followed through instance -> bind_material
// -> instance_material -> material -> instance_effect -> effect -> profile_COMMON to up to two texture images,
// the emission colour and the transparency, which fill a fresh MATERIAL for the submesh. Everything else keeps
// the MATERIAL defaults.
#pragma once

#include "import/element.h"

#include <string>

struct MATERIAL;
struct SUBMESH;

// Creates the submesh's MATERIAL when triangles names a material symbol, requests its textures from the texture
// cache (relative to the document's directory) and reads the effect's parameters.
void BindSubmeshMaterial(ELEMENT triangles, SUBMESH* submesh, ELEMENT instance);
// File path of the texture found for symbol, or empty. first is the index of the first profile_COMMON child
// examined for a 2D `surface` (0 or 1); failing a surface, the `texture` of a `diffuse` names the image. The
// image id "Map_" + name also matches name; a leading "file://" of the path is removed.
std::string FindMaterialTexture(ELEMENT instance, const std::string& symbol, int first);
// Copies emission and transparency of the symbol's blinn or phong effect into material and applies the glow
// rule: a see-through surface (transparency below 0.8) whose emission is brighter than 1.35 blends premultiplied
// (blend mode 1) with its emission scaled by 0.75.
void ReadEffectParameters(ELEMENT instance, const std::string& symbol, MATERIAL* material);
