// Matrix uniforms sent by name through a program's location cache.
#include "render/matrix_uniform.h"

#include "platform/gl.h"

void SendMatrixUniform(SHADER_PROGRAM* program, const char* name, const MATRIX4& m)
{
    const int32_t location = GetUniformLocation(program, name);
    if (location != -1)
    {
        GL_CALL(glUniformMatrix4fv(location, 1, GL_FALSE, m.m));
    }
}
