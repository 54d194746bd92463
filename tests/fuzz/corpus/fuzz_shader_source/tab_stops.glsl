#include	"a.glsl"
#include "b.glsl"

#--
x

#--
y
