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
    // Empty when the window, its context and the GL 2.1 entry points are all there; otherwise one line naming
    // what is missing, with SDL's (or GLEW's) own message. Nothing may call GL while it is set.
    char failure[256];

    // Sets the GL attributes, creates the hidden window and its context, loads GL entry points, clears once.
    // A display without a multisampled visual gets a window without multisampling. Failures are recorded in
    // `failure`, and the constructor then stops before any GL call.
    WINDOW();

    bool Usable() const { return failure[0] == '\0'; }
};

// Finishes the GL work still queued, releases the current GL context and shuts SDL down. Called once the
// program's last frame is done, before main returns: tearing the context down later, from SDL_Quit's exit
// handler with rasteriser work still in flight, can hang Mesa's software rasteriser for good.
void CloseDisplay();

constexpr const char* kWindowTitle = "Tarn Engine";
