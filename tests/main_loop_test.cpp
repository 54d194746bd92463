// One frame of the main loop at a time, with an application object that counts what the loop asks of it and a
// real scene (a lit box in front of a camera) that every completed frame draws and presents.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <string>

#include "app/engine.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "scene/scene_globals.h"
#include "tests/gl_test_support.h"
#include "tests/render_fixtures.h"
#include "tests/swap_observer.h"

namespace
{
class CountingApp : public MAINCLASS
{
public:
    int updates = 0;
    int stopOnUpdate = -1; // Update number that returns 1
    bool escapeSeen = false;

    int Init() override { return 0; }
    int Update() override
    {
        escapeSeen = escapeSeen || g_Keyboard->pressed[KeyIndex(SDLK_ESCAPE)];
        return ++updates == stopOnUpdate ? 1 : 0;
    }
    void Reserved() override {}
};

class MainLoopTest : public ::testing::Test
{
protected:
    CountingApp app;
    SCENE scene;

    void SetUp() override
    {
        EnsureRenderEngine();
        g_Keyboard = new KEYBOARD_STATE;
        g_Mouse = new MOUSE_STATE;
        g_Quit = false;
        g_Paused = false;
        g_App = &app;
        PlaceCamera(scene.AddCamera(), 2.0f, 8.0f);
        AddPointLight(&scene, 0, 5, 5, 1, 1, 1);
        AddTestModel(&scene, nullptr, 0, 0, 0, NewBoxMesh(1, 1, 1)); // the scene frees the mesh
        scene.Tick();
        g_Scene = &scene;
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override
    {
        delete g_Keyboard;
        delete g_Mouse;
        g_Keyboard = nullptr;
        g_Mouse = nullptr;
    }

    // Position of the first recorded call to the named function, or -1.
    static int IndexOf(const GlCallRecorder& rec, const std::string& function)
    {
        const auto& calls = rec.Calls();
        for (size_t i = 0; i < calls.size(); ++i)
        {
            if (calls[i].rfind(function + "(", 0) == 0)
            {
                return int(i);
            }
        }
        return -1;
    }
    // A frame that ran to its end: the box drawn once, then the engine window presented once, after the draw.
    static void ExpectRenderedAndPresented(const GlCallRecorder& rec)
    {
        EXPECT_EQ(rec.Count("glDrawElements"), 1);
        EXPECT_EQ(rec.Count("SDL_GL_SwapWindow"), 1);
        EXPECT_GT(IndexOf(rec, "SDL_GL_SwapWindow"), IndexOf(rec, "glDrawElements"));
        EXPECT_EQ(g_SwapLog.lastWindow, g_Window->window);
    }
    static void ExpectNothingRenderedOrPresented(const GlCallRecorder& rec)
    {
        EXPECT_EQ(rec.Count("glDrawElements"), 0);
        EXPECT_EQ(rec.Count("SDL_GL_SwapWindow"), 0);
    }
    static void Push(Uint32 type, Uint8 windowEvent = 0)
    {
        SDL_Event e = {};
        e.type = type;
        e.window.event = windowEvent;
        if (type == SDL_KEYDOWN)
        {
            e.key.keysym.sym = SDLK_ESCAPE;
            e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
        }
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
};
} // namespace

TEST_F(MainLoopTest, EscapeIsSeenByTheUpdateOfTheSameFrame)
{
    app.stopOnUpdate = 1;
    Push(SDL_KEYDOWN);
    GlCallRecorder rec;
    EXPECT_FALSE(RunFrame());
    EXPECT_TRUE(app.escapeSeen);
    EXPECT_TRUE(g_Quit);
    // The frame was cleared before the update, and nothing was drawn or presented after it stopped.
    EXPECT_EQ(rec.Count("glClear"), 1);
    ExpectNothingRenderedOrPresented(rec);
}

TEST_F(MainLoopTest, FrameRendersTheSceneThenPresentsIt)
{
    for (int frame = 0; frame < 2; ++frame)
    {
        SCOPED_TRACE(frame);
        GlCallRecorder rec;
        EXPECT_TRUE(RunFrame());
        EXPECT_EQ(rec.Count("glClear"), 1);
        ExpectRenderedAndPresented(rec);
    }
    EXPECT_EQ(app.updates, 2);
}

TEST_F(MainLoopTest, QuitRequestLetsTheFrameFinish)
{
    Push(SDL_QUIT);
    GlCallRecorder rec;
    EXPECT_TRUE(RunFrame());
    EXPECT_TRUE(g_Quit);
    EXPECT_EQ(app.updates, 1);
    ExpectRenderedAndPresented(rec);
}

TEST_F(MainLoopTest, MinimisedWindowSkipsUpdatesUntilRestored)
{
    Push(SDL_WINDOWEVENT, SDL_WINDOWEVENT_MINIMIZED);
    {
        GlCallRecorder rec;
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_TRUE(RunFrame());
        }
        // Paused frames are still cleared, but neither drawn nor presented.
        EXPECT_EQ(rec.Count("glClear"), 3);
        ExpectNothingRenderedOrPresented(rec);
    }
    EXPECT_EQ(app.updates, 0);
    Push(SDL_WINDOWEVENT, SDL_WINDOWEVENT_RESTORED);
    GlCallRecorder rec;
    EXPECT_TRUE(RunFrame());
    EXPECT_EQ(app.updates, 1);
    ExpectRenderedAndPresented(rec);
}

TEST_F(MainLoopTest, QuitWhilePausedEndsWithoutUpdate)
{
    Push(SDL_WINDOWEVENT, SDL_WINDOWEVENT_MINIMIZED);
    Push(SDL_QUIT);
    GlCallRecorder rec;
    EXPECT_TRUE(RunFrame());
    EXPECT_TRUE(g_Quit);
    EXPECT_EQ(app.updates, 0);
    ExpectNothingRenderedOrPresented(rec);
}
