// Globals of the platform layer: the window, the input records and the main loop's two flags.
#pragma once

struct WINDOW;
struct KEYBOARD_STATE;
struct MOUSE_STATE;

extern WINDOW* g_Window;           // created by InitPlatform; read for size, clear colour and swapping
extern KEYBOARD_STATE* g_Keyboard; // created by InitPlatform, deleted by ShutdownPlatform
extern MOUSE_STATE* g_Mouse;       // created by InitPlatform, deleted by ShutdownPlatform
extern bool g_Quit;   // set by the event pump on a quit request and by main when the application stops
extern bool g_Paused; // set while the window is minimised (event pump); frames then skip update and render
