// Vertex stage of the engine's default program: static meshes and meshes already skinned on the CPU.
// Positions, normals and both texture-coordinate sets arrive through the fixed-function client arrays.
#include  <lighting_common.glsl>

uniform mat4 ModelViewProjectionMatrix; // projection * view * world
uniform mat4 ProjectionMatrix;          // projection alone
uniform mat4 WorldMatrix;               // model to world
uniform mat4 NormalMatrix;              // transpose of the inverse of WorldMatrix

varying vec3 v_WorldPosition;
varying vec3 v_WorldNormal;
varying vec2 v_TexCoord0;
varying vec2 v_TexCoord1;
varying float v_Orthographic; // 1 under an orthographic projection, which has no eye point

void main()
{
    v_WorldPosition = (WorldMatrix * gl_Vertex).xyz;
    v_WorldNormal = (NormalMatrix * vec4(gl_Normal, 0.0)).xyz;
    vec2 coords0 = g_DatosMaterial.coord_set0 == 1 ? gl_MultiTexCoord1.st : gl_MultiTexCoord0.st;
    v_TexCoord0 = coords0 + g_DatosMaterial.offset_animacion0;
    v_TexCoord1 = gl_MultiTexCoord1.st + g_DatosMaterial.offset_animacion1;
    // A perspective projection has (0, 0, -1, 0) as its last row, an orthographic one (0, 0, 0, 1).
    v_Orthographic = ProjectionMatrix[3][3] == 1.0 ? 1.0 : 0.0;
    gl_Position = ModelViewProjectionMatrix * gl_Vertex;
}
