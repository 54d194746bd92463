// Uniforms shared by the engine's vertex and fragment shaders: the light slots, the scene's ambient colour,
// the material and the camera. The engine fills them by these exact names; both stages include this file so
// the declarations agree when the program is linked. Limits and light types come from the engine's header.

struct LIGHT_SLOT
{
    int type;                // LIGHT_TYPE_NONE, _POINT, _SPOT or _DIRECTIONAL
    vec3 diffuse;            // colour times intensity
    vec3 position;           // world position (point and spot lights)
    vec3 direction;          // unit vector from the light's target towards the light (spot and directional)
    float attenuation_start; // world units: full intensity up to here
    float attenuation_end;   // world units: no light from here on; both 0 means no attenuation
    float hotspot_beam;      // degrees: half-angle of the full-intensity cone (spot)
    float falloff;           // degrees: half-angle beyond which the spot gives no light
};

struct LIGHT_MODEL
{
    vec3 ambient; // light reaching every surface from everywhere
};

struct DATOS_MATERIAL
{
    vec3 emission;           // colour the surface gives off by itself
    vec3 specular;           // colour of the highlights
    float transparency;      // opacity of the surface, written as the output alpha
    int numTextures;         // textures bound on units 0 and 1 (0, 1 or 2)
    vec2 offset_animacion0;  // texture-coordinate offset of unit 0
    vec2 offset_animacion1;  // texture-coordinate offset of unit 1
    vec3 diffuse;            // reflectance under the lights; multiplies the textures
    vec3 ambient;            // reflectance under the ambient light; multiplies the textures
    float shininess;         // exponent of the specular highlight
    int coord_set0;          // texture coordinates of unit 0: 0 the first set, 1 the second
};

uniform LIGHT_SLOT g_Lights[MAX_LIGHTS];
uniform LIGHT_MODEL g_LightModel;
uniform DATOS_MATERIAL g_DatosMaterial;
uniform vec3 posicion_camara_world;
