// Window and GL context creation, and the check that start-up got a usable GL 2.1 context: without one the
// engine's first GL 2.x call would jump through a null entry point, so the failure is recorded for start-up to
// report instead.
#include "platform/window.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "platform/gl.h"
#include "platform/render_state.h"

namespace
{
// SDL's video drivers that show no window on any screen.
constexpr const char* kOffScreenDrivers[] = {"offscreen", "dummy", "evdev"};

bool DriverShowsWindows()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    for (const char* offScreen : kOffScreenDrivers)
    {
        if (driver != nullptr && strcmp(driver, offScreen) == 0)
        {
            return false;
        }
    }
    return driver != nullptr;
}

// Samples per pixel asked for first; 0 is the fallback for displays that offer no multisampled visual.
constexpr int kSampleChoices[] = {4, 0};

// Creates the hidden window and its context with the given multisampling; on failure leaves both null and
// writes what was missing into failure.
bool CreateWindowAndContext(WINDOW* w, int samples)
{
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
    w->window = SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w->width, w->height,
                                 SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (w->window == nullptr)
    {
        snprintf(w->failure, sizeof(w->failure), "no OpenGL window: %s", SDL_GetError());
        return false;
    }
    w->context = SDL_GL_CreateContext(w->window);
    if (w->context == nullptr)
    {
        snprintf(w->failure, sizeof(w->failure), "no OpenGL 2.1 context: %s", SDL_GetError());
        // The visual is chosen with the window, so another try needs another window.
        SDL_DestroyWindow(w->window);
        w->window = nullptr;
        return false;
    }
    return true;
}
} // namespace

WINDOW::WINDOW()
{
    present = true;
    width = 1200;
    height = 768;
    window = nullptr;
    context = nullptr;
    onScreen = false;
    failure[0] = '\0';
    clearColor[0] = 0.7f;
    clearColor[1] = 0.7f;
    clearColor[2] = 0.7f;

    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
    {
        snprintf(failure, sizeof(failure), "no video: %s", SDL_GetError());
        return;
    }
    onScreen = DriverShowsWindows();
    SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    for (int samples : kSampleChoices)
    {
        if (CreateWindowAndContext(this, samples))
        {
            failure[0] = '\0';
            break;
        }
    }
    if (context == nullptr)
    {
        return;
    }
    SDL_GL_MakeCurrent(window, context);
    SDL_GL_SetSwapInterval(1);
    const GLenum glew = glewInit();
    // GLEW_ERROR_NO_GLX_DISPLAY comes from GLEW's own look at the GLX extensions, after the GL entry points loaded;
    // the engine uses none of those extensions, and the version check below still catches a context without GL.
    if (glew != GLEW_OK && glew != GLEW_ERROR_NO_GLX_DISPLAY)
    {
        snprintf(failure, sizeof(failure), "no OpenGL entry points: GLEW: %s",
                 reinterpret_cast<const char*>(glewGetErrorString(glew)));
        return;
    }
    if (!GLEW_VERSION_2_1)
    {
        const GLubyte* version = GL_RESULT(glGetString(GL_VERSION));
        snprintf(failure, sizeof(failure), "no OpenGL 2.1: the context offers OpenGL %s",
                 version ? reinterpret_cast<const char*>(version) : "of unknown version");
        return;
    }

    GL_CALL(glEnable(GL_MULTISAMPLE));
    GL_CALL(glEnable(GL_LINE_SMOOTH));
    GL_CALL(glEnable(GL_POLYGON_SMOOTH));
    ClearFrame(1.0f, 1.0f, 1.0f);
    SDL_GL_SwapWindow(window);
}

std::string OffScreenReason()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return std::string("no window on a screen: SDL's video driver '") + (driver ? driver : "none") +
           "' draws off screen (a display or Xvfb is needed)";
}

void PresentFrame(const WINDOW* window)
{
    SDL_GL_SwapWindow(window->window);
    if (!window->onScreen)
    {
        GL_CALL(glFinish());
    }
}

void CloseDisplay()
{
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    SDL_GLContext context = SDL_GL_GetCurrentContext();
    if (context != nullptr)
    {
        GL_CALL(glFinish());
        SDL_GL_MakeCurrent(window, nullptr);
        SDL_GL_DeleteContext(context);
    }
    SDL_Quit();
}
