// The scene side of the extended import (g_ImportOptions.extended) against the default one: instance_node
// followed as if the named node stood in its place (cycles and runaway chains cut off and reported), the visual
// scene the document's scene element names, X-up documents turned to Y-up, lights read from COLLADA's own fields,
// and the report of what each mode leaves out.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "import/document.h"
#include "import/import_context.h"
#include "import/import_report.h"
#include "scene/scene.h"
#include "tests/gl_test_support.h"
#include "tests/import_test_support.h"

namespace
{

// Wraps the nodes in a single visual scene and hands the result to ColladaDocument. What is passed
// as extra lands in front of the required libraries, so lights, cameras and library nodes stand
// before the visual scene that refers to them. It can't produce a second visual scene or a scene
// element, which is why the test for those builds its document itself.
std::string Document(const std::string& upAxis, const std::string& nodes, const std::string& extra = "")
{
    return ColladaDocument(upAxis, extra + RequiredLibraries(StandardGeometries(),
                                                             "<visual_scene id=\"vs\">" + nodes + "</visual_scene>"));
}

// Both texts are matched as substrings and must be found in the same entry. An empty text is found
// in everything, so Reported(x, "") asks only whether something was reported about x. The report
// is global and the next open clears it, so this has to be called after the load it asks about and
// before another one.
bool Reported(const std::string& what, const std::string& reason)
{
    for (const IMPORT_SKIP& skip : g_ImportReport.skipped)
    {
        if (skip.what.find(what) != std::string::npos && skip.reason.find(reason) != std::string::npos)
        {
            return true;
        }
    }
    return false;
}

// Lists the whole report, one entry per line, for the message of a failed expectation, where
// Reported alone would only say false.
std::string ReportText()
{
    std::string text;
    for (const IMPORT_SKIP& skip : g_ImportReport.skipped)
    {
        text += skip.what + ": " + skip.reason + "\n";
    }
    return text;
}

// Counts the descendants by recursion and leaves out the model passed in, so an import root with
// nothing below it gives 0.
int CountModels(const MODEL3D* model)
{
    int count = 0;
    for (const MODEL3D* child = model->firstChild; child; child = NextInList(child))
    {
        count += 1 + CountModels(child);
    }
    return count;
}

// One document and the model tree each mode must build from it. Shapes are written as
// ModelTreeShape gives them: children in parentheses behind their parent, siblings separated by
// commas, so "S(A(B))" is a single chain and "A(Lib),B(Lib)" two separate branches. An empty shape
// means that nothing was built below the root.
struct WALK_CASE
{
    const char* name;
    std::string nodes;   // the visual scene's content
    std::string library; // library_nodes content
    const char* defaultShape;
    const char* extendedShape;
    const char* reportWhat; // an entry the extended load must report (empty: none checked)
    const char* reportReason;
};

// Builds the table at run time because the chain case needs generated text. The other cases are
// literals.
std::vector<WALK_CASE> WalkCases()
{
    // A chain of library nodes, each with a triangle and a reference to the next one.
    std::string chain;
    // Gives c0 to c19, four more than the walk may enter. The expected shape ends at c15, the
    // sixteenth reference in a row, and the report names #c16. The last node refers to #c20, which
    // doesn't exist, but the walk is cut off before it could get there and report that instead.
    for (int i = 0; i < 20; ++i)
    {
        chain += "<node id=\"c" + std::to_string(i) + "\" name=\"c" + std::to_string(i) +
                 "\"><instance_geometry url=\"#tri\"/><instance_node url=\"#c" + std::to_string(i + 1) + "\"/></node>";
    }
    // The default shape is empty wherever the only geometry sits behind a reference, since a node
    // with nothing to draw in its subtree gives no model. For the cycle, S enters a and a enters
    // b; the reference from b back to #a is the one refused, so both nodes appear once. The last
    // case has P refer to a geometry without usable triangles: the default import gives up on the
    // whole subtree there, while the extended one keeps P as the parent of Q.
    return {
        {"referenced node stands in the reference's place", R"(<node name="Holder"><instance_node url="#lib"/></node>)",
         R"(<node id="lib" name="Lib"><instance_geometry url="#quad"/></node>)", "", "Holder(Lib)", "", ""},
        {"reference directly in the visual scene", R"(<instance_node url="#lib"/>)",
         R"(<node id="lib" name="Lib"><instance_geometry url="#quad"/></node>)", "", "Lib", "", ""},
        {"node referenced twice gives two models",
         R"(<node name="A"><instance_node url="#lib"/></node><node name="B"><instance_node url="#lib"/></node>)",
         R"(<node id="lib" name="Lib"><instance_geometry url="#tri"/></node>)", "", "A(Lib),B(Lib)", "", ""},
        {"cycle through two nodes", R"(<node name="S"><instance_node url="#a"/></node>)",
         R"(<node id="a" name="A"><instance_geometry url="#tri"/><instance_node url="#b"/></node>
            <node id="b" name="B"><instance_geometry url="#quad"/><instance_node url="#a"/></node>)",
         "", "S(A(B))", "instance_node \"#a\"", "cycle"},
        {"node referring to itself",
         R"(<node id="self" name="Self"><instance_geometry url="#tri"/><instance_node url="#self"/></node>)", "",
         "Self", "Self", "instance_node \"#self\"", "cycle"},
        {"reference to nothing",
         R"(<node name="N"><instance_geometry url="#tri"/><instance_node url="#missing"/></node>)", "", "N", "N",
         "instance_node \"#missing\"", "names no node"},
        {"chain deeper than the bound", R"(<node name="S"><instance_node url="#c0"/></node>)", chain, "",
         "S(c0(c1(c2(c3(c4(c5(c6(c7(c8(c9(c10(c11(c12(c13(c14(c15))))))))))))))))", "instance_node \"#c16\"",
         "references deep"},
        {"first geometry not importable, a deeper one is",
         R"(<node name="P"><instance_geometry url="#poly"/><node name="Q"><instance_geometry url="#tri"/></node></node>)",
         "", "", "P(Q)", "", ""},
    };
}

// Loads each case in both modes from the same file, so a difference in shape can only come from
// the mode.
TEST(ImportExtended, InstanceNodesAreFollowedCycleSafeAndBounded)
{
    EnsureGlWindow();
    for (const WALK_CASE& c : WalkCases())
    {
        SCOPED_TRACE(c.name);
        // A reference standing directly in the visual scene has no place there in the COLLADA schema (the readers'
        // comparison knows the DOM drops it by this name).
        const bool misplaced = std::string(c.nodes).rfind("<instance_node", 0) == 0;
        // The file name carries meaning for the comparison of the document readers mentioned
        // above, so the misplaced reference must keep its own name.
        const std::string path =
            WriteFixture(misplaced ? "misplaced-instance-node.dae" : "walk.dae",
                         Document("Y_UP", c.nodes, "<library_nodes>" + c.library + "</library_nodes>"));
        for (bool extended : {false, true})
        {
            // Declared before the load and inside the loop, so the mode holds for this one load
            // only.
            IMPORT_MODE mode(extended);
            SCENE scene;
            MODEL3D* root = scene.AddModel(&scene.models);
            ASSERT_TRUE(LoadModelFileFrom(root, path));
            EXPECT_EQ(ModelTreeShape(root), extended ? c.extendedShape : c.defaultShape) << ReportText();
            // Tests the first character: cases with an empty reportWhat expect no particular
            // entry. The default load isn't asked, as it doesn't follow references and so meets
            // neither the cycle nor the depth bound.
            if (extended && *c.reportWhat)
            {
                EXPECT_TRUE(Reported(c.reportWhat, c.reportReason)) << ReportText();
            }
        }
    }
}

// Checks the bound on the total number of referenced nodes, separate from the one on depth.
// Fifteen levels, m0 to m14, stay within the sixteen nested references the chain case allows, so
// only the total can stop this walk.
TEST(ImportExtended, ReferencesMultiplyingBeyondTheLoadBoundStop)
{
    EnsureGlWindow();
    // Every level refers to the next one twice: 2^14 paths down to the last level.
    std::string library;
    // Level i appears 2^i times when both references are followed. With m14 that makes 1 + 2 + ...
    // + 16384 = 32767 models from a document of fifteen small nodes.
    for (int i = 0; i < 14; ++i)
    {
        const std::string next = "#m" + std::to_string(i + 1);
        library += "<node id=\"m" + std::to_string(i) + "\" name=\"m\"><instance_geometry url=\"#tri\"/>" +
                   "<instance_node url=\"" + next + "\"/><instance_node url=\"" + next + "\"/></node>";
    }
    // The last level refers to nothing, so the expansion is finite and the expected count is owed
    // to the bound, not to a cycle or a missing node.
    library += "<node id=\"m14\" name=\"m\"><instance_geometry url=\"#tri\"/></node>";
    const std::string path = WriteFixture("doubling.dae", Document("Y_UP", R"(<instance_node url="#m0"/>)",
                                                                   "<library_nodes>" + library + "</library_nodes>"));
    IMPORT_MODE mode(true);
    SCENE scene;
    MODEL3D* root = scene.AddModel(&scene.models);
    ASSERT_TRUE(LoadModelFileFrom(root, path));
    // Each node holds a triangle, so each reference that was followed shows up as one model and
    // the count equals the bound exactly.
    EXPECT_EQ(CountModels(root), 4096);
    // Only the start of the id is matched, because which level is refused first depends on the
    // order of the walk.
    EXPECT_TRUE(Reported("instance_node \"#m", "in one document"));
}

// A reference in the visual scene makes its target a top-level node, and the turn to Y-up is
// applied at that level. Both nodes have the same translate and geometry, so they must come out
// with the same matrix.
TEST(ImportExtended, ReferencedTopLevelNodeIsTurnedToYUpLikeAnyTopLevelNode)
{
    EnsureGlWindow();
    const std::string path =
        WriteFixture("zup_instance.dae",
                     Document("Z_UP", R"(<instance_node url="#lib"/><node name="Direct"><translate>0 0 5</translate>
                              <instance_geometry url="#tri"/></node>)",
                              R"(<library_nodes><node id="lib" name="Lib"><translate>0 0 5</translate>
                      <instance_geometry url="#tri"/></node></library_nodes>)"));
    IMPORT_MODE mode(true);
    SCENE scene;
    MODEL3D* root = scene.AddModel(&scene.models);
    ASSERT_TRUE(LoadModelFileFrom(root, path));
    // The shape also fixes the order: the referenced node takes the place of the reference, ahead
    // of Direct. The comparison by child index below relies on it.
    ASSERT_EQ(ModelTreeShape(root), "Lib,Direct");
    // Compared exactly, since the two matrices come from equal input and should have gone through
    // the same arithmetic.
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(ChildAt(root, 0)->nodeMatrix[i], ChildAt(root, 1)->nodeMatrix[i]) << i;
    }
    // The loop above would also hold if neither node had been turned. Element 13 is the y
    // translation, so the document's 5 along z must now be found in y.
    EXPECT_NEAR(ChildAt(root, 0)->nodeMatrix[13], 5.0f, 1e-6f);
}

// The default import takes the first visual scene whatever the scene element says. The extended
// one follows the url, and falls back to the first when the url resolves to nothing or to an
// element of another kind.
TEST(ImportExtended, VisualSceneNamedByTheDocumentsScene)
{
    EnsureGlWindow();
    struct CASE
    {
        const char* name;
        const char* url;
        const char* defaultShape;
        const char* extendedShape;
        const char* reported; // what the extended load reports
    };
    // Each row expects one entry. If the url resolves, it is the visual scene that was left out:
    // "first" when the second is named and "second" when the first is. If it doesn't, it is the
    // instance_visual_scene itself, together with its url.
    const CASE cases[] = {
        {"names the second", "#second", "First", "Second", "visual scene \"first\""},
        {"names the first", "#first", "First", "First", "visual scene \"second\""},
        {"names nothing", "#nothing", "First", "First", "instance_visual_scene \"#nothing\""},
        {"names a geometry", "#tri", "First", "First", "instance_visual_scene \"#tri\""},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The two scenes differ in node name and geometry, so the tree shape alone tells which one
        // was read.
        const std::string scenes =
            R"(<visual_scene id="first"><node name="First"><instance_geometry url="#tri"/></node></visual_scene>
               <visual_scene id="second"><node name="Second"><instance_geometry url="#quad"/></node></visual_scene>)";
        const std::string path = WriteFixture(
            "scenes.dae", ColladaDocument("Y_UP", RequiredLibraries(StandardGeometries(), scenes) +
                                                      "<scene><instance_visual_scene url=\"" + c.url + "\"/></scene>"));
        for (bool extended : {false, true})
        {
            IMPORT_MODE mode(extended);
            SCENE scene;
            MODEL3D* root = scene.AddModel(&scene.models);
            ASSERT_TRUE(LoadModelFileFrom(root, path));
            EXPECT_EQ(ModelTreeShape(root), extended ? c.extendedShape : c.defaultShape);
            if (extended)
            {
                // The empty reason matches whatever reason was given; only the subject of the
                // entry is fixed here.
                EXPECT_TRUE(Reported(c.reported, "")) << ReportText();
            }
        }
    }
}

// Where a point given in a node's frame lands in the world (the node directly below the visual scene).
VECTOR3 Placed(const MODEL3D* model, float x, float y, float z)
{
    // The matrix is stored by columns with the translation in elements 12 to 14, and the point is
    // taken with w = 1. The origin therefore lands on the translation itself, which is what the
    // cases with a zero point measure.
    const MATRIX4& m = model->nodeMatrix;
    return {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
            m[2] * x + m[6] * y + m[10] * z + m[14]};
}

// Compares each component by itself with a tolerance of 1e-5, enough for the rounding that a
// rotation by 90 degrees leaves where an exact 0 is expected.
void ExpectNear(const VECTOR3& v, const VECTOR3& expected, const std::string& what)
{
    EXPECT_NEAR(v.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(v.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(v.z, expected.z, 1e-5f) << what;
}

// The turn takes (x, y, z) to (-y, x, z): +X becomes +Y, +Y becomes -X and z stays. It must be
// applied after the node's own transform, which is what the cases with both a translate and a
// rotate tell apart.
TEST(ImportExtended, XUpDocumentsAreTurnedSoTheirUpBecomesPlusY)
{
    EnsureGlWindow();
    struct CASE
    {
        const char* name;
        const char* transform; // of a top-level node holding the triangle
        VECTOR3 point;         // a point in the node's frame ...
        VECTOR3 world;         // ... and where it must land
    };
    // Traced for the rotation about z: (1, 2, 3) turns to (-2, 1, 3), the translate gives (-2, 4,
    // 3) and the turn to Y-up (-4, -2, 3). About y it goes (3, 2, -1), then (3, 5, -1), then (-5,
    // 3, -1). Swapping any two steps would give other numbers, because the point isn't at the
    // origin.
    const CASE cases[] = {
        {"document up (+X) becomes +Y", "", {1, 0, 0}, {0, 1, 0}},
        {"document +Y becomes -X", "", {0, 1, 0}, {-1, 0, 0}},
        {"document +Z stays +Z", "", {0, 0, 1}, {0, 0, 1}},
        {"translate along the document's up", "<translate>5 0 0</translate>", {0, 0, 0}, {0, 5, 0}},
        {"matrix along the document's up", "<matrix>1 0 0 5 0 1 0 0 0 0 1 0 0 0 0 1</matrix>", {0, 0, 0}, {0, 5, 0}},
        // Away from the origin, which no rotation moves: rotated, then moved, then turned.
        {"translate then rotate about z",
         "<translate>0 3 0</translate><rotate>0 0 1 90</rotate>",
         {1, 2, 3},
         {-4, -2, 3}},
        {"translate then rotate about y",
         "<translate>0 3 0</translate><rotate>0 1 0 90</rotate>",
         {1, 2, 3},
         {-5, 3, -1}},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path =
            WriteFixture("x_up.dae", Document("X_UP", std::string("<node name=\"n\">") + c.transform +
                                                          "<instance_geometry url=\"#tri\"/></node>"));
        IMPORT_MODE mode(true);
        SCENE scene;
        MODEL3D* root = scene.AddModel(&scene.models);
        ASSERT_TRUE(LoadModelFileFrom(root, path));
        ASSERT_EQ(ModelTreeShape(root), "n");
        ExpectNear(Placed(ChildAt(root, 0), c.point.x, c.point.y, c.point.z), c.world, c.name);
    }
    // The default import still refuses the document, and an X-up load leaves no turn behind for the next
    // document whose up axis text says nothing.
    const std::string xUp =
        WriteFixture("x_up.dae", Document("X_UP", R"(<node name="n"><instance_geometry url="#tri"/></node>)"));
    // The mode objects of the loop are gone by now, so this load runs with the default import
    // again.
    SCENE scene;
    EXPECT_FALSE(LoadModelFileFrom(scene.AddModel(&scene.models), xUp));
    EXPECT_EQ(g_ImportContext.lastFailure, kImportXUp);
    {
        // The braces end the extended mode before the next document is loaded, while what that
        // load left in the global import context stays in place.
        IMPORT_MODE mode(true);
        ASSERT_TRUE(LoadModelFileFrom(scene.AddModel(&scene.models), xUp));
    }
    const std::string unknown = WriteFixture(
        "unknown_up.dae",
        Document("W_UP", R"(<node name="n"><translate>5 0 0</translate><instance_geometry url="#tri"/></node>)"));
    MODEL3D* root = scene.AddModel(&scene.models);
    ASSERT_TRUE(LoadModelFileFrom(root, unknown));
    // An axis text that isn't recognised means no turn, so the translate must arrive as written.
    // Had the X-up turn survived, the 5 would show up in y as (0, 5, 0).
    ExpectNear(Placed(ChildAt(root, 0), 0, 0, 0), {5, 0, 0}, "default load after an X-up one");
}

// Each light isolates one rule. "dim" has constant attenuation only; "linear", "quadratic" and
// "pure" have distance terms, the second of them without a constant, which then counts as 1.
// "hard" has no falloff exponent and "soft" has one. "max" and "beam" carry a max_light block
// whose values differ from the common ones, so the result shows which of the two was read.
const char* kCommonLights = R"(
<library_lights>
  <light id="dim"><technique_common><point><color>1 0.5 0.25</color>
    <constant_attenuation>2</constant_attenuation></point></technique_common></light>
  <light id="linear"><technique_common><point><color>1 1 1</color><constant_attenuation>1</constant_attenuation>
    <linear_attenuation>0.5</linear_attenuation><quadratic_attenuation>0</quadratic_attenuation></point>
    </technique_common></light>
  <light id="quadratic"><technique_common><point><color>1 1 1</color>
    <quadratic_attenuation>0.01</quadratic_attenuation></point></technique_common></light>
  <light id="pure"><technique_common><point><color>1 1 1</color><constant_attenuation>0</constant_attenuation>
    <quadratic_attenuation>1</quadratic_attenuation></point></technique_common></light>
  <light id="hard"><technique_common><spot><color>1 1 1</color><falloff_angle>40</falloff_angle>
    </spot></technique_common></light>
  <light id="soft"><technique_common><spot><color>1 1 1</color><falloff_angle>120</falloff_angle>
    <falloff_exponent>2</falloff_exponent></spot></technique_common></light>
  <light id="sun"><technique_common><directional><color>0.4 0.4 0.35</color></directional></technique_common>
    </light>
  <light id="max"><technique_common><point><color>0 1 0</color><quadratic_attenuation>1</quadratic_attenuation>
    </point></technique_common><extra><technique profile="MAX3D"><max_light><multiplier>2.5</multiplier>
    </max_light></technique></extra></light>
  <light id="beam"><technique_common><spot><color>0.4 0.7 1</color><falloff_angle>40</falloff_angle></spot>
    </technique_common><extra><technique profile="MAX3D"><max_light><multiplier>1.5</multiplier>
    <hotspot_beam>30</hotspot_beam><falloff>45</falloff></max_light></technique></extra></light>
</library_lights>)";

// What a light must hold after the load. The rows have to stand in the order of the lights in the
// scene's list, since the two are walked side by side and the name serves only for the trace.
struct LIGHT_CASE
{
    const char* node; // the top-level node holding the light
    // In these tables 1 is a point light, 2 a spot and 3 a directional light.
    int type;
    // A start and end of 0 stand for a light without distance attenuation. Hotspot and falloff are
    // full cone angles in degrees and stay 0 for lights that aren't spots.
    float multiplier, start, end, hotspot, falloff;
    VECTOR3 position;
    bool aimed; // the target is checked
    VECTOR3 target;
};

TEST(ImportExtended, LightsWithoutMaxLightTakeColladasOwnFieldsInYUpAndXUpDocuments)
{
    EnsureGlWindow();
    // Node frames: "aim" turns the node's -Z onto -Y (a light shining straight down) and places it at (1, 2, 3).
    const std::string aim = "<matrix>1 0 0 1 0 0 1 2 0 -1 0 3 0 0 0 1</matrix>";
    // "Nested" checks that transforms add up along the path: (4, 5, 6) and (10, 0, 0) give (14, 5,
    // 6). "Dim" and "Nested" instance the same light, which must give two lights with positions of
    // their own.
    const std::string nodes =
        "<node name=\"Dim\"><translate>1 2 3</translate><instance_light url=\"#dim\"/></node>"
        "<node name=\"Linear\"><instance_light url=\"#linear\"/></node>"
        "<node name=\"Quadratic\"><instance_light url=\"#quadratic\"/></node>"
        "<node name=\"Pure\"><instance_light url=\"#pure\"/></node>"
        "<node name=\"Hard\">" +
        aim +
        "<instance_light url=\"#hard\"/></node>"
        "<node name=\"Soft\"><instance_light url=\"#soft\"/></node>"
        "<node name=\"Sun\">" +
        aim +
        "<instance_light url=\"#sun\"/></node>"
        "<node name=\"Group\"><translate>4 5 6</translate><node name=\"Nested\"><translate>10 0 0</translate>"
        "<instance_light url=\"#dim\"/></node></node>"
        "<node name=\"Max\"><translate>7 8 9</translate><instance_light url=\"#max\"/></node>";
    const std::string path = WriteFixture("common_lights.dae", Document("Y_UP", nodes, kCommonLights));
    const float root20 = std::sqrt(20.0f);
    // A constant of 2 halves the multiplier. The range starts where the attenuation reaches 2 and
    // ends where it reaches 20: 1 + 0.5d gives 2 and 38, 1 + 0.01d² gives 10 and sqrt(1900), d²
    // alone sqrt(2) and sqrt(20). The hotspot of "Soft" is the cone at half strength, as cos(45°)²
    // = 0.5 gives 90 degrees. Targets lie one unit from the light along its node's -Z, so "Hard"
    // at (1, 2, 3) aims at (1, 1, 3).
    const LIGHT_CASE expected[] = {
        {"Dim", 1, 0.5f, 0, 0, 0, 0, {1, 2, 3}, false, {}},
        {"Linear", 1, 1, 2, 38, 0, 0, {0, 0, 0}, false, {}},
        {"Quadratic", 1, 1, 10, std::sqrt(1900.0f), 0, 0, {0, 0, 0}, false, {}},
        {"Pure", 1, 1, std::sqrt(2.0f), root20, 0, 0, {0, 0, 0}, false, {}},
        {"Hard", 2, 1, 0, 0, 40, 40, {1, 2, 3}, true, {1, 1, 3}},
        {"Soft", 2, 1, 0, 0, 90, 120, {0, 0, 0}, true, {0, 0, -1}},
        {"Sun", 3, 1, 0, 0, 0, 0, {1, 2, 3}, true, {1, 1, 3}},
        {"Nested", 1, 0.5f, 0, 0, 0, 0, {14, 5, 6}, false, {}},
        // With a max_light block: read as the default import reads it.
        {"Max", 1, 2.5f, 0, 0, 0, 0, {7, 8, 9}, false, {}},
    };
    // The same kinds of light in an X-up document, placed by translate then rotate (the document's up, +X,
    // becomes +Y): "Lamp" is moved 3 up and shines down its node's -Z, turned about y onto the document's -X,
    // which is down; "Beam" keeps the 3ds Max placement (its translate and its target node's, both turned); "Sky"
    // is turned about x to shine along the document's +Y, which becomes -X.
    const std::string xUpNodes =
        "<node name=\"Lamp\"><translate>0 3 0</translate><rotate>0 1 0 90</rotate><instance_light url=\"#hard\"/>"
        "</node><node id=\"Beam\" name=\"Beam\"><translate>4 2 0</translate><instance_light url=\"#beam\"/></node>"
        "<node id=\"Beam.Target\" name=\"Beam.Target\"><translate>0 3 1</translate></node>"
        "<node name=\"Sky\"><rotate>1 0 0 90</rotate><instance_light url=\"#sun\"/></node>";
    // With (x, y, z) going to (-y, x, z), Lamp's (0, 3, 0) becomes (-3, 0, 0), and its direction
    // goes from -Z to -X by the rotation and on to -Y. Beam's (4, 2, 0) becomes (-2, 4, 0) and its
    // target's (0, 3, 1) becomes (-3, 0, 1). Its cone of 30 and 45 comes from max_light, not from
    // the common falloff angle of 40.
    const std::vector<LIGHT_CASE> xUpExpected = {
        {"Lamp", 2, 1, 0, 0, 40, 40, {-3, 0, 0}, true, {-3, -1, 0}},
        {"Beam", 2, 1.5f, 0, 0, 30, 45, {-2, 4, 0}, true, {-3, 0, 1}},
        {"Sky", 3, 1, 0, 0, 0, 0, {0, 0, 0}, true, {-1, 0, 0}},
    };
    const struct
    {
        std::string path;
        std::vector<LIGHT_CASE> lights;
        float firstGreen; // the green of the first light's colour
    } documents[] = {
        {path, std::vector<LIGHT_CASE>(std::begin(expected), std::end(expected)), 0.5f},
        {WriteFixture("x_up_lights.dae", Document("X_UP", xUpNodes, kCommonLights)), xUpExpected, 1.0f},
    };
    for (const auto& document : documents)
    {
        SCOPED_TRACE(document.path);
        IMPORT_MODE mode(true);
        SCENE scene;
        ASSERT_TRUE(LoadLightsFileFrom(&scene, document.path));
        // Must stop the test on a mismatch, because the loop below steps through the scene's list
        // by the length of the table.
        ASSERT_EQ(scene.lights.count, int(document.lights.size()));
        // The colour is kept as written: "dim" has a green of 0.5 and a multiplier of 0.5, and the
        // two are not folded into each other.
        EXPECT_FLOAT_EQ(scene.lights.first->color.g, document.firstGreen);
        const LIGHT* light = scene.lights.first;
        for (const LIGHT_CASE& c : document.lights)
        {
            SCOPED_TRACE(c.node);
            EXPECT_EQ(light->type, c.type);
            EXPECT_NEAR(light->multiplier, c.multiplier, 1e-5f);
            EXPECT_NEAR(light->attenuationStart, c.start, 1e-4f);
            EXPECT_NEAR(light->attenuationEnd, c.end, 1e-4f);
            EXPECT_NEAR(light->hotspot, c.hotspot, 1e-3f);
            EXPECT_NEAR(light->falloff, c.falloff, 1e-5f);
            ExpectNear(light->position, c.position, "position");
            // Position and matrix hold the same place twice, so they are compared exactly: a turn
            // applied to only one of them would show here.
            EXPECT_EQ(light->matrix[12], light->position.x);
            EXPECT_EQ(light->matrix[13], light->position.y);
            EXPECT_EQ(light->matrix[14], light->position.z);
            if (c.aimed)
            {
                ExpectNear(light->target, c.target, "target");
            }
            light = NextInList(light);
        }
    }
    // The default import: no directional light (reported), defaults for the lights without max_light, nested
    // lights placed by their top-level node.
    SCENE scene;
    ASSERT_TRUE(LoadLightsFileFrom(&scene, path));
    // "sun" is instanced once, so the default import gives one light fewer than the table has
    // rows.
    EXPECT_EQ(scene.lights.count, int(std::size(expected)) - 1);
    EXPECT_TRUE(Reported("light \"sun\"", "directional")) << ReportText();
    for (const LIGHT* light = scene.lights.first; light; light = NextInList(light))
    {
        EXPECT_NE(light->type, 3);
        // This includes "Linear" and "Quadratic", whose own fields would give ranges ending at 38
        // and about 43.6: the default import does not read them.
        EXPECT_EQ(light->attenuationEnd, 0.0f);
    }
}

// A visual scene with one thing the default import leaves out, and parts of the entry it must
// cause.
struct SKIP_CASE
{
    const char* name;
    std::string nodes;
    const char* what;
    const char* reason;
};

TEST(ImportReport, TheDefaultLoadSaysWhatItLeftOut)
{
    EnsureGlWindow();
    // Shared by all the cases, so each document also holds lights, a camera and a library node
    // that it doesn't instance. The report speaks only of what nodes refer to, and the last check,
    // which uses these libraries too, depends on that.
    const std::string lights =
        R"(<library_lights><light id="sun"><technique_common><directional><color>1 1 1</color></directional>
           </technique_common></light><light id="lamp"><technique_common><point><color>1 1 1</color></point>
           </technique_common></light></library_lights>
           <library_cameras><camera id="cam"/></library_cameras>
           <library_nodes><node id="lib"><instance_geometry url="#tri"/></node></library_nodes>)";
    // The reasons are matched by their telling part: for an empty geometry that the subtree goes
    // with it, for a reference the option that would follow it. In the case of the second light
    // the nested "sun" is left out because its top-level node already gave a light, and that
    // reason is expected, not that it is directional.
    const SKIP_CASE cases[] = {
        {"camera", R"(<node name="Cam"><instance_camera url="#cam"/></node>)", "node \"Cam\"", "camera"},
        {"polylist only", R"(<node name="P"><instance_geometry url="#poly"/></node>)", "node \"P\"",
         "geometry \"poly\": no counted triangles (holds polylist)"},
        {"count 0", R"(<node name="Z"><instance_geometry url="#zero"/><node name="Below"/></node>)", "node \"Z\"",
         "count 0); its subtree is skipped"},
        {"unresolved geometry", R"(<node name="U"><instance_geometry url="#none"/></node>)", "node \"U\"",
         "unresolved url \"#none\""},
        {"joint", R"(<node name="J" type="JOINT"><node name="Mesh"><instance_geometry url="#tri"/></node></node>)",
         "node \"J\"", "JOINT"},
        {"second geometry",
         R"(<node name="Two"><instance_geometry url="#tri"/><instance_geometry url="#quad"/></node>)",
         "instance_geometry \"#quad\" of node \"Two\"", "one mesh"},
        {"instance_node", R"(<node name="I"><instance_node url="#lib"/></node>)", "node \"I\"", "--extended"},
        {"directional light", R"(<node name="S"><instance_light url="#sun"/></node>)", "light \"sun\"", "directional"},
        {"unresolved light", R"(<node name="L"><instance_light url="#none"/></node>)", "light \"#none\"",
         "unresolved url"},
        {"second light of a top-level node",
         R"(<node name="T"><instance_light url="#lamp"/><node><instance_light url="#sun"/></node></node>)",
         "light \"sun\"", "first instance_light"},
    };
    for (const SKIP_CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = WriteFixture("skips.dae", Document("Y_UP", c.nodes, lights));
        SCENE scene;
        // Lights are loaded here, yet the expected entries also concern geometry, joints and
        // cameras: the report covers the whole document, whichever kind of load was asked for.
        ASSERT_TRUE(LoadLightsFileFrom(&scene, path));
        EXPECT_TRUE(Reported(c.what, c.reason)) << ReportText();
    }
    // A document the import reads whole reports nothing, and the next open clears the report.
    SCENE scene;
    // The node "Empty" is part of this on purpose: a node that holds nothing has lost nothing and
    // must not be reported.
    ASSERT_TRUE(LoadLightsFileFrom(
        &scene, WriteFixture("whole.dae", Document("Y_UP", R"(<node name="n"><instance_geometry url="#tri"/></node>
      <node name="Empty"/><node name="Lamp"><instance_light url="#lamp"/></node>)",
                                                   lights))));
    EXPECT_TRUE(g_ImportReport.skipped.empty()) << ReportText();
}

} // namespace

// COLLADA's default up axis: a document without asset/up_axis is refused by the default import and read as Y-up by
// the extended one, even right after a Z-up document.
TEST(ImportExtended, ADocumentWithoutUpAxisIsYUp)
{
    EnsureGlWindow();
    const std::string zUp =
        WriteFixture("z_up_first.dae", Document("Z_UP", "<node name=\"n\"><instance_geometry url=\"#tri\"/></node>"));
    const std::string none =
        WriteFixture("no_up_axis.dae", Document("", "<node name=\"n\"><instance_geometry url=\"#tri\"/></node>"));
    SCENE scene;
    EXPECT_FALSE(LoadModelFileFrom(scene.AddModel(&scene.models), none));
    EXPECT_EQ(g_ImportContext.lastFailure, kImportNoUpAxis);
    // Stays in force to the end of the test, so both of the following loads are extended.
    IMPORT_MODE extended(true);
    ASSERT_TRUE(LoadModelFileFrom(scene.AddModel(&scene.models), zUp));
    // Makes sure that the Z-up state was really set, as the next load could otherwise pass without
    // having had anything to reset.
    EXPECT_TRUE(g_ImportContext.upAxisZ);
    MODEL3D* root = scene.AddModel(&scene.models);
    ASSERT_TRUE(LoadModelFileFrom(root, none));
    EXPECT_FALSE(g_ImportContext.upAxisZ);
    EXPECT_FALSE(g_ImportContext.upAxisX);
    ASSERT_EQ(root->childCount, 1);
    // The elements 0, 5, 10 and 15 are the diagonal, so this expects the identity matrix. A turn
    // left over from the Z-up document would move ones off the diagonal.
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(root->firstChild->nodeMatrix[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
    }
}
