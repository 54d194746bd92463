// The program's one window and its OpenGL 2.1 context.
#pragma once

struct SDL_Window;

struct WINDOW
{
    float clearColor[3]; // r, g, b the main loop clears every frame with
    int width;           // pixels; fixed for the life of the window
    int height;          // pixels; fixed for the life of the window
    SDL_Window* window;  // created hidden; shown by start-up once the demo is built
    void* context;       // SDL_GLContext; released by SDL_Quit at process exit, never by the engine
    bool present;        // the main loop swaps buffers after rendering only while set

    // Sets the GL attributes, creates the hidden window and its context, loads GL entry points, clears once.
    WINDOW();
};

// Finishes the GL work still queued, releases the current GL context and shuts SDL down. Called once the
// program's last frame is done, before main returns: tearing the context down later, from SDL_Quit's exit
// handler with rasteriser work still in flight, can hang Mesa's software rasteriser for good.
void CloseDisplay();

constexpr const char* kWindowTitle = "Tarn Engine";
