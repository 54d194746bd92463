// Skinning under Mesa: the joint matrices the shader path sends to a real skinned program, read back from GL.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "animation/armature.h"
#include "animation/skin_upload.h"
#include "platform/gl.h"
#include "render/shader_program.h"
#include "tests/gl_test_support.h"

namespace fs = std::filesystem;

namespace
{
// A vertex stage that blends every vertex from its four joints, so all 40 elements of both arrays stay active.
const char* const kSkinnedVertexShader = R"(
uniform mat4 ModelViewProjectionMatrix;
uniform mat4 bind_shape_matrix;
uniform mat4 transformation_matrix[NUMERO_MAXIMO_JOINTS_POR_ARMATURE];
uniform mat4 inverse_bind_matrix[NUMERO_MAXIMO_JOINTS_POR_ARMATURE];
attribute vec4 joint_indices;
attribute vec4 joint_weights;

void main()
{
    vec4 p = bind_shape_matrix * gl_Vertex;
    vec4 skinned = vec4(0.0);
    for (int k = 0; k < NUMERO_MAXIMO_INFLUENCIAS_POR_VERTICE; ++k)
    {
        int j = int(joint_indices[k]);
        skinned += joint_weights[k] * (transformation_matrix[j] * (inverse_bind_matrix[j] * p));
    }
    gl_Position = ModelViewProjectionMatrix * skinned;
}
)";

const char* const kFlatFragmentShader = R"(
void main()
{
    gl_FragColor = vec4(1.0, 0.5, 0.25, 1.0);
}
)";

std::string WriteTemp(const std::string& name, const std::string& text)
{
    const fs::path dir = fs::path(TARN_BINARY_DIR) / "test-tmp" / "skinned";
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary) << text;
    return (dir / name).string();
}

// The skinned program of the tests, built through the engine like its own programs and made current.
SHADER_PROGRAM* BuildSkinnedProgram()
{
    EnsureGlWindow();
    SHADER_PROGRAM* program = BuildProgram(WriteTemp("skinned_vs.glsl", kSkinnedVertexShader).c_str(),
                                           WriteTemp("flat_fs.glsl", kFlatFragmentShader).c_str());
    GLint linked = GL_FALSE;
    glGetProgramiv(program->glProgram, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
    glUseProgram(program->glProgram);
    return program;
}

MATRIX4 Numbered(float base)
{
    MATRIX4 m;
    for (int i = 0; i < 16; ++i)
    {
        m.m[i] = base + float(i) * 0.25f;
    }
    return m;
}

MATRIX4 ReadUniform(const SHADER_PROGRAM* program, const char* name)
{
    MATRIX4 m;
    for (float& value : m.m)
    {
        value = -12345.0f;
    }
    const GLint location = glGetUniformLocation(program->glProgram, name);
    EXPECT_NE(location, -1) << name;
    glGetUniformfv(program->glProgram, location, m.m);
    return m;
}

void ExpectMatrixEq(const MATRIX4& actual, const MATRIX4& expected, const std::string& what)
{
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(actual.m[i], expected.m[i]) << what << " element " << i;
    }
}

std::string Indexed(const char* array, int index)
{
    char name[100];
    snprintf(name, sizeof(name), "%s[%d]", array, index);
    return name;
}
} // namespace

// 41 numbered joints in two trees, plus an unlisted joint (index -1) whose child is listed: joints 0..39 reach
// the program, joint 40 is never even looked up, and the unlisted joint's child is still sent.
TEST(SkinnedRender, UploadArmatureSendsTheFirstFortyJointsOfEveryTree)
{
    SHADER_PROGRAM* program = BuildSkinnedProgram();
    g_SkinnedProgram = program;

    const int jointCount = 41;
    ARMATURE armature(jointCount);
    armature.bindShapeMatrix = Numbered(-7.0f);
    ARMATURE_JOINT* joints[jointCount];
    for (int j = 0; j < jointCount; ++j)
    {
        joints[j] = new ARMATURE_JOINT;
        joints[j]->index = j;
        joints[j]->worldMatrix = Numbered(float(j));
        joints[j]->inverseBindMatrix = Numbered(100.0f + float(j));
        armature.array_total_joints[j] = joints[j];
    }
    // Tree one: 0 with children 1..19, the unlisted joint under 19 carrying 20. Tree two (second root entry):
    // the chain 21 -> 22 -> ... -> 40.
    ARMATURE_ROOT* first = new ARMATURE_ROOT;
    ARMATURE_ROOT* second = new ARMATURE_ROOT;
    AppendToList(&armature.roots, first);
    AppendToList(&armature.roots, second);
    AddRootJoint(first, joints[0]);
    for (int j = 1; j < 20; ++j)
    {
        AddChildJoint(joints[0], joints[j]);
    }
    ARMATURE_JOINT* unlisted = new ARMATURE_JOINT;
    unlisted->worldMatrix = Numbered(-50.0f);
    AddChildJoint(joints[19], unlisted);
    AddChildJoint(unlisted, joints[20]);
    AddRootJoint(second, joints[21]);
    for (int j = 22; j < jointCount; ++j)
    {
        AddChildJoint(joints[j - 1], joints[j]);
    }

    GlCallRecorder rec;
    UploadArmature(&armature);

    // One lookup and one send per name: the bind-shape matrix and two names for each of joints 0..39.
    EXPECT_EQ(rec.Count("glGetUniformLocation"), 1 + 2 * 40);
    EXPECT_EQ(rec.Count("glUniformMatrix4fv"), 1 + 2 * 40);
    for (int i = 0; i < program->uniformCacheCount; ++i)
    {
        EXPECT_EQ(std::string(program->uniformCache[i].name).find("[40]"), std::string::npos);
    }
    ExpectMatrixEq(ReadUniform(program, "bind_shape_matrix"), Numbered(-7.0f), "bind_shape_matrix");
    for (int j = 0; j < 40; ++j)
    {
        const std::string world = Indexed("transformation_matrix", j);
        const std::string inverse = Indexed("inverse_bind_matrix", j);
        ExpectMatrixEq(ReadUniform(program, world.c_str()), Numbered(float(j)), world);
        ExpectMatrixEq(ReadUniform(program, inverse.c_str()), Numbered(100.0f + float(j)), inverse);
    }

    // A second upload finds every name in the cache: no further GL lookups.
    rec.Clear();
    UploadArmature(&armature);
    EXPECT_EQ(rec.Count("glGetUniformLocation"), 0);
    EXPECT_EQ(rec.Count("glUniformMatrix4fv"), 1 + 2 * 40);
    g_SkinnedProgram = nullptr;
}

TEST(SkinnedRender, UploadArmatureWithoutSkinnedProgramSendsNothing)
{
    EnsureGlWindow();
    g_SkinnedProgram = nullptr;
    ARMATURE armature(1);
    ARMATURE_ROOT* root = new ARMATURE_ROOT;
    AppendToList(&armature.roots, root);
    ARMATURE_JOINT* joint = new ARMATURE_JOINT;
    joint->index = 0;
    armature.array_total_joints[0] = joint;
    AddRootJoint(root, joint);

    GlCallRecorder rec;
    UploadArmature(&armature);
    EXPECT_TRUE(rec.Calls().empty());
}
