// The program's one window and its OpenGL 2.1 context.
#pragma once

#include <string>

struct SDL_Window;

struct WINDOW
{
    float clearColor[3]; // r, g, b the main loop clears every frame with
    int width;           // pixels; fixed for the life of the window
    int height;          // pixels; fixed for the life of the window
    SDL_Window* window;  // created hidden; shown by start-up once the demo is built
    void* context;       // SDL_GLContext; released by SDL_Quit at process exit, never by the engine
    bool present;        // the main loop swaps buffers after rendering only while set
    // False when SDL's video driver draws into a buffer no screen shows: without a display SDL falls back to its
    // offscreen driver, where GL works but nobody sees the window. Tools that only render or load may run there;
    // a program someone is meant to watch refuses.
    bool onScreen;
    // Empty when the window, its context and the GL 2.1 entry points are all there; otherwise one line naming
    // what is missing, with SDL's (or GLEW's) own message. Nothing may call GL while it is set.
    char failure[256];

    // Sets the GL attributes, creates the hidden window and its context, loads GL entry points, clears once.
    // A display without a multisampled visual gets a window without multisampling. Failures are recorded in
    // `failure`, and the constructor then stops before any GL call.
    WINDOW();

    bool Usable() const { return failure[0] == '\0'; }
};

// One line for a program that needs a window someone sees and got one no screen shows (onScreen false): names
// SDL's video driver.
std::string OffScreenReason();

// Presents the frame: swaps the buffers and, where no screen shows the window, waits for the frame's GL work to
// end. A real swap does that wait itself; the offscreen driver's swap (to an EGL pbuffer) does not even hand the
// work to Mesa, which would then keep every frame's commands queued for as long as the program runs, and a mere
// flush still lets the loop run dozens of frames ahead of the rasteriser, each frame's commands held meanwhile.
void PresentFrame(const WINDOW* window);

// Finishes the GL work still queued, releases the current GL context and shuts SDL down. Called once the
// program's last frame is done, before main returns: tearing the context down later, from SDL_Quit's exit
// handler with rasteriser work still in flight, can hang Mesa's software rasteriser for good.
void CloseDisplay();

constexpr const char* kWindowTitle = "Tarn Engine";
