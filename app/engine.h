// Start-up, the fixed-rate main loop and the application interface the engine drives.
#pragma once

// The application plugs in here. No virtual destructor: the application object lives until process exit.
class MAINCLASS
{
public:
    virtual int Init() = 0;   // once, right after the object is created; result ignored
    virtual int Update() = 0; // once per un-paused frame, before the engine's work; 1 stops the program
    virtual void Reserved() = 0;
};

extern MAINCLASS* g_App; // created by EngineMain, never destroyed

// The whole program: start-up, then frames until the application or the window system stops it.
// Returns 1 (after one line on standard error naming what is missing) when there is no usable window with an
// OpenGL 2.1 context, -1 when the application object cannot be allocated, 0 otherwise.
int EngineMain();
// Creates SDL's video subsystem, the window and the platform objects. False, with only g_Window created, when
// the window or its GL context is unusable; g_Window->failure then says why.
bool InitPlatform();
// Deletes the platform objects; only the application's stop sequence calls it.
void ShutdownPlatform();
// Initial GL state, render-state cache and the shared engine objects; called first by StartDemo.
void InitEngine();
// One iteration of the main loop. False when the application asked to stop (main returns at once).
bool RunFrame();
