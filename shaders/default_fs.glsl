// Fragment stage of the engine's default program: per-pixel Blinn-Phong lighting over the light slots, the
// material's textures modulating the surface colour (times its diffuse reflectance under the lights and its
// ambient reflectance under the ambient light), emission added on top and the material's transparency as the
// output alpha (the engine draws every mesh with alpha blending).
#include "lighting_common.glsl"

uniform sampler2D shader_texture_ids[NUMERO_MAXIMO_TEXTURAS_POR_MATERIAL];

varying vec3 v_WorldPosition;
varying vec3 v_WorldNormal;
varying vec2 v_TexCoord0;
varying vec2 v_TexCoord1;
varying float v_Orthographic;

// 1 up to attenuation_start, falling linearly to 0 at attenuation_end; a light with both at 0 never fades.
float DistanceAttenuation(LIGHT_SLOT light, float distanceToLight)
{
    if (light.attenuation_start == 0.0 && light.attenuation_end == 0.0)
    {
        return 1.0;
    }
    if (light.attenuation_end <= light.attenuation_start)
    {
        return distanceToLight <= light.attenuation_start ? 1.0 : 0.0;
    }
    return clamp((light.attenuation_end - distanceToLight) / (light.attenuation_end - light.attenuation_start),
                 0.0, 1.0);
}

// 1 inside the hotspot cone, 0 outside the falloff cone, a smooth step between; toLight points from the
// surface to the light, direction from the light's target to the light.
float SpotFactor(LIGHT_SLOT light, vec3 toLight)
{
    float cosAngle = dot(toLight, normalize(light.direction));
    float cosInner = cos(radians(light.hotspot_beam));
    float cosOuter = min(cos(radians(light.falloff)), cosInner - 0.0001);
    return smoothstep(cosOuter, cosInner, cosAngle);
}

vec4 SurfaceColor()
{
    vec4 color = vec4(1.0);
    if (g_DatosMaterial.numTextures > 0)
    {
        color *= texture2D(shader_texture_ids[0], v_TexCoord0);
    }
    if (g_DatosMaterial.numTextures > 1)
    {
        color *= texture2D(shader_texture_ids[1], v_TexCoord1);
    }
    return color;
}

void main()
{
    vec3 normal = normalize(v_WorldNormal);
    vec3 toEye = v_Orthographic > 0.5 ? normal : normalize(posicion_camara_world - v_WorldPosition);
    vec3 diffuseLight = g_LightModel.ambient * g_DatosMaterial.ambient;
    vec3 specularLight = vec3(0.0);

    for (int i = 0; i < MAX_LIGHTS; ++i)
    {
        LIGHT_SLOT light = g_Lights[i];
        vec3 toLight;
        float intensity = 1.0;
        if (light.type == LIGHT_TYPE_POINT || light.type == LIGHT_TYPE_SPOT)
        {
            vec3 offset = light.position - v_WorldPosition;
            float distanceToLight = length(offset);
            toLight = offset / max(distanceToLight, 0.0001);
            intensity = DistanceAttenuation(light, distanceToLight);
            if (light.type == LIGHT_TYPE_SPOT)
            {
                intensity *= SpotFactor(light, toLight);
            }
        }
        else if (light.type == LIGHT_TYPE_DIRECTIONAL)
        {
            toLight = normalize(light.direction);
        }
        else
        {
            continue;
        }
        float lambert = max(dot(normal, toLight), 0.0);
        if (lambert > 0.0)
        {
            vec3 halfVector = normalize(toLight + toEye);
            diffuseLight += light.diffuse * (lambert * intensity) * g_DatosMaterial.diffuse;
            specularLight +=
                light.diffuse * (pow(max(dot(normal, halfVector), 0.0), g_DatosMaterial.shininess) * intensity);
        }
    }

    vec4 surface = SurfaceColor();
    vec3 color = g_DatosMaterial.emission + surface.rgb * diffuseLight + g_DatosMaterial.specular * specularLight;
    gl_FragColor = vec4(color, surface.a * g_DatosMaterial.transparency);
}
