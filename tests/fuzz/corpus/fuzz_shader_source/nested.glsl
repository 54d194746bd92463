#include "a.glsl"

#--
#include <b.glsl>
float f;

#--
float g;
