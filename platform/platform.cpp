// Definitions of the platform layer's globals.
#include "platform/platform.h"

WINDOW* g_Window = nullptr;
KEYBOARD_STATE* g_Keyboard = nullptr;
MOUSE_STATE* g_Mouse = nullptr;
bool g_Quit = false;
bool g_Paused = false;
