#include "a.glsl

#--
a
