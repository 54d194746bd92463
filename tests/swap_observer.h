// Observes the buffer swaps of the test process. The test executable is linked with --wrap=SDL_GL_SwapWindow,
// so every swap the engine asks for passes through here on its way to SDL: counted, and noted in the active
// GlCallRecorder in order with the GL calls around it.
#pragma once

struct SDL_Window;

struct SWAP_LOG
{
    int count = 0;                    // swaps since the process started
    SDL_Window* lastWindow = nullptr; // window of the latest swap
};

extern SWAP_LOG g_SwapLog;
