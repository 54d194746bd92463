// A light source for the shaders: a plain record filled by the importer or the demo and read every frame by
// the shader-uniform code. Its world position is the translation of its matrix.
#pragma once

#include "scene/actor.h"

// Light kinds, shared with every shader through the injected header.
constexpr int kLightTypeNone = 0;
constexpr int kLightTypePoint = 1;
constexpr int kLightTypeSpot = 2;
constexpr int kLightTypeDirectional = 3;

class LIGHT : public ACTOR
{
public:
    int type = kLightTypeNone;
    VECTOR3 target = {0.0f, 0.0f, 1.0f}; // world point aimed at (spot and directional lights)
    COLOR4 color = {0.0f, 0.0f, 0.0f, 0.0f};
    float multiplier = 1.0f;       // intensity factor on the colour
    float attenuationStart = 0.0f; // world units
    float attenuationEnd = 0.0f;   // world units
    float hotspot = 0.0f;          // full inner cone angle, degrees
    float falloff = 0.0f;          // full outer cone angle, degrees
    int slot = 0;                  // position in the scene's light list, also the shader slot

    LIGHT() = default;
    ~LIGHT() override = default;
};

// The values the shaders receive for one light, derived from its fields.
struct LIGHT_SHADER_VALUES
{
    int type;
    VECTOR3 diffuse;   // color.rgb * multiplier
    VECTOR3 position;  // world position (translation of matrix)
    VECTOR3 direction; // unit vector from target to position; (0, 0, 1) when they coincide
    float attenuationStart;
    float attenuationEnd;
    float hotspotHalf; // degrees
    float falloffHalf; // degrees
};

LIGHT_SHADER_VALUES ComputeLightShaderValues(const LIGHT* light);
