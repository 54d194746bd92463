// Sending one matrix uniform by name: the location comes from the program's name cache, and a name the
// program does not have (location -1) sends nothing. Used by the shader path of skinning, whose joint
// matrices are addressed by formatted names rather than by locations looked up at link time.
#pragma once

#include "math/matrix.h"
#include "render/shader_program.h"

// glUniformMatrix4fv(location of name, 1 matrix, not transposed, m) on the current program; nothing when the
// program lacks the uniform.
void SendMatrixUniform(SHADER_PROGRAM* program, const char* name, const MATRIX4& m);
