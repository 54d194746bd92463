#include  <a.glsl>
#include "b.glsl"
void main() {}

#--
uniform vec3 g;

#--
varying vec2 uv;
