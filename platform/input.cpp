// Per-frame input: flag clearing, frame-counted auto-repeat and the SDL event pump.
#include "platform/input.h"

#include <SDL.h>
#include <cstring>

#include "platform/platform.h"
#include "platform/system.h"
#include "platform/window.h"

// Keeps one frame's keyboard and mouse state in the records behind g_Keyboard and g_Mouse.
// UpdateKeyboard and UpdateMouse clear the one-frame flags and advance auto-repeat; PumpEvents
// then turns queued SDL events into new flags. The updates must therefore run before the pump in
// each frame, or they would wipe fresh presses before the application reads them. Held flags
// outlive the frame and are cleared by release events.
KEYBOARD_STATE::KEYBOARD_STATE()
{
    memset(held, 0, sizeof(held));
    memset(pressed, 0, sizeof(pressed));
    memset(pressedOrRepeat, 0, sizeof(pressedOrRepeat));
    lastKey = 0;
    repeatDelay = 15;
    repeatInterval = 2;
    delayCountdown = 0;
    intervalCountdown = 0;
}

MOUSE_STATE::MOUSE_STATE()
{
    moved = false;
    x = y = prevX = prevY = dx = dy = 0;
    memset(held, 0, sizeof(held));
    memset(pressed, 0, sizeof(pressed));
    memset(pressedOrRepeat, 0, sizeof(pressedOrRepeat));
    lastButton = 0;
    repeatDelay = 15;
    repeatInterval = 2;
    delayCountdown = 0;
    intervalCountdown = 0;
    wheelUp = wheelDown = wheelLeft = wheelRight = 0;
}

// SDL reports an unmapped keycode as scancode 0, so such keys share slot 0 with anything outside
// the table. The result can index the tables without a further check.
int KeyIndex(int keycode)
{
    const int scancode = int(SDL_GetScancodeFromKey(SDL_Keycode(keycode)));
    return (scancode >= 0 && scancode < kScancodeCount) ? scancode : 0;
}

// Shared repeat rule: wait out the delay, then fire every (interval + 1) frames. True when it fires.
static bool AdvanceRepeat(int& delayCountdown, int& intervalCountdown, int repeatInterval)
{
    // With delay 15 and interval 2, the 15 updates after the press only count down and the 16th
    // fires. The interval then holds back two updates, so the next repeats come on the 19th and
    // 22nd.
    if (delayCountdown > 0)
    {
        --delayCountdown;
        return false;
    }
    if (intervalCountdown > 0)
    {
        --intervalCountdown;
        return false;
    }
    intervalCountdown = repeatInterval;
    return true;
}

void UpdateKeyboard()
{
    KEYBOARD_STATE& k = *g_Keyboard;
    memset(k.pressed, 0, sizeof(k.pressed));
    memset(k.pressedOrRepeat, 0, sizeof(k.pressedOrRepeat));
    // Only the most recently pressed key repeats: once it is released, an older key still held
    // does not take over. A repeatDelay of 0 turns repeat off.
    if (k.lastKey != 0 && k.repeatDelay > 0)
    {
        const int s = KeyIndex(k.lastKey);
        if (k.held[s] == 1 && AdvanceRepeat(k.delayCountdown, k.intervalCountdown, k.repeatInterval))
        {
            k.pressedOrRepeat[s] = 1;
        }
    }
}

void OnKeyDown(int keycode)
{
    KEYBOARD_STATE& k = *g_Keyboard;
    const int s = KeyIndex(keycode);
    k.held[s] = 1;
    k.pressed[s] = 1;
    k.pressedOrRepeat[s] = 1;
    k.lastKey = keycode;
    // A new press restarts the full delay, and the zero interval lets the first repeat fire as
    // soon as that delay has run out.
    k.delayCountdown = k.repeatDelay;
    k.intervalCountdown = 0;
}

// Makes this button the one considered for repeat; setting its held and pressed flags is left to
// the caller.
static void OnButtonDown(MOUSE_STATE& m, int button)
{
    m.lastButton = button;
    m.delayCountdown = m.repeatDelay;
    m.intervalCountdown = 0;
}

// The position comes from SDL's current mouse state, which is why PumpEvents can discard the
// contents of motion events.
void UpdateMouse()
{
    int x = 0;
    int y = 0;
    const uint32_t buttons = SDL_GetMouseState(&x, &y);
    UpdateMouseFrom(buttons, x, y);
}

void UpdateMouseFrom(uint32_t buttons, int newX, int newY)
{
    MOUSE_STATE& m = *g_Mouse;
    m.prevX = m.x;
    m.prevY = m.y;
    m.x = newX;
    m.y = newY;
    // Taken before clamping, so a push against the edge still counts. In a 1200-pixel-wide window
    // with x at 1199, a pointer at 1250 gives dx 51 while x stays 1199 and moved is false.
    m.dx = m.x - m.prevX;
    m.dy = m.y - m.prevY;
    if (m.x >= g_Window->width)
    {
        m.x = g_Window->width - 1;
    }
    // The lower bound is tested last so that a window of width 0, which yields -1 above, still
    // ends at 0.
    if (m.x < 0)
    {
        m.x = 0;
    }
    if (m.y >= g_Window->height)
    {
        m.y = g_Window->height - 1;
    }
    if (m.y < 0)
    {
        m.y = 0;
    }
    for (int b = 1; b < kMouseButtonSlots; ++b)
    {
        // Bit b - 1 stands for button b. A clear bit does not release the button here; the
        // button-up event does.
        if (buttons & (1u << (b - 1)))
        {
            m.held[b] = 1;
            OnButtonDown(m, b);
        }
    }
    m.moved = (m.prevX != m.x || m.prevY != m.y);
    memset(m.pressed, 0, sizeof(m.pressed));
    memset(m.pressedOrRepeat, 0, sizeof(m.pressedOrRepeat));
    m.wheelUp = m.wheelDown = m.wheelLeft = m.wheelRight = 0;
    if (m.lastButton != 0 && m.repeatDelay > 0 && m.held[m.lastButton] == 1 &&
        AdvanceRepeat(m.delayCountdown, m.intervalCountdown, m.repeatInterval))
    {
        m.pressedOrRepeat[m.lastButton] = 1;
    }
    m.prevX = m.x;
    m.prevY = m.y;
}

void PumpEvents()
{
    // A stop signal caught since the last frame is a quit request like closing the window.
    if (StopSignalled())
    {
        g_Quit = true;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event))
    {
        switch (event.type)
        {
        case SDL_QUIT:
            g_Quit = true;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_MINIMIZED)
            {
                g_Paused = true;
            }
            else if (event.window.event == SDL_WINDOWEVENT_RESTORED)
            {
                g_Paused = false;
            }
            break;
        case SDL_KEYDOWN:
            // The system's own key repeat is ignored: the engine counts repeats in frames itself.
            if (event.key.repeat == 0)
            {
                OnKeyDown(event.key.keysym.sym);
            }
            break;
        case SDL_KEYUP:
            // Only held is cleared, so a key tapped and released within one pump still shows in
            // pressed for that frame.
            g_Keyboard->held[KeyIndex(event.key.keysym.sym)] = 0;
            break;
        case SDL_MOUSEMOTION:
            // One pointer event per frame: the rest of the queue waits for the next frame.
            return;
        case SDL_MOUSEBUTTONDOWN:
        {
            const int b = event.button.button;
            if (b < kMouseButtonSlots)
            {
                g_Mouse->held[b] = g_Mouse->pressed[b] = g_Mouse->pressedOrRepeat[b] = 1;
                OnButtonDown(*g_Mouse, b);
            }
            // Ending the pump here puts a quick click's press and release in separate calls, so
            // the press is not undone before it can be read. Buttons beyond the table are dropped
            // but end the pump too.
            return;
        }
        case SDL_MOUSEBUTTONUP:
            if (event.button.button < kMouseButtonSlots)
            {
                g_Mouse->held[event.button.button] = 0;
            }
            return;
        case SDL_MOUSEWHEEL:
            // Only the direction is kept, not the amount. Wheel events do not end the pump, so
            // several can add up in one frame and opposite turns can set both flags.
            if (event.wheel.y > 0)
            {
                g_Mouse->wheelUp = 1;
            }
            else if (event.wheel.y < 0)
            {
                g_Mouse->wheelDown = 1;
            }
            if (event.wheel.x < 0)
            {
                g_Mouse->wheelLeft = 1;
            }
            else if (event.wheel.x > 0)
            {
                g_Mouse->wheelRight = 1;
            }
            break;
        case SDL_DROPFILE:
        case SDL_DROPTEXT:
            // Drops are discarded, but SDL hands over the dropped name as a copy that the receiver frees.
            SDL_free(event.drop.file);
            break;
        default:
            break;
        }
    }
}
