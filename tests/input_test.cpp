// Keyboard and mouse records fed by real SDL events pushed into SDL's queue.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <vector>

#include "platform/input.h"
#include "platform/platform.h"
#include "tests/gl_test_support.h"

namespace
{
// Tests push synthetic events into SDL's queue, or hand a button mask and position straight to
// UpdateMouseFrom, then read the keyboard, mouse, quit and pause globals. SetUp gives each test
// new records and an empty queue, and TearDown deletes the records. A pushed event changes nothing
// until Frame takes it from the queue, so tests push first and step afterwards. Repeat timing is
// counted in calls, which lets the tests name the exact frames on which a repeat fires.
class InputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGlWindow();
        g_Keyboard = new KEYBOARD_STATE;
        g_Mouse = new MOUSE_STATE;
        g_Quit = false;
        g_Paused = false;
        // Pumping first brings waiting system events into the queue, so the flush drops them
        // together with anything an earlier test left unread.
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

    static void PushKey(Uint32 type, SDL_Keycode key, Uint8 repeat = 0)
    {
        SDL_Event e = {};
        e.type = type;
        e.key.keysym.sym = key;
        // The scancode is derived from the key under the current layout, so both identifiers in
        // the event name the same key.
        e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        e.key.repeat = repeat;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    static void PushButton(Uint32 type, Uint8 button)
    {
        SDL_Event e = {};
        e.type = type;
        e.button.button = button;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    static void PushWindowEvent(Uint8 which)
    {
        SDL_Event e = {};
        e.type = SDL_WINDOWEVENT;
        e.window.event = which;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    static void PushWheel(int x, int y)
    {
        SDL_Event e = {};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.x = x;
        e.wheel.y = y;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    // One frame's input step, in the main loop's order (mouse polling is left out: it reads the real pointer).
    static void Frame()
    {
        // Events are taken in after the per-frame update, so a press that arrives in this frame
        // can still be read when Frame returns.
        UpdateKeyboard();
        PumpEvents();
    }
    static int Key(SDL_Keycode key) { return KeyIndex(key); }
};
} // namespace

namespace
{
// SDL's own free, and the dropped names seen passing through it while the watch is installed.
SDL_free_func g_RealFree = nullptr;
// Addresses only, used for comparison; the memory belongs to the queued events.
std::vector<void*> g_Watched;
int g_WatchedFrees = 0;

void WatchingFree(void* memory)
{
    // Freeing null is legal and frequent, so it is passed on without being counted.
    if (memory != nullptr && std::find(g_Watched.begin(), g_Watched.end(), memory) != g_Watched.end())
    {
        ++g_WatchedFrees;
    }
    g_RealFree(memory);
}
} // namespace

TEST_F(InputTest, DroppedNamesAreHandedBackToSdl)
{
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    SDL_EventState(SDL_DROPTEXT, SDL_ENABLE);
    SDL_malloc_func realMalloc;
    SDL_calloc_func realCalloc;
    SDL_realloc_func realRealloc;
    // The real free has to be stored before the hook goes in, because WatchingFree forwards every
    // call through it.
    SDL_GetMemoryFunctions(&realMalloc, &realCalloc, &realRealloc, &g_RealFree);
    // Every allocator call still reaches SDL's own functions; only frees of the dropped names are counted.
    ASSERT_EQ(SDL_SetMemoryFunctions(realMalloc, realCalloc, realRealloc, WatchingFree), 0);
    for (Uint32 type : {SDL_DROPFILE, SDL_DROPTEXT, SDL_DROPFILE})
    {
        SDL_Event e = {};
        e.type = type;
        // The name must come from SDL's allocator, since it is released through SDL's free; a
        // string literal here would break that free.
        e.drop.file = SDL_strdup("scene.dae");
        g_Watched.push_back(e.drop.file);
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    PushKey(SDL_KEYDOWN, SDLK_a); // events after the drops are still handled in the same frame
    Frame();
    // The hook is removed before the checks, so later frees in the test program no longer pass
    // through it.
    SDL_SetMemoryFunctions(realMalloc, realCalloc, realRealloc, g_RealFree);
    EXPECT_EQ(g_WatchedFrees, 3);
    EXPECT_EQ(g_Keyboard->pressed[Key(SDLK_a)], 1);
}

TEST_F(InputTest, PressAndReleaseWithinOneFrame)
{
    PushKey(SDL_KEYDOWN, SDLK_a);
    PushKey(SDL_KEYUP, SDLK_a);
    Frame();
    EXPECT_EQ(g_Keyboard->pressed[Key(SDLK_a)], 1);
    EXPECT_EQ(g_Keyboard->pressedOrRepeat[Key(SDLK_a)], 1);
    EXPECT_EQ(g_Keyboard->held[Key(SDLK_a)], 0);
    // Thirty frames outlast the repeat delay, so a key wrongly left repeating after its release
    // would show up here.
    for (int f = 0; f < 30; ++f)
    {
        Frame();
        ASSERT_EQ(g_Keyboard->pressedOrRepeat[Key(SDLK_a)], 0) << f;
    }
}

TEST_F(InputTest, HeldKeyRepeatsAfterFifteenFramesThenEveryThird)
{
    PushKey(SDL_KEYDOWN, SDLK_b);
    std::vector<int> repeatFrames;
    for (int f = 0; f < 30; ++f)
    {
        Frame();
        if (g_Keyboard->pressedOrRepeat[Key(SDLK_b)])
        {
            repeatFrames.push_back(f);
        }
        EXPECT_EQ(g_Keyboard->pressed[Key(SDLK_b)], f == 0 ? 1 : 0);
    }
    // Frame 0 is the press itself. Frames 1 to 15 are silent, 16 gives the first repeat, and every
    // third frame follows; the next would be 31, after the loop has ended.
    EXPECT_EQ(repeatFrames, (std::vector<int>{0, 16, 19, 22, 25, 28}));
}

// The first key is never released. Alone it would repeat on its frame 16, which is f = 6 in the
// second loop, yet it stays silent while the new key runs a full delay of its own.
TEST_F(InputTest, SecondKeyTakesOverTheRepeat)
{
    PushKey(SDL_KEYDOWN, SDLK_b);
    for (int f = 0; f < 10; ++f)
    {
        Frame();
    }
    PushKey(SDL_KEYDOWN, SDLK_c);
    std::vector<int> b, c;
    for (int f = 0; f < 20; ++f)
    {
        Frame();
        if (g_Keyboard->pressedOrRepeat[Key(SDLK_b)])
        {
            b.push_back(f);
        }
        if (g_Keyboard->pressedOrRepeat[Key(SDLK_c)])
        {
            c.push_back(f);
        }
    }
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(c, (std::vector<int>{0, 16, 19}));
}

// A key-down that SDL marks as a repeat is ignored, leaving the key neither pressed nor held;
// repeats come from the frame count instead.
TEST_F(InputTest, SystemRepeatEventsNeverPress)
{
    PushKey(SDL_KEYDOWN, SDLK_d, 1);
    Frame();
    EXPECT_EQ(g_Keyboard->pressed[Key(SDLK_d)], 0);
    EXPECT_EQ(g_Keyboard->held[Key(SDLK_d)], 0);
}

TEST_F(InputTest, PointerEventEndsTheFramesEventHandling)
{
    SDL_Event motion = {};
    motion.type = SDL_MOUSEMOTION;
    ASSERT_EQ(SDL_PushEvent(&motion), 1);
    PushKey(SDL_KEYDOWN, SDLK_ESCAPE);
    // The motion event stops this frame's handling, so Escape stays queued and is seen one frame
    // later, not lost.
    Frame();
    EXPECT_EQ(g_Keyboard->pressed[Key(SDLK_ESCAPE)], 0);
    Frame();
    EXPECT_EQ(g_Keyboard->pressed[Key(SDLK_ESCAPE)], 1);

    PushButton(SDL_MOUSEBUTTONDOWN, 3);
    PushKey(SDL_KEYDOWN, SDLK_e);
    // The button event is itself recorded before handling stops; the key behind it is still in the
    // queue when the test ends.
    Frame();
    EXPECT_EQ(g_Mouse->pressed[3], 1);
    EXPECT_EQ(g_Mouse->held[3], 1);
    EXPECT_EQ(g_Mouse->lastButton, 3);
    EXPECT_EQ(g_Keyboard->pressed[Key(SDLK_e)], 0);
}

TEST_F(InputTest, WheelFlagsAndIgnoredButtons)
{
    PushWheel(0, 1);
    PushWheel(0, -2);
    PushWheel(-1, 0);
    // Wheel events do not end the frame's handling, so all three count. The flags record direction
    // only: a step of -2 still gives 1.
    Frame();
    EXPECT_EQ(g_Mouse->wheelUp, 1);
    EXPECT_EQ(g_Mouse->wheelDown, 1);
    EXPECT_EQ(g_Mouse->wheelLeft, 1);
    EXPECT_EQ(g_Mouse->wheelRight, 0);

    PushButton(SDL_MOUSEBUTTONDOWN, 9);
    Frame();
    EXPECT_EQ(g_Mouse->lastButton, 0);
}

TEST_F(InputTest, MinimiseAndRestoreWithinOneFrameEndsUnpaused)
{
    PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    Frame();
    EXPECT_TRUE(g_Paused);
    PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    PushWindowEvent(SDL_WINDOWEVENT_RESTORED);
    // Both window events are handled in this one frame, in queue order, so the later restore
    // decides the state.
    Frame();
    EXPECT_FALSE(g_Paused);
}

TEST_F(InputTest, QuitRequestSetsTheFlag)
{
    SDL_Event e = {};
    e.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    Frame();
    EXPECT_TRUE(g_Quit);
}

TEST_F(InputTest, PointerIsClampedButMotionIsNot)
{
    g_Mouse->x = 1100;
    g_Mouse->y = 700;
    UpdateMouseFrom(0, 1250, 800);
    EXPECT_EQ(g_Mouse->x, 1199);
    EXPECT_EQ(g_Mouse->y, 767);
    // Motion uses the raw new position: 1250 - 1100 = 150, although x itself stops at 1199.
    EXPECT_EQ(g_Mouse->dx, 150);
    EXPECT_EQ(g_Mouse->dy, 100);
    EXPECT_TRUE(g_Mouse->moved);
    UpdateMouseFrom(0, -20, 767);
    EXPECT_EQ(g_Mouse->x, 0);
    // The start point is the clamped position of the previous call and the end point is raw: -20 -
    // 1199 = -1219.
    EXPECT_EQ(g_Mouse->dx, -1219);
    EXPECT_EQ(g_Mouse->dy, 0);
}

TEST_F(InputTest, ButtonRepeatsOnlyWhileItsReleaseWaits)
{
    // While SDL reports the button down, every frame restarts the delay: no repeat however long it is held.
    UpdateMouseFrom(SDL_BUTTON(1) | SDL_BUTTON(2), 5, 5);
    // With two buttons down in the same call, the higher number ends up as the last button.
    EXPECT_EQ(g_Mouse->lastButton, 2);
    for (int f = 0; f < 40; ++f)
    {
        UpdateMouseFrom(SDL_BUTTON(2), 5, 5);
        ASSERT_EQ(g_Mouse->pressedOrRepeat[2], 0) << f;
    }
    // SDL already says up but the record still says held: the repeat runs out the delay that the last
    // down frame already started counting, then fires every third frame.
    std::vector<int> fired;
    for (int f = 0; f < 20; ++f)
    {
        UpdateMouseFrom(0, 5, 5);
        if (g_Mouse->pressedOrRepeat[2])
        {
            fired.push_back(f);
        }
    }
    // Counting from the last down frame as f = -1, the first repeat comes 15 frames later at 14,
    // then at 17; the next would be 20, past the loop.
    EXPECT_EQ(fired, (std::vector<int>{14, 17}));
}
