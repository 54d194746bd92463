// The wrapper the linker puts in front of SDL_GL_SwapWindow in the test executable (see tests/swap_observer.h).
#include "tests/swap_observer.h"

#include <SDL.h>

#include "tests/gl_test_support.h"

SWAP_LOG g_SwapLog;

extern "C" void __real_SDL_GL_SwapWindow(SDL_Window* window);

extern "C" void __wrap_SDL_GL_SwapWindow(SDL_Window* window)
{
    ++g_SwapLog.count;
    g_SwapLog.lastWindow = window;
    GlCallRecorder::Note("SDL_GL_SwapWindow(window)");
    __real_SDL_GL_SwapWindow(window);
}
