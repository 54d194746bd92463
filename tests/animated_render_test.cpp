// Documents of tests/data/exporters/ that only draw right when the extended import reads every transform element
// and plays skinned animations in the document's time, drawn through the engine's frame pass and judged pixel by
// pixel where the camera projects points worked out from the documents' numbers: a node placed by lookat, one
// sheared by skew, one placed by a matrix followed by a translate, and a walking character whose left leg (red)
// swings from front to back between 0 and 0.5 s. Frames are saved as test-artifacts/animated_*.png in the build
// directory.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "animation/animation.h"
#include "import/import_report.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "scene/scene_globals.h"
#include "tests/render_fixtures.h"
#include "tools/tool_support.h"

namespace
{

const std::string kExporters = std::string(TARN_SOURCE_DIR) + "/tests/data/exporters/";

class AnimatedRender : public ::testing::Test
{
protected:
    SCENE scene;
    MODEL3D* root = nullptr;
    CAMERA3D* camera = nullptr;

    void SetUp() override
    {
        EnsureRenderEngine();
        scene.ambient = {0.0f, 0.0f, 0.0f, 0.0f};
        g_Scene = &scene;
    }
    void TearDown() override
    {
        g_ImportOptions.extended = false;
        g_Scene = nullptr;
        g_LitScene = nullptr;
        g_ActiveCamera = g_DefaultCamera;
    }

    // Loads the document with the extended import and looks at the origin from (0, 0, eyeZ). No light: each
    // surface shows its emission colour.
    void LoadAndLook(const std::string& file, float eyeZ)
    {
        g_ImportOptions.extended = true;
        root = scene.AddModel(&scene.models);
        ASSERT_TRUE(LoadModelFileFrom(root, kExporters + file)) << file << ": " << ImportFailureReason();
        camera = scene.AddCamera();
        PlaceCamera(camera, 0.0f, eyeZ);
    }

    PIXEL Project(const VECTOR3& p) const { return ProjectToWindow(camera, p); }
};

// A point of the document and whether the shape covers it.
struct PROBE
{
    VECTOR3 point;
    bool covered;
};

struct TRANSFORM_CASE
{
    const char* file;
    std::vector<PROBE> probes;
};

void PrintTo(const TRANSFORM_CASE& c, std::ostream* out)
{
    *out << c.file;
}

class TransformRender : public AnimatedRender, public ::testing::WithParamInterface<TRANSFORM_CASE>
{
};

TEST_P(TransformRender, ShapeCoversWhatItsTransformElementsPlaceIt)
{
    LoadAndLook(GetParam().file, 10.0f);
    const FRAME frame = TickRenderAndReadBack(&scene);
    SaveArtifact(frame, std::string("animated_") + GetParam().file + ".png");
    const RGB paint = {0.9f * 255.0f, 0.6f * 255.0f, 0.1f * 255.0f};
    for (const PROBE& probe : GetParam().probes)
    {
        const PIXEL at = Project(probe.point);
        const RGB seen = frame.At(at.x, at.y);
        EXPECT_EQ(Difference(seen, paint) < 60.0f, probe.covered)
            << "(" << probe.point.x << ", " << probe.point.y << ", " << probe.point.z << ") at pixel " << at.x << ", "
            << at.y << " is " << seen.r << " " << seen.g << " " << seen.b;
    }
}

// The numbers come from the documents (tools/gen_animated_styles.py). lookat: eye (0, 0, 3), interest the origin,
// up +x turn a bar along x (2 x 0.5 x 0.5) upright at z = 3. skew: 30 degrees about y toward x shift the unit
// cube's top by +0.29 and its bottom by -0.29 in x. matrix then translate: the bar moved to x = 1..3, then turned
// 90 degrees about z, stands at y = 1..3.
INSTANTIATE_TEST_SUITE_P(
    Documents, TransformRender,
    ::testing::Values(TRANSFORM_CASE{"transform_lookat.dae",
                                     {{{0.0f, 0.8f, 3.0f}, true},
                                      {{0.0f, -0.8f, 3.0f}, true},
                                      {{0.8f, 0.0f, 3.0f}, false},
                                      {{0.8f, 0.0f, 0.0f}, false}}},
                      TRANSFORM_CASE{"transform_skew.dae",
                                     {{{0.65f, 0.4f, 0.5f}, true},
                                      {{-0.42f, 0.4f, 0.5f}, false},
                                      {{-0.65f, -0.4f, 0.5f}, true},
                                      {{0.42f, -0.4f, 0.5f}, false}}},
                      TRANSFORM_CASE{"transform_matrix_translate.dae",
                                     {{{0.0f, 2.0f, 0.0f}, true},
                                      {{0.0f, 2.8f, 0.0f}, true},
                                      {{0.0f, -0.5f, 0.0f}, false},
                                      {{2.0f, 0.0f, 0.0f}, false}}}),
    [](const ::testing::TestParamInfo<TRANSFORM_CASE>& info)
    {
        const std::string name = info.param.file;
        return name.substr(0, name.find('.'));
    });

// The middle of the left shin in the character's own frame (x its left, y forward, z up) when the thigh swings by
// thigh degrees and the shin by shin degrees more, both about +x: hip at (0.2, 0, 0.95), thigh and shin 0.45 long.
VECTOR3 LeftMidShin(double thigh, double shin)
{
    const double a = thigh * M_PI / 180.0;
    const double b = (thigh + shin) * M_PI / 180.0;
    return {0.2f, float(0.45 * std::sin(a) + 0.225 * std::sin(b)),
            float(0.95 - 0.45 * std::cos(a) - 0.225 * std::cos(b))};
}

// maya_walk.dae is Y-up: the character's (x, y, z) is written as (x, z, -y). The document root is turned so that
// the character's left side faces the camera on +z.
TEST_F(AnimatedRender, WalkingCharacterSwingsItsLeftLegBetweenTwoTimes)
{
    LoadAndLook("maya_walk.dae", 4.0f);
    // Clockwise about +y: the document's +x onto +z; lowered so the figure's middle is in view.
    Rotate(&root->nodeMatrix, 90.0f, 0.0f, 1.0f, 0.0f);
    Translate(&root->nodeMatrix, 0.0f, -0.9f, 0.0f);
    const auto world = [&](const VECTOR3& c)
    {
        const VECTOR4 document = {c.x, c.z, -c.y, 1.0f};
        VECTOR4 turned;
        TransformVector4(&turned, &root->nodeMatrix, &document);
        return VECTOR3{turned.x, turned.y, turned.z};
    };
    const RGB red = {0.9f * 255.0f, 0.2f * 255.0f, 0.2f * 255.0f};
    // Keys at 0 and 0.5 s: the left thigh at +25 then -25 degrees, the left shin at 0 then -40.
    const VECTOR3 front = world(LeftMidShin(25.0, 0.0));
    const VECTOR3 back = world(LeftMidShin(-25.0, -40.0));

    const FRAME first = TickRenderAndReadBack(&scene); // the first tick shows time 0
    SaveArtifact(first, "animated_walk_0s.png");
    ASSERT_NE(root->firstChild, nullptr);
    ASSERT_NE(root->firstChild->animation, nullptr);
    SetAnimationTime(root->firstChild->animation, 0.5 - kAnimationTickSeconds);
    const FRAME half = TickRenderAndReadBack(&scene);
    SaveArtifact(half, "animated_walk_0.5s.png");

    struct LOOK
    {
        const FRAME* frame;
        VECTOR3 point;
        bool red;
        const char* what;
    };
    const LOOK looks[] = {{&first, front, true, "0 s, shin forward"},
                          {&first, back, false, "0 s, where the shin is at 0.5 s"},
                          {&half, back, true, "0.5 s, shin back and bent"},
                          {&half, front, false, "0.5 s, where the shin was at 0 s"}};
    for (const LOOK& look : looks)
    {
        const PIXEL at = Project(look.point);
        const RGB seen = look.frame->At(at.x, at.y);
        EXPECT_EQ(Difference(seen, red) < 60.0f, look.red)
            << look.what << ": pixel " << at.x << ", " << at.y << " is " << seen.r << " " << seen.g << " " << seen.b;
    }
}

} // namespace
