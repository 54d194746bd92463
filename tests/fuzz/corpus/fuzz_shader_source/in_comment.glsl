// #include <a.glsl>
/* #include "b.glsl" */

#--
a

#--
b
