// One frame of the main loop at a time, with an application object that counts what the loop asks of it.
#include <gtest/gtest.h>

#include <SDL.h>

#include "app/engine.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "tests/gl_test_support.h"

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

    void SetUp() override
    {
        EnsureGlWindow();
        g_Keyboard = new KEYBOARD_STATE;
        g_Mouse = new MOUSE_STATE;
        g_Quit = false;
        g_Paused = false;
        g_App = &app;
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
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
    // The frame was cleared before the update, and nothing was drawn after it stopped.
    EXPECT_EQ(rec.Count("glClear"), 1);
    EXPECT_EQ(rec.Count("glDrawElements"), 0);
}

TEST_F(MainLoopTest, QuitRequestLetsTheFrameFinish)
{
    Push(SDL_QUIT);
    EXPECT_TRUE(RunFrame());
    EXPECT_TRUE(g_Quit);
    EXPECT_EQ(app.updates, 1);
}

TEST_F(MainLoopTest, MinimisedWindowSkipsUpdatesUntilRestored)
{
    Push(SDL_WINDOWEVENT, SDL_WINDOWEVENT_MINIMIZED);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(RunFrame());
    }
    EXPECT_EQ(app.updates, 0);
    Push(SDL_WINDOWEVENT, SDL_WINDOWEVENT_RESTORED);
    EXPECT_TRUE(RunFrame());
    EXPECT_EQ(app.updates, 1);
}

TEST_F(MainLoopTest, QuitWhilePausedEndsWithoutUpdate)
{
    Push(SDL_WINDOWEVENT, SDL_WINDOWEVENT_MINIMIZED);
    Push(SDL_QUIT);
    EXPECT_TRUE(RunFrame());
    EXPECT_TRUE(g_Quit);
    EXPECT_EQ(app.updates, 0);
}
