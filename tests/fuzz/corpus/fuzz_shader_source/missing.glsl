#include "none.glsl"
#include "a.glsl"

#--
a
