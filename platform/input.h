// Keyboard and mouse, polled once per frame into records the application reads during its update.
// Keys are looked up by SDL keycode and stored by scancode; auto-repeat is counted in frames, not time.
#pragma once

#include <cstdint>

constexpr int kScancodeCount = 512;
constexpr int kMouseButtonSlots = 9; // SDL buttons 1..8; slot 0 unused

struct KEYBOARD_STATE
{
    uint8_t held[kScancodeCount];            // 1 from key-down to key-up
    uint8_t pressed[kScancodeCount];         // 1 only in the frame that processed the key-down
    uint8_t pressedOrRepeat[kScancodeCount]; // as pressed, plus frames where auto-repeat fires
    int lastKey;            // SDL keycode of the most recent key-down; 0 = none
    int repeatDelay;        // frames from the key-down frame until repeat may fire
    int repeatInterval;     // frames between two repeats
    int delayCountdown;     // remaining delay frames
    int intervalCountdown;  // remaining interval frames

    KEYBOARD_STATE();
};

struct MOUSE_STATE
{
    bool moved;        // the clamped position differs from the previous frame's
    int x, y;          // window pixels, clamped to the window
    int prevX, prevY;  // position at the start of the last update
    int dx, dy;        // unclamped new position minus the previous clamped one, pixels
    uint8_t held[kMouseButtonSlots];
    uint8_t pressed[kMouseButtonSlots];
    uint8_t pressedOrRepeat[kMouseButtonSlots];
    int lastButton;    // most recent button seen down; 0 = none
    int repeatDelay;
    int repeatInterval;
    int delayCountdown;
    int intervalCountdown;
    uint8_t wheelUp, wheelDown, wheelLeft, wheelRight; // wheel turned that way in this frame

    MOUSE_STATE();
};

// Index of a keycode in the KEYBOARD_STATE tables (0 when the layout has no scancode for it).
int KeyIndex(int keycode);

void UpdateKeyboard();
void UpdateMouse();
// UpdateMouse's work for a given SDL button mask and pointer position (window pixels, unclamped).
void UpdateMouseFrom(uint32_t buttons, int newX, int newY);
void PumpEvents();
void OnKeyDown(int keycode);
