// Skin controller import: the influences each vertex keeps, the joint trees built from the skeleton nodes, the
// armature's table and matrices, the bind-pose copy, and documents whose counts, names or depth do not fit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "animation/armature.h"
#include "animation/skin_import.h"
#include "import/document.h"
#include "import/import_context.h"
#include "math/matrix_stack.h"
#include "render/vertex.h"
#include "scene/model.h"
#include "scene/scene.h"
#include "scene/scene_globals.h"
#include "tests/gl_test_support.h"
#include "tests/import_test_support.h"

namespace
{
// The parts of a skinned fixture document that the tests vary. The mesh has vertexCount vertices at
// x = 0, 1, 2, ... on the x axis (normals +y) and one triangle.
struct SKIN_DOCUMENT
{
    std::string upAxis = "Y_UP";
    int vertexCount = 3;
    std::string jointCount = "3";
    std::string jointNames = "J0 J1 J2";
    std::string bindShape = "1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1";
    std::string inverseBinds = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1  1 0 0 -1 0 1 0 0 0 0 1 0 0 0 0 1  "
                               "1 0 0 -2 0 1 0 0 0 0 1 0 0 0 0 1";
    std::string weightCount = "2";
    std::string weights = "1 0.5";
    std::string vcount = "1 1 1";
    std::string v = "0 0 1 0 2 0";
    std::string skeletons = "<skeleton>#Root</skeleton>";
    // Joint nodes: Root (sid J0) -> Mid (sid J1) -> Tip (sid J2), each translated by 1 along x.
    std::string jointNodes = R"(<node id="Root" sid="J0" type="JOINT"><translate>0 0 0</translate>
        <node id="Mid" sid="J1" type="JOINT"><translate>1 0 0</translate>
          <node id="Tip" sid="J2" type="JOINT"><matrix>1 0 0 1 0 1 0 0 0 0 1 0 0 0 0 1</matrix></node>
        </node></node>)";
    // Straight below the visual scene: a top-level node.
    std::string controllerNode = R"(<node id="Skinned" name="Skinned"><translate>5 5 5</translate>
        <instance_controller url="#skin">SKELETONS</instance_controller></node>)";
    // The mesh's primitive elements (a VERTEX input names "#g-vertices").
    std::string primitives = "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#g-vertices\" "
                             "offset=\"0\"/><p>0 1 2</p></triangles>";

    std::string Text() const
    {
        std::string positions;
        std::string normals;
        for (int i = 0; i < vertexCount; ++i)
        {
            positions += std::to_string(i) + " 0 0 ";
            normals += "0 1 0 ";
        }
        const std::string geometry =
            "<geometry id=\"g\"><mesh><source id=\"g-positions\"><float_array id=\"gp\" count=\"" +
            std::to_string(3 * vertexCount) + "\">" + positions +
            "</float_array></source><source id=\"g-normals\"><float_array id=\"gn\" count=\"" +
            std::to_string(3 * vertexCount) + "\">" + normals +
            "</float_array></source><vertices id=\"g-vertices\"><input semantic=\"POSITION\" "
            "source=\"#g-positions\"/></vertices>" +
            primitives + "</mesh></geometry>";
        const std::string controller =
            "<library_controllers><controller id=\"skin\"><skin source=\"#g\"><bind_shape_matrix>" + bindShape +
            "</bind_shape_matrix><source id=\"skin-joints\"><Name_array id=\"skin-joints-array\" count=\"" +
            jointCount + "\">" + jointNames +
            "</Name_array><technique_common><accessor><param name=\"JOINT\" type=\"name\"/></accessor>"
            "</technique_common></source><source id=\"skin-binds\"><float_array id=\"skin-binds-array\">" +
            inverseBinds +
            "</float_array><technique_common><accessor><param name=\"TRANSFORM\" type=\"float4x4\"/></accessor>"
            "</technique_common></source><source id=\"skin-weights\"><float_array id=\"skin-weights-array\" "
            "count=\"" +
            weightCount + "\">" + weights +
            "</float_array><technique_common><accessor><param name=\"WEIGHT\" type=\"float\"/></accessor>"
            "</technique_common></source><vertex_weights count=\"" +
            std::to_string(vertexCount) + "\"><vcount>" + vcount + "</vcount><v>" + v +
            "</v></vertex_weights></skin></controller></library_controllers>";
        std::string node = controllerNode;
        node.replace(node.find("SKELETONS"), 9, skeletons);
        return ColladaDocument(upAxis, controller + RequiredLibraries(geometry, "<visual_scene id=\"s\">" + jointNodes +
                                                                                    node + "</visual_scene>"));
    }
};

// Loads the document into a fresh root of scene; returns the first model that has a mesh (the skinned one).
MODEL3D* LoadSkinned(SCENE& scene, const SKIN_DOCUMENT& document, const std::string& file = "skin.dae")
{
    EnsureGlWindow();
    MODEL3D* root = scene.AddModel(&scene.models);
    EXPECT_TRUE(LoadModelFileFrom(root, WriteFixture(file, document.Text())));
    std::vector<MODEL3D*> pending = {root};
    while (!pending.empty())
    {
        MODEL3D* model = pending.back();
        pending.pop_back();
        if (model->mesh)
        {
            return model;
        }
        for (MODEL3D* child = model->firstChild; child; child = NextInList(child))
        {
            pending.push_back(child);
        }
    }
    ADD_FAILURE() << "no skinned model";
    return nullptr;
}

MATRIX4 Identity()
{
    MATRIX4 m;
    SetIdentity(&m);
    return m;
}

MATRIX4 TranslationX(float x)
{
    MATRIX4 m = Identity();
    m.m[12] = x;
    return m;
}

void ExpectMatrixNear(const MATRIX4& actual, const MATRIX4& expected, const std::string& what)
{
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_NEAR(actual.m[i], expected.m[i], 1e-6f) << what << " element " << i;
    }
}

struct SLOTS
{
    float joints[4];
    float weights[4];
};

void ExpectSlots(const VERTEX& vertex, const SLOTS& expected, const std::string& what)
{
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(vertex.jointIndices[k], expected.joints[k]) << what << " slot " << k;
        EXPECT_FLOAT_EQ(vertex.jointWeights[k], expected.weights[k]) << what << " slot " << k;
    }
}
} // namespace

// Each vertex of one document is a case of the selection of at most four influences.
TEST(SkinImport, EachVertexKeepsItsFourStrongestUsableInfluences)
{
    SKIN_DOCUMENT document;
    document.weights = "0.3 0.25 0.2 0.1 0.05 0.5 0 0.7";
    document.weightCount = "8";
    const struct
    {
        const char* what;
        const char* vcount;
        const char* v;
        SLOTS expected;
    } cases[] = {
        // Weights 0.1, 0.3, 0.05, 0.2, 0.1, 0.25: the first of the two 0.1 influences (joint 0) wins its slot.
        {"six influences", "6", "0 3  1 0  2 4  2 2  1 3  0 1", {{1, 0, 2, 0}, {0.3f, 0.25f, 0.2f, 0.1f}}},
        {"vcount 0", "0", "", {{0, 0, 0, 0}, {1, 0, 0, 0}}},
        {"equal weights in document order", "2", "2 5  1 5", {{2, 1, 0, 0}, {0.5f, 0.5f, 0, 0}}},
        {"all weights zero", "2", "1 6  2 6", {{0, 2, 0, 0}, {1, 0, 0, 0}}},
        {"bind-shape joint -1 kept", "2", "-1 7  1 2", {{-1, 1, 0, 0}, {0.7f, 0.2f, 0, 0}}},
        // Joint 3 and joint -2 are outside the three-joint table, weight index 8 and -1 outside the weights.
        {"unusable influences skipped", "5", "3 7  1 1  -2 7  2 8  0 -1", {{1, 0, 0, 0}, {0.25f, 0, 0, 0}}},
        {"only unusable influences", "1", "7 0", {{0, 0, 0, 0}, {1, 0, 0, 0}}},
    };
    const int caseCount = int(sizeof(cases) / sizeof(cases[0]));
    document.vertexCount = caseCount;
    document.vcount.clear();
    document.v.clear();
    for (const auto& c : cases)
    {
        document.vcount += std::string(c.vcount) + " ";
        document.v += std::string(c.v) + " ";
    }
    SCENE scene;
    MODEL3D* model = LoadSkinned(scene, document);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->mesh->vertices.count, caseCount);
    const VERTEX* vertices = model->mesh->vertices.Vertices();
    for (int i = 0; i < caseCount; ++i)
    {
        ExpectSlots(vertices[i], cases[i].expected, cases[i].what);
    }
    // Not rescaled: the six-influence vertex keeps 0.85 of its weight.
    EXPECT_NEAR(vertices[0].jointWeights[0] + vertices[0].jointWeights[1] + vertices[0].jointWeights[2] +
                    vertices[0].jointWeights[3],
                0.85f, 1e-6f);
}

// Streams that end before the mesh does: the vertices they do not reach get joint 0 with weight 1, and a pair
// cut in half is no influence.
TEST(SkinImport, VerticesBeyondShortWeightStreamsGetJointZero)
{
    SKIN_DOCUMENT document;
    document.vertexCount = 5;
    document.weights = "0.6 0.4";
    document.vcount = "2 2 2"; // three vertices listed
    document.v = "1 0 2 1  2 1 1 0  2 0 1";
    SCENE scene;
    MODEL3D* model = LoadSkinned(scene, document);
    ASSERT_NE(model, nullptr);
    const VERTEX* vertices = model->mesh->vertices.Vertices();
    ExpectSlots(vertices[0], {{1, 2, 0, 0}, {0.6f, 0.4f, 0, 0}}, "vertex 0");
    ExpectSlots(vertices[1], {{1, 2, 0, 0}, {0.6f, 0.4f, 0, 0}}, "vertex 1");
    ExpectSlots(vertices[2], {{2, 0, 0, 0}, {0.6f, 0, 0, 0}}, "vertex 2, second pair cut");
    ExpectSlots(vertices[3], {{0, 0, 0, 0}, {1, 0, 0, 0}}, "vertex 3");
    ExpectSlots(vertices[4], {{0, 0, 0, 0}, {1, 0, 0, 0}}, "vertex 4");
}

TEST(SkinImport, ArmatureTreeTableAndMatricesFollowTheDocument)
{
    SKIN_DOCUMENT document;
    document.bindShape = "1 0 0 3  0 1 0 0  0 0 1 0  0 0 0 1";
    document.controllerNode = "<node id=\"Group\" name=\"Group\">" + document.controllerNode + "</node>";
    SCENE scene;
    MODEL3D* model = LoadSkinned(scene, document);
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(model->mesh->skinned);
    ARMATURE* armature = model->armature;
    ASSERT_NE(armature, nullptr);
    EXPECT_EQ(armature->jointCount, 3);
    ExpectMatrixNear(armature->bindShapeMatrix, TranslationX(3.0f), "bind shape");
    ASSERT_EQ(armature->roots.count, 1);
    const ARMATURE_ROOT* root = armature->roots.first;
    EXPECT_EQ(root->chainLength, 1);
    ARMATURE_JOINT* joints[3] = {armature->GetJoint(0), armature->GetJoint(1), armature->GetJoint(2)};
    ASSERT_TRUE(joints[0] && joints[1] && joints[2]);
    EXPECT_EQ(root->firstJoint, joints[0]);
    const char* names[] = {"Root", "Mid", "Tip"};
    for (int j = 0; j < 3; ++j)
    {
        EXPECT_EQ(joints[j]->name, names[j]);
        EXPECT_EQ(joints[j]->index, j);
        EXPECT_EQ(joints[j]->parent, j == 0 ? nullptr : joints[j - 1]);
        EXPECT_EQ(joints[j]->childCount, j == 2 ? 0 : 1);
        // Joints at 0, 1 and 2 along x, whatever form their node transform takes; the inverse bind matrices
        // are read row by row.
        ExpectMatrixNear(joints[j]->bindMatrix, TranslationX(j == 0 ? 0.0f : 1.0f), names[j]);
        ExpectMatrixNear(joints[j]->inverseBindMatrix, TranslationX(-float(j)), names[j]);
    }
    // A nested controller node is not turned, and its own transform elements are not read.
    ExpectMatrixNear(model->nodeMatrix, Identity(), "nested node matrix");

    // Joint matrices compose down the chain when the armature is posed.
    g_ModelMatrixStack = new MATRIXSTACK(64);
    PoseArmature(model);
    ExpectMatrixNear(joints[2]->worldMatrix, TranslationX(2.0f), "posed Tip");
    delete g_ModelMatrixStack;
    g_ModelMatrixStack = nullptr;
}

// A controller node straight below the visual scene is turned by 90 degrees about +X in a Y-up document too.
TEST(SkinImport, TopLevelControllerNodeIsTurnedWhateverTheUpAxis)
{
    for (const char* axis : {"Y_UP", "Z_UP"})
    {
        SKIN_DOCUMENT document;
        document.upAxis = axis;
        document.jointNodes = R"(<node id="Root" sid="J0" type="JOINT"/>)";
        SCENE scene;
        MODEL3D* model = LoadSkinned(scene, document, std::string(axis) + ".dae");
        ASSERT_NE(model, nullptr);
        MATRIX4 turned = Identity();
        Rotate(&turned, 90.0f, 1.0f, 0.0f, 0.0f);
        ExpectMatrixNear(model->nodeMatrix, turned, axis);
        EXPECT_NEAR(model->nodeMatrix.m[12], 0.0f, 1e-6f) << "the node's translate is not read";
    }
}

// The bind pose is copied after the weights are written, so it carries them too.
TEST(SkinImport, BindPoseVerticesCarryTheWeights)
{
    SKIN_DOCUMENT document;
    document.vcount = "2 1 1";
    document.v = "1 1 2 1 2 0 0 0";
    SCENE scene;
    MODEL3D* model = LoadSkinned(scene, document);
    ASSERT_NE(model, nullptr);
    const VERTEXBUFFER& drawn = model->mesh->vertices;
    const VERTEXBUFFER& bindPose = model->mesh->bindPoseVertices;
    ASSERT_EQ(bindPose.count, drawn.count);
    EXPECT_EQ(bindPose.dynamic, 0);
    EXPECT_EQ(drawn.dynamic, 1);
    EXPECT_EQ(bindPose.Vertices()[0].jointIndices[1], 2.0f);
    EXPECT_EQ(bindPose.Vertices()[0].jointWeights[0], 0.5f);
    for (int i = 0; i < drawn.count; ++i)
    {
        EXPECT_EQ(std::memcmp(&bindPose.Vertices()[i], &drawn.Vertices()[i], sizeof(VERTEX)), 0) << i;
    }
}

// A skeleton node whose sid is not a listed joint name stays in the tree with index -1 and identity matrices;
// its children are not read. The listed joint without a node is reported while the inverse bind matrices are
// read, and its 16 numbers are skipped so the next joint still gets its own matrix.
TEST(SkinImport, UnlistedNodesAndNodelessJointNames)
{
    SKIN_DOCUMENT document;
    document.jointCount = "3";
    document.jointNames = "J0 Missing J2";
    document.jointNodes = R"(<node id="Root" sid="J0" type="JOINT"><translate>1 0 0</translate>
        <node id="Stray" sid="J1" type="JOINT"><translate>7 0 0</translate>
          <node id="Hidden" sid="J2" type="JOINT"/></node>
        <node id="Tip" sid="J2" type="JOINT"><translate>1 0 0</translate></node></node>)";
    SCENE scene;
    testing::internal::CaptureStdout();
    MODEL3D* model = LoadSkinned(scene, document);
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_NE(model, nullptr);
    ARMATURE* armature = model->armature;
    ASSERT_NE(armature, nullptr);
    EXPECT_EQ(output, "\nGetJoint(1) va a fallar: array_total_joints[cual] == NULL\nNum total de joints: 3");

    ARMATURE_JOINT* root = armature->GetJoint(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(armature->GetJoint(1), nullptr);
    ASSERT_EQ(root->childCount, 2);
    ARMATURE_JOINT* stray = root->firstChild;
    EXPECT_EQ(stray->name, "Stray");
    EXPECT_EQ(stray->index, -1);
    EXPECT_EQ(stray->childCount, 0);
    ExpectMatrixNear(stray->bindMatrix, Identity(), "unlisted bind");
    ExpectMatrixNear(stray->inverseBindMatrix, Identity(), "unlisted inverse bind");
    ARMATURE_JOINT* tip = armature->GetJoint(2);
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->name, "Tip");
    EXPECT_EQ(stray->nextSibling, tip);
    ExpectMatrixNear(tip->inverseBindMatrix, TranslationX(-2.0f), "joint after the skipped one");
}

// Two skeleton elements give two roots of one armature, created once from the first.
TEST(SkinImport, TwoSkeletonsGiveTwoRootsOfOneArmature)
{
    SKIN_DOCUMENT document;
    document.bindShape = "1 0 0 4  0 1 0 0  0 0 1 0  0 0 0 1";
    document.jointNodes = R"(<node id="Root" sid="J0" type="JOINT"><node id="Mid" sid="J1" type="JOINT"/></node>
        <node id="Other" sid="J2" type="JOINT"><translate>0 3 0</translate></node>)";
    document.skeletons = "<skeleton>#Root</skeleton><skeleton>#Other</skeleton>";
    SCENE scene;
    MODEL3D* model = LoadSkinned(scene, document);
    ASSERT_NE(model, nullptr);
    ARMATURE* armature = model->armature;
    ASSERT_NE(armature, nullptr);
    ASSERT_EQ(armature->roots.count, 2);
    EXPECT_EQ(armature->jointCount, 3);
    ExpectMatrixNear(armature->bindShapeMatrix, TranslationX(4.0f), "bind shape");
    EXPECT_EQ(armature->roots.first->firstJoint, armature->GetJoint(0));
    EXPECT_EQ(armature->roots.first->next->firstJoint, armature->GetJoint(2));
    ASSERT_NE(armature->GetJoint(1), nullptr);
    EXPECT_EQ(armature->GetJoint(1)->parent, armature->GetJoint(0));
    EXPECT_EQ(armature->GetJoint(2)->bindMatrix.m[13], 3.0f);
}

// A controller instance without skeleton gets its skinned mesh and bind pose but no armature and no weights.
TEST(SkinImport, NoSkeletonNoArmature)
{
    SKIN_DOCUMENT document;
    document.skeletons = "";
    SCENE scene;
    MODEL3D* model = LoadSkinned(scene, document);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->armature, nullptr);
    EXPECT_EQ(model->mesh->vertices.count, 3);
    EXPECT_EQ(model->mesh->bindPoseVertices.count, 3);
    EXPECT_EQ(model->mesh->vertices.Vertices()[1].jointWeights[0], 0.0f);
}

// Counts that promise more than the document holds: the joint table is as large as the names listed, never
// as large as the count says.
TEST(SkinImport, JointCountIsBoundedByTheNamesPresent)
{
    const struct
    {
        const char* count;
        int expected;
    } cases[] = {{"2000000000", 3}, {"4294967295", 3}, {"2", 2}, {"0", 0}};
    for (const auto& c : cases)
    {
        SKIN_DOCUMENT document;
        document.jointCount = c.count;
        SCENE scene;
        MODEL3D* model = LoadSkinned(scene, document, std::string("count") + c.count + ".dae");
        ASSERT_NE(model, nullptr);
        ASSERT_NE(model->armature, nullptr) << c.count;
        EXPECT_EQ(model->armature->jointCount, c.expected) << c.count;
        // A sid beyond the table is not a joint number: "J2" with a table of two is unlisted.
        for (int j = 0; j < model->armature->jointCount; ++j)
        {
            ASSERT_NE(model->armature->GetJoint(j), nullptr);
            EXPECT_EQ(model->armature->GetJoint(j)->index, j);
        }
    }
}

// A skeleton nested deeper than the model matrix stack could pose is cut at kMaxJointDepth levels; posing and
// skinning the model then stay within the stack.
TEST(SkinImport, DeepSkeletonIsCutAtTheJointDepthLimit)
{
    const int depth = 150;
    SKIN_DOCUMENT document;
    document.jointCount = std::to_string(depth);
    document.jointNames.clear();
    document.inverseBinds.clear();
    document.jointNodes.clear();
    for (int j = 0; j < depth; ++j)
    {
        document.jointNames += "J" + std::to_string(j) + " ";
        document.inverseBinds += "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 ";
        document.jointNodes += "<node id=\"N" + std::to_string(j) + "\" sid=\"J" + std::to_string(j) +
                               "\" type=\"JOINT\"><translate>0 1 0</translate>";
    }
    for (int j = 0; j < depth; ++j)
    {
        document.jointNodes += "</node>";
    }
    document.skeletons = "<skeleton>#N0</skeleton>";
    SCENE scene;
    testing::internal::CaptureStdout();
    MODEL3D* model = LoadSkinned(scene, document);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(model, nullptr);
    ARMATURE* armature = model->armature;
    ASSERT_NE(armature, nullptr);
    EXPECT_EQ(armature->jointCount, depth);
    int built = 0;
    for (const ARMATURE_JOINT* joint = armature->roots.first->firstJoint; joint; joint = joint->firstChild)
    {
        ++built;
    }
    EXPECT_EQ(built, kMaxJointDepth);
    EXPECT_NE(armature->GetJoint(kMaxJointDepth - 1), nullptr);
    EXPECT_EQ(armature->GetJoint(kMaxJointDepth), nullptr);

    g_ModelMatrixStack = new MATRIXSTACK(64);
    PoseArmature(model);
    EXPECT_EQ(g_ModelMatrixStack->depth, 0);
    EXPECT_EQ(g_ModelMatrixStack->overflowDepth, 0);
    // Every built joint was posed: the deepest stands kMaxJointDepth units up.
    EXPECT_FLOAT_EQ(armature->GetJoint(kMaxJointDepth - 1)->worldMatrix.m[13], float(kMaxJointDepth));
    delete g_ModelMatrixStack;
    g_ModelMatrixStack = nullptr;
}

// A skinned mesh whose triangles use several offsets is de-indexed; the influences are listed per position, and
// every vertex made from a position takes that position's joints and weights, in the bind pose copy too.
TEST(SkinImport, DeIndexedVerticesTakeTheWeightsOfTheirPosition)
{
    SKIN_DOCUMENT document;
    document.vertexCount = 4;
    document.weightCount = "4";
    document.weights = "1 0.5 0.25 0.75";
    document.vcount = "1 1 2 1";
    document.v = "0 0  1 0  1 2 2 3  2 1";
    // Positions 0..3 at x = 0..3; the normal index (offset 1) splits positions 0 and 2 into two vertices each.
    document.primitives = "<triangles count=\"2\"><input semantic=\"VERTEX\" source=\"#g-vertices\" offset=\"0\"/>"
                          "<input semantic=\"NORMAL\" source=\"#g-normals\" offset=\"1\"/>"
                          "<p>0 0 1 0 2 0  2 1 3 1 0 1</p></triangles>";
    SCENE scene;
    MODEL3D* model = LoadSkinned(scene, document);
    ASSERT_NE(model, nullptr);
    const MESH* mesh = model->mesh;
    ASSERT_EQ(mesh->vertices.count, 6);
    ASSERT_EQ(mesh->bindPoseVertices.count, 6);
    const SLOTS byPosition[4] = {{{0, 0, 0, 0}, {1, 0, 0, 0}},
                                 {{1, 0, 0, 0}, {1, 0, 0, 0}},
                                 {{2, 1, 0, 0}, {0.75f, 0.25f, 0, 0}},
                                 {{2, 0, 0, 0}, {0.5f, 0, 0, 0}}};
    for (int i = 0; i < 6; ++i)
    {
        const int position = static_cast<int>(mesh->bindPoseVertices.Vertices()[i].position[0]);
        ASSERT_GE(position, 0);
        ASSERT_LT(position, 4);
        ExpectSlots(mesh->bindPoseVertices.Vertices()[i], byPosition[position], "vertex " + std::to_string(i));
    }
}
