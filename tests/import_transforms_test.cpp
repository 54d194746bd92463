// Node transforms of the scene import: matrix text read row by row into column-major storage, composition of
// translate/rotate/scale in document order, precedence of `matrix`, and the Z-up turn of top-level nodes only.
#include <gtest/gtest.h>

#include "import/document.h"
#include "import/element.h"
#include "import/import_context.h"
#include "import/transforms.h"
#include "math/matrix_stack.h"
#include "scene/scene.h"
#include "tests/gl_test_support.h"
#include "tests/import_test_support.h"

namespace
{

// Opens a document whose visual scene holds the given nodes; returns the visual scene's node elements.
std::vector<ELEMENT> OpenNodes(const std::string& nodes, const std::string& upAxis)
{
    std::string text =
        ColladaDocument(upAxis, RequiredLibraries(StandardGeometries(), "<visual_scene>" + nodes + "</visual_scene>"));
    EXPECT_TRUE(OpenDocument(WriteFixture("transforms.dae", text)));
    return ChildElements(DescendantElement(g_ImportContext.root, "visual_scene"));
}

MATRIX4 Identity()
{
    MATRIX4 m;
    SetIdentity(&m);
    return m;
}

MATRIX4 UpAxisTurn()
{
    MATRIX4 u = Identity();
    Rotate(&u, 90.0f, 1.0f, 0.0f, 0.0f);
    return u;
}

MATRIX4 Product(const MATRIX4& a, const MATRIX4& b)
{
    MATRIX4 out;
    Multiply(&out, &a, &b);
    return out;
}

void ExpectMatrixNear(const MATRIX4& actual, const MATRIX4& expected)
{
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_NEAR(actual[i], expected[i], 1e-6f) << "index " << i;
    }
}

VECTOR4 Apply(const MATRIX4& m, VECTOR4 v)
{
    VECTOR4 out;
    TransformVector4(&out, &m, &v);
    return out;
}

const char* kMatrixRows = "1 0 0 5  0 1 0 6  0 0 1 7  0 0 0 1";

TEST(ImportTransforms, MatrixTextIsReadRowByRow)
{
    std::vector<ELEMENT> nodes =
        OpenNodes("<node><matrix>1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16</matrix></node>", "Y_UP");
    MATRIX4 m = Identity();
    ReadNodeMatrix(ChildElement(nodes[0], "matrix"), true, &m);
    const float expected[16] = {1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16};
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(m[i], expected[i]) << i;
    }

    // Numbers missing from the text leave their elements as they were.
    NUMBER_STREAM shortText("2 3 4");
    MATRIX4 partial = Identity();
    ParseMatrixText(shortText, false, &partial);
    MATRIX4 expectedPartial = Identity();
    expectedPartial[0] = 2.0f;
    expectedPartial[4] = 3.0f;
    expectedPartial[8] = 4.0f;
    ExpectMatrixNear(partial, expectedPartial);
}

TEST(ImportTransforms, ZUpTurnsOnlyConvertedMatrices)
{
    std::vector<ELEMENT> nodes =
        OpenNodes(std::string("<node><matrix>") + kMatrixRows + "</matrix></node>", "Z_UP");
    ELEMENT matrix = ChildElement(nodes[0], "matrix");
    MATRIX4 converted = Identity();
    ReadNodeMatrix(matrix, true, &converted);
    EXPECT_FLOAT_EQ(converted[12], 5.0f);
    EXPECT_FLOAT_EQ(converted[13], 7.0f);
    EXPECT_FLOAT_EQ(converted[14], -6.0f);
    // Its rotation part maps +Z onto +Y.
    VECTOR4 z = Apply(converted, {0.0f, 0.0f, 1.0f, 0.0f});
    EXPECT_NEAR(z.x, 0.0f, 1e-6f);
    EXPECT_NEAR(z.y, 1.0f, 1e-6f);
    EXPECT_NEAR(z.z, 0.0f, 1e-6f);

    MATRIX4 nested = Identity();
    ReadNodeMatrix(matrix, false, &nested);
    EXPECT_EQ(nested[12], 5.0f);
    EXPECT_EQ(nested[13], 6.0f);
    EXPECT_EQ(nested[14], 7.0f);
}

TEST(ImportTransforms, ComposeFollowsDocumentOrderAndTurnsZUp)
{
    std::vector<ELEMENT> nodes = OpenNodes(R"(
<node><translate>5 6 7</translate></node>
<node><translate>1 0 0</translate><rotate>0 0 1 90</rotate><scale>2 3 4</scale>
  <lookat>0 0 1 0 0 0 0 1 0</lookat><skew>45 1 0 0 0 1 0</skew></node>
<node><rotate>0 0 1 90</rotate><translate>1 0 0</translate></node>
<node><rotate>1 0 0 30</rotate></node>
<node><translate>1 2</translate><scale>2</scale><rotate>0 0 1</rotate></node>
)",
                                               "Z_UP");
    MATRIX4 u = UpAxisTurn();
    MATRIX4 m;
    VECTOR3 t;

    // A top-level translate: U * T, translation output as written.
    ComposeNodeTransform(nodes[0], true, &m, &t);
    MATRIX4 translate = Identity();
    Translate(&translate, 5.0f, 6.0f, 7.0f);
    ExpectMatrixNear(m, Product(u, translate));
    EXPECT_FLOAT_EQ(m[12], 5.0f);
    EXPECT_FLOAT_EQ(m[13], 7.0f);
    EXPECT_FLOAT_EQ(m[14], -6.0f);
    EXPECT_EQ(t.x, 5.0f);
    EXPECT_EQ(t.y, 6.0f);
    EXPECT_EQ(t.z, 7.0f);
    // Nested: no turn.
    ComposeNodeTransform(nodes[0], false, &m, &t);
    ExpectMatrixNear(m, translate);

    // Post-multiplied in document order with the engine's Rotate unchanged; lookat and skew change nothing.
    MATRIX4 trs = Identity();
    Translate(&trs, 1.0f, 0.0f, 0.0f);
    Rotate(&trs, 90.0f, 0.0f, 0.0f, 1.0f);
    Scale(&trs, 2.0f, 3.0f, 4.0f);
    ComposeNodeTransform(nodes[1], false, &m, &t);
    ExpectMatrixNear(m, trs);
    MATRIX4 rt = Identity();
    Rotate(&rt, 90.0f, 0.0f, 0.0f, 1.0f);
    Translate(&rt, 1.0f, 0.0f, 0.0f);
    ComposeNodeTransform(nodes[2], false, &m, &t);
    ExpectMatrixNear(m, rt);
    EXPECT_EQ(t.x, 1.0f);

    // A top-level node with only a rotation still gets U.
    MATRIX4 r = Identity();
    Rotate(&r, 30.0f, 1.0f, 0.0f, 0.0f);
    ComposeNodeTransform(nodes[3], true, &m, &t);
    ExpectMatrixNear(m, Product(u, r));
    EXPECT_EQ(t.x, 0.0f);

    // Missing numbers: a translate reads 0, a scale 1, a short rotate is ignored.
    MATRIX4 partial = Identity();
    Translate(&partial, 1.0f, 2.0f, 0.0f);
    Scale(&partial, 2.0f, 1.0f, 1.0f);
    ComposeNodeTransform(nodes[4], false, &m, &t);
    ExpectMatrixNear(m, partial);
}

TEST(ImportTransforms, ComposeLeavesTheLoadStackAsItFoundIt)
{
    std::vector<ELEMENT> nodes = OpenNodes("<node><translate>1 2 3</translate></node>", "Z_UP");
    MATRIXSTACK stack(64);
    g_ImportContext.matrixStack = &stack;
    MATRIX4 m;
    VECTOR3 t;
    ComposeNodeTransform(nodes[0], true, &m, &t);
    EXPECT_EQ(stack.depth, 0);
    EXPECT_EQ(stack.top, &stack.items[0]);
    // On a full stack the composition still works and touches no slot outside it.
    while (stack.HasRoom())
    {
        stack.Push();
    }
    MATRIX4 full;
    ComposeNodeTransform(nodes[0], true, &full, &t);
    ExpectMatrixNear(full, m);
    EXPECT_EQ(stack.depth, 63);
    g_ImportContext.matrixStack = nullptr;
}

TEST(ImportTransforms, ImportedModelsUseMatrixFirstAndTurnOnlyTopLevelNodes)
{
    EnsureGlWindow();
    std::string nodes = std::string(R"(
<node name="top"><translate>5 6 7</translate><instance_geometry url="#tri"/>
  <node name="nested"><translate>1 2 3</translate><instance_geometry url="#tri"/></node>
</node>
<node name="both"><translate>9 9 9</translate><matrix>)") +
                        kMatrixRows + R"(</matrix><instance_geometry url="#tri"/></node>)";
    for (const char* axis : {"Z_UP", "Y_UP"})
    {
        bool zUp = std::string(axis) == "Z_UP";
        std::string text = ColladaDocument(
            axis, RequiredLibraries(StandardGeometries(), "<visual_scene>" + nodes + "</visual_scene>"));
        SCENE scene;
        MODEL3D* root = scene.AddModel(&scene.models);
        ASSERT_TRUE(LoadModelFileFrom(root, WriteFixture("placed.dae", text)));
        MODEL3D* top = ChildAt(root, 0);
        MODEL3D* nested = ChildAt(top, 0);
        MODEL3D* both = ChildAt(root, 1);
        EXPECT_FLOAT_EQ(top->nodeMatrix[12], 5.0f) << axis;
        EXPECT_FLOAT_EQ(top->nodeMatrix[13], zUp ? 7.0f : 6.0f) << axis;
        EXPECT_FLOAT_EQ(top->nodeMatrix[14], zUp ? -6.0f : 7.0f) << axis;
        MATRIX4 translate = Identity();
        Translate(&translate, 1.0f, 2.0f, 3.0f);
        ExpectMatrixNear(nested->nodeMatrix, translate);
        // The matrix wins over the translate next to it.
        EXPECT_FLOAT_EQ(both->nodeMatrix[12], 5.0f) << axis;
        EXPECT_FLOAT_EQ(both->nodeMatrix[13], zUp ? 7.0f : 6.0f) << axis;
        EXPECT_FLOAT_EQ(both->nodeMatrix[14], zUp ? -6.0f : 7.0f) << axis;
    }
}

TEST(ImportTransforms, ZeroRotationAxisIsNoRotation)
{
    EnsureGlWindow();
    const std::string nodes = R"(
<node name="top"><translate>1 2 3</translate><rotate>0 0 0 0</rotate><rotate>0 0 0 45</rotate>
  <instance_geometry url="#tri"/>
  <node name="child"><rotate>0 0 0 90</rotate><translate>4 5 6</translate><instance_geometry url="#tri"/></node>
</node>)";
    const std::string text =
        ColladaDocument("Y_UP", RequiredLibraries(StandardGeometries(), "<visual_scene>" + nodes + "</visual_scene>"));
    SCENE scene;
    MODEL3D* root = scene.AddModel(&scene.models);
    ASSERT_TRUE(LoadModelFileFrom(root, WriteFixture("zero_axis.dae", text)));
    MODEL3D* top = ChildAt(root, 0);
    ASSERT_NE(top, nullptr);
    MODEL3D* child = ChildAt(top, 0);
    ASSERT_NE(child, nullptr);
    MATRIX4 topExpected = Identity();
    Translate(&topExpected, 1.0f, 2.0f, 3.0f);
    ExpectMatrixNear(top->nodeMatrix, topExpected);
    MATRIX4 childExpected = Identity();
    Translate(&childExpected, 4.0f, 5.0f, 6.0f);
    ExpectMatrixNear(child->nodeMatrix, childExpected);
}

} // namespace
