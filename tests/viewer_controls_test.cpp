// tarn-view's frame step driven as a user drives the viewer: synthetic mouse, wheel, key and drop events pushed
// through SDL's event queue, then the engine's main loop (its event pump, the viewer's Update, the scene's tick,
// the render pass). The camera the engine draws with must turn, pan, zoom, frame the model again, step through the
// scene's cameras and keep still while only the animation is paused. And the program itself: its title names the
// document, and with --watch it reads the document again when the file changes, keeping the shown one when the
// new content is refused.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/engine.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "scene/scene.h"
#include "scene/scene_globals.h"
#include "tests/render_fixtures.h"
#include "tests/spawned_program.h"
#include "tools/viewer_controls.h"

namespace
{
constexpr float kDistance = 6.0f;
constexpr float kTolerance = 1e-3f;

class ViewerControlsTest : public ::testing::Test
{
protected:
    VIEWER viewer;

    void SetUp() override
    {
        EnsureRenderEngine();
        g_Keyboard = new KEYBOARD_STATE;
        g_Mouse = new MOUSE_STATE;
        g_Quit = false;
        g_Paused = false;
        viewer.scene = new SCENE;
        AddPointLight(viewer.scene, 0, 5, 5, 1, 1, 1);
        AddTestModel(viewer.scene, nullptr, 0, 0, 0, NewBoxMesh(1, 1, 1)); // the scene frees the mesh
        viewer.camera = viewer.scene->AddCamera();
        viewer.orbit.centre = {0.0f, 0.0f, 0.0f};
        viewer.orbit.distance = kDistance;
        viewer.orbit.yaw = 30.0f;
        viewer.orbit.pitch = 20.0f;
        viewer.framed = viewer.orbit;
        viewer.modelRadius = std::sqrt(3.0f);
        g_Scene = viewer.scene;
        g_App = &viewer;
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        StartViewerInput(&viewer);
    }
    void TearDown() override
    {
        StopViewerInput(&viewer);
        delete viewer.scene;
        delete g_Keyboard;
        delete g_Mouse;
        g_Keyboard = nullptr;
        g_Mouse = nullptr;
    }

    static void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1); }
    // A drag: the button goes down, the pointer moves by (dx, dy) in steps with the button held, the button goes up.
    static void Drag(Uint8 button, int dx, int dy)
    {
        SDL_Event e = {};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = button;
        e.button.state = SDL_PRESSED;
        Push(e);
        for (int step = 0; step < 4; ++step)
        {
            e = {};
            e.type = SDL_MOUSEMOTION;
            e.motion.state = SDL_BUTTON(button);
            e.motion.xrel = dx / 4;
            e.motion.yrel = dy / 4;
            Push(e);
        }
        e = {};
        e.type = SDL_MOUSEBUTTONUP;
        e.button.button = button;
        e.button.state = SDL_RELEASED;
        Push(e);
    }
    static void Hover(int dx, int dy)
    {
        SDL_Event e = {};
        e.type = SDL_MOUSEMOTION;
        e.motion.xrel = dx;
        e.motion.yrel = dy;
        Push(e);
    }
    static void Wheel(int y)
    {
        SDL_Event e = {};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = y;
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        Push(e);
    }
    static void Key(SDL_Keycode key)
    {
        for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)})
        {
            SDL_Event e = {};
            e.type = type;
            e.key.keysym.sym = key;
            e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
            Push(e);
        }
    }
    static void Drop(const std::string& path)
    {
        SDL_Event e = {};
        e.type = SDL_DROPFILE;
        e.drop.file = SDL_strdup(path.c_str()); // the receiver frees it
        Push(e);
    }
    // Frames of the real main loop until the engine's pump has taken every queued event, then one more.
    static void RunFramesUntilQueueEmpty()
    {
        for (int i = 0; i < 100 && SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0; ++i)
        {
            ASSERT_TRUE(RunFrame());
        }
        ASSERT_TRUE(RunFrame());
    }

    // A world point in the engine camera's own view space, through the view matrix the draw path uses.
    VECTOR4 InView(const VECTOR3& point) const
    {
        const VECTOR4 p = {point.x, point.y, point.z, 1.0f};
        VECTOR4 out;
        TransformVector4(&out, g_ActiveCamera->viewStack->top, &p);
        return out;
    }
    // World units per window pixel at the centre's depth.
    float PerPixel() const
    {
        return float(2.0 * double(viewer.orbit.distance) * std::tan(M_PI / 6.0) /
                     double(viewer.camera->viewportHeight));
    }
    void ExpectCentreStraightAhead() const
    {
        ASSERT_EQ(g_ActiveCamera, viewer.camera);
        const VECTOR4 centre = InView(viewer.orbit.centre);
        EXPECT_NEAR(centre.x, 0.0f, kTolerance);
        EXPECT_NEAR(centre.y, 0.0f, kTolerance);
        EXPECT_NEAR(centre.z, -viewer.orbit.distance, kTolerance);
    }
};

TEST_F(ViewerControlsTest, LeftDragTurnsTheOrbitAboutItsCentre)
{
    struct CASE
    {
        int dx, dy;
        float yaw, pitch; // expected angles after the drag, degrees
    };
    const CASE cases[] = {
        {100, 0, 30.0f + 40.0f, 20.0f},
        {0, 40, 70.0f, 36.0f},
        {0, 400, 70.0f, 89.0f}, // the tilt stops short of straight down
        {-200, -800, -10.0f, -89.0f},
    };
    RunFramesUntilQueueEmpty();
    ExpectCentreStraightAhead();
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        const MATRIX4 before = *g_ActiveCamera->viewStack->top;
        Drag(SDL_BUTTON_LEFT, c.dx, c.dy);
        RunFramesUntilQueueEmpty();
        EXPECT_NEAR(viewer.orbit.yaw, c.yaw, kTolerance);
        EXPECT_NEAR(viewer.orbit.pitch, c.pitch, kTolerance);
        EXPECT_NEAR(viewer.orbit.distance, kDistance, kTolerance);
        ExpectCentreStraightAhead();
        float change = 0.0f;
        for (int i = 0; i < 16; ++i)
        {
            change += std::fabs((*g_ActiveCamera->viewStack->top)[i] - before[i]);
        }
        EXPECT_GT(change, 0.1f);
    }
}

TEST_F(ViewerControlsTest, RightOrMiddleDragPansWithThePointer)
{
    struct CASE
    {
        Uint8 button;
        int dx, dy; // pixels
    };
    const CASE cases[] = {{SDL_BUTTON_RIGHT, 80, 0}, {SDL_BUTTON_MIDDLE, 0, 40}, {SDL_BUTTON_RIGHT, -40, -120}};
    RunFramesUntilQueueEmpty();
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.button) + ": " + std::to_string(c.dx) + "," + std::to_string(c.dy));
        const VECTOR3 oldCentre = viewer.orbit.centre;
        Drag(c.button, c.dx, c.dy);
        RunFramesUntilQueueEmpty();
        EXPECT_NEAR(viewer.orbit.yaw, 30.0f, kTolerance);
        EXPECT_NEAR(viewer.orbit.pitch, 20.0f, kTolerance);
        ExpectCentreStraightAhead();
        // What was at the centre moved with the pointer: right on screen is +x of the view, down is -y.
        const VECTOR4 moved = InView(oldCentre);
        EXPECT_NEAR(moved.x, float(c.dx) * PerPixel(), kTolerance);
        EXPECT_NEAR(moved.y, -float(c.dy) * PerPixel(), kTolerance);
        EXPECT_NEAR(moved.z, -kDistance, kTolerance);
    }
}

TEST_F(ViewerControlsTest, WheelZoomsWithinLimitsAndPointerAloneDoesNothing)
{
    struct CASE
    {
        int steps; // toward the model
        float distance;
    };
    const CASE cases[] = {
        {1, kDistance * 0.85f},
        {-3, kDistance * 0.85f / (0.85f * 0.85f * 0.85f)},
        {200, kDistance * 0.01f},  // no closer than a hundredth of the framed distance
        {-400, kDistance * 20.0f}, // no farther than twenty times it
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.steps);
        Wheel(c.steps);
        RunFramesUntilQueueEmpty();
        EXPECT_NEAR(viewer.orbit.distance, c.distance, c.distance * 1e-4f);
        ExpectCentreStraightAhead();
        // The far plane still takes in the whole model.
        EXPECT_GT(viewer.camera->farPlane, viewer.orbit.distance + viewer.modelRadius);
    }
    const ORBIT before = viewer.orbit;
    Hover(300, -200);
    RunFramesUntilQueueEmpty();
    EXPECT_EQ(viewer.orbit.yaw, before.yaw);
    EXPECT_EQ(viewer.orbit.pitch, before.pitch);
    EXPECT_EQ(viewer.orbit.distance, before.distance);
}

TEST_F(ViewerControlsTest, FKeyFramesTheModelAgain)
{
    RunFramesUntilQueueEmpty();
    const MATRIX4 framedView = *g_ActiveCamera->viewStack->top;
    Drag(SDL_BUTTON_LEFT, 120, 60);
    Drag(SDL_BUTTON_RIGHT, 50, 20);
    Wheel(4);
    RunFramesUntilQueueEmpty();
    ASSERT_GT(std::fabs(viewer.orbit.yaw - viewer.framed.yaw), 1.0f);
    Key(SDLK_f);
    RunFramesUntilQueueEmpty();
    EXPECT_EQ(viewer.orbit.yaw, viewer.framed.yaw);
    EXPECT_EQ(viewer.orbit.pitch, viewer.framed.pitch);
    EXPECT_EQ(viewer.orbit.distance, viewer.framed.distance);
    EXPECT_EQ(viewer.orbit.centre.x, viewer.framed.centre.x);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_NEAR((*g_ActiveCamera->viewStack->top)[i], framedView[i], kTolerance) << i;
    }
}

TEST_F(ViewerControlsTest, SpacePausesTheAnimationButNotTheCamera)
{
    RunFramesUntilQueueEmpty();
    const double running = viewer.scene->clock;
    RunFramesUntilQueueEmpty();
    EXPECT_GT(viewer.scene->clock, running);

    Key(SDLK_SPACE);
    RunFramesUntilQueueEmpty();
    const double paused = viewer.scene->clock;
    RunFramesUntilQueueEmpty();
    EXPECT_EQ(viewer.scene->clock, paused);
    // The camera still answers while the animation stands.
    Drag(SDL_BUTTON_LEFT, 100, 0);
    RunFramesUntilQueueEmpty();
    EXPECT_EQ(viewer.scene->clock, paused);
    EXPECT_NEAR(viewer.orbit.yaw, 70.0f, kTolerance);
    ExpectCentreStraightAhead();

    Key(SDLK_SPACE);
    RunFramesUntilQueueEmpty();
    EXPECT_GT(viewer.scene->clock, paused);
}

TEST_F(ViewerControlsTest, CStepsThroughTheScenesCamerasAndSteeringReturnsToTheOrbit)
{
    // With the orbit camera alone the key changes nothing.
    Key(SDLK_c);
    RunFramesUntilQueueEmpty();
    EXPECT_EQ(g_ActiveCamera, viewer.camera);

    // Two cameras of the document, as an import adds them to the scene.
    CAMERA3D* first = viewer.scene->AddCamera();
    CAMERA3D* second = viewer.scene->AddCamera();
    viewer.scene->activeCamera = viewer.camera;
    const CAMERA3D* expected[] = {first, second, viewer.camera, first};
    for (const CAMERA3D* camera : expected)
    {
        Key(SDLK_c);
        RunFramesUntilQueueEmpty();
        EXPECT_EQ(viewer.scene->activeCamera, camera);
        EXPECT_EQ(g_ActiveCamera, camera);
    }
    Drag(SDL_BUTTON_LEFT, 10, 0);
    RunFramesUntilQueueEmpty();
    EXPECT_EQ(g_ActiveCamera, viewer.camera);
}

TEST_F(ViewerControlsTest, DroppedFileIsOpenedNext)
{
    Drop("/tmp/some where/dropped.dae");
    RunFramesUntilQueueEmpty();
    EXPECT_EQ(viewer.reopen, "/tmp/some where/dropped.dae");
}

TEST_F(ViewerControlsTest, ScreenshotRunsTurnByThemselvesWhateverTheInput)
{
    viewer.autoOrbit = true;
    Drag(SDL_BUTTON_LEFT, 200, 100);
    Wheel(3);
    Key(SDLK_SPACE);
    int frames = 0;
    for (; frames < 100 && SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0; ++frames)
    {
        ASSERT_TRUE(RunFrame());
    }
    EXPECT_NEAR(viewer.orbit.yaw, 30.0f + 0.5f * float(frames), kTolerance);
    EXPECT_EQ(viewer.orbit.pitch, 20.0f);
    EXPECT_EQ(viewer.orbit.distance, kDistance);
    EXPECT_FALSE(viewer.animationPaused);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A document of one square of the given side.
std::string SquareDocument(int side)
{
    const std::string s = std::to_string(side);
    return "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">"
           "<asset><up_axis>Y_UP</up_axis></asset><library_geometries><geometry id=\"q\"><mesh>"
           "<source id=\"p\"><float_array id=\"pa\" count=\"12\">0 0 0 " +
           s + " 0 0 " + s + " " + s + " 0 0 " + s +
           " 0</float_array><technique_common><accessor source=\"#pa\" count=\"4\" stride=\"3\">"
           "<param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/><param name=\"Z\" type=\"float\"/>"
           "</accessor></technique_common></source><vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/>"
           "</vertices><triangles count=\"2\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
           "<p>0 1 2 0 2 3</p></triangles></mesh></geometry></library_geometries><library_visual_scenes>"
           "<visual_scene id=\"s\"><node id=\"n\"><instance_geometry url=\"#q\"/></node></visual_scene>"
           "</library_visual_scenes><library_effects/><library_materials/>"
           "<scene><instance_visual_scene url=\"#s\"/></scene></COLLADA>\n";
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path + ".part") << text;
    std::filesystem::rename(path + ".part", path);
}
} // namespace

TEST(TarnViewWindow, TitleNamesTheDocumentAndWatchReadsItAgainWhenItChanges)
{
    const std::filesystem::path dir = std::filesystem::path(TARN_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(dir);
    const std::string document = (dir / "watched square.dae").string();
    const std::string output = (dir / "watched_square.out").string();
    WriteFile(document, SquareDocument(1));
    SPAWNED run("x11", "tarn-view", {document, "--watch"}, output);
    ASSERT_GT(run.pid, 0);
    ASSERT_TRUE(run.WaitUntil([&] { return run.Catches(SIGTERM); })); // SDL is up

    // SDL takes the signal when it starts, before the document is loaded and names the window (seconds later under
    // the sanitizers), so the search is repeated until the window is found or the wait runs out.
    const std::string search = "xdotool search --pid " + std::to_string(run.pid) +
                               " --name '^watched square.dae - tarn-view$' 2>/dev/null";
    EXPECT_TRUE(run.WaitUntil(
        [&]
        {
            FILE* found = popen(search.c_str(), "r");
            char window[64] = "";
            const bool named = found && fgets(window, sizeof(window), found) != nullptr;
            if (found)
            {
                pclose(found);
            }
            return named;
        }));

    // New content is read once the file has stayed the same for a moment; content the import refuses is not, and
    // what is shown stays.
    const std::string opened = "opened: " + document + "\n";
    WriteFile(document, SquareDocument(3));
    EXPECT_TRUE(run.WaitUntil([&] { return ReadFile(output).find(opened) != std::string::npos; }));
    WriteFile(document, "not a document");
    EXPECT_TRUE(run.WaitUntil(
        [&] { return ReadFile(output).find("tarn-view: " + document + ": unreadable") != std::string::npos; }));
    WriteFile(document, SquareDocument(5));
    EXPECT_TRUE(run.WaitUntil(
        [&]
        {
            const std::string text = ReadFile(output);
            return text.find(opened) != text.rfind(opened);
        }));
    kill(run.pid, SIGTERM);
    EXPECT_EQ(run.Wait(), 0);
}
