// Materials import: the material symbol of a `triangles` element is followed through instance -> bind_material
// -> instance_material -> material -> instance_effect -> effect -> profile_COMMON, and what is found there fills
// a fresh MATERIAL for the submesh. The engine's own reading takes up to two textures by the position of their
// surfaces, the emission colour and the transparency, and leaves everything else at the MATERIAL defaults. The
// extended import's reading (materials_extended.cpp) takes the shading model's colours, shininess and
// transparency, and the diffuse texture by reference, with its texture coordinate set.
#pragma once

#include "import/element.h"

#include <string>
#include <string_view>

struct COLOR4;
struct MATERIAL;
struct SUBMESH;
struct TEXTURE;

// Creates the submesh's MATERIAL when triangles names a material symbol and fills it by the reading of the
// import in force: textures are requested from the texture cache (relative to the document's directory).
void BindSubmeshMaterial(ELEMENT triangles, SUBMESH* submesh, ELEMENT instance);

// The engine's own reading.

// File path of the texture found for symbol, or empty. first is the index of the first profile_COMMON child
// examined for a 2D `surface` (0 or 1); failing a surface, the `texture` of a `diffuse` names the image. The
// image id "Map_" + name also matches name; a leading "file://" of the path is removed.
std::string FindMaterialTexture(ELEMENT instance, const std::string& symbol, int first);
// Copies emission and transparency of the symbol's blinn or phong effect into material and applies the glow
// rule (ApplyGlowRule).
void ReadEffectParameters(ELEMENT instance, const std::string& symbol, MATERIAL* material);

// The extended import's reading.

// Fills material from the symbol's effect: the first constant, lambert, phong or blinn of its profile_COMMON
// technique gives emission, ambient, diffuse, specular, shininess and the opacity of `transparent` and
// `transparency` in their `opaque` mode; a diffuse `texture` is followed through sampler2D and surface to its
// image, which becomes the material's only texture, sampled with the coordinate set that instance_material's
// bind_vertex_input names (else the lowest set of triangles). Other maps are reported and not drawn.
void ReadCommonProfileMaterial(ELEMENT triangles, ELEMENT instance, const std::string& symbol, MATERIAL* material);
// The colours, shininess and opacity part of ReadCommonProfileMaterial, without textures.
void ReadShadingParameters(ELEMENT instance, const std::string& symbol, MATERIAL* material);
// The file an image's URI names, as a path: a "file:" scheme removed ("file:///abs" is absolute, "file://rel" and
// "file:rel" relative), percent escapes decoded, backslashes taken as separators, a relative path put after
// baseDirectory, then "." and ".." segments resolved in the text, so that a directory named on the way need
// not exist. "C:/..." counts as absolute; a path that starts with a backslash counts as relative.
std::string ResolveImageUri(std::string_view uri, std::string_view baseDirectory);

// Shared by both readings.

// The instance_material of instance's bind_material whose symbol is symbol, or null.
ELEMENT InstanceMaterial(ELEMENT instance, std::string_view symbol);
// The material id the instance binds to symbol ("#id" without the "#"), or empty.
std::string_view MaterialTarget(ELEMENT instance, std::string_view symbol);
// The first child of library whose id is id, or null.
ELEMENT ChildWithId(ELEMENT library, std::string_view id);
// Reads up to four numbers of a `color` element into colour; a missing element or number keeps its value.
void ReadColorElement(ELEMENT color, COLOR4* colour);
// The glow rule: a see-through material (alpha below 0.8) whose emission is brighter than 1.35 blends
// premultiplied (blend mode 1) with its emission scaled by 0.75. True when it applied.
bool ApplyGlowRule(MATERIAL* material);
// Plain words for why a texture's image stayed empty, for the import report.
std::string ImageProblem(const TEXTURE* texture);
