// The values the shaders receive for a light.
#include "scene/light.h"

#include <cmath>

LIGHT_SHADER_VALUES ComputeLightShaderValues(const LIGHT* light)
{
    LIGHT_SHADER_VALUES v;
    v.type = light->type;
    v.diffuse = {light->color.r * light->multiplier, light->color.g * light->multiplier,
                 light->color.b * light->multiplier};
    v.position = {light->matrix.m[12], light->matrix.m[13], light->matrix.m[14]};
    const float dx = v.position.x - light->target.x;
    const float dy = v.position.y - light->target.y;
    const float dz = v.position.z - light->target.z;
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // A light placed on its own target has no direction; it is given a fixed one rather than NaN.
    if (length > 0.0f && std::isfinite(length))
    {
        v.direction = {dx / length, dy / length, dz / length};
    }
    else
    {
        v.direction = {0.0f, 0.0f, 1.0f};
    }
    v.attenuationStart = light->attenuationStart;
    v.attenuationEnd = light->attenuationEnd;
    v.hotspotHalf = light->hotspot * 0.5f;
    v.falloffHalf = light->falloff * 0.5f;
    return v;
}
