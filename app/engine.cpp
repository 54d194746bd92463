// Start-up order, engine initialisation and the main loop. Everything here runs on the main thread.
#include "app/engine.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "app/demo.h"
#include "hal/audio.h"
#include "hal/file_device.h"
#include "hal/hal.h"
#include "math/matrix_stack.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "platform/render_state.h"
#include "platform/system.h"
#include "platform/timing.h"
#include "platform/window.h"
#include "render/render_pass.h"
#include "render/shader_program.h"
#include "scene/camera.h"
#include "scene/scene_globals.h"

MAINCLASS* g_App = nullptr;

namespace
{
constexpr int kModelMatrixStackSlots = 64;
}

bool InitPlatform()
{
    g_NextFrameTime = 0;
    g_TargetFps = 60;
    StartVideo();
    OpenConsoleOutput();
    g_Window = new WINDOW;
    if (!g_Window->Usable())
    {
        return false;
    }
    g_Keyboard = new KEYBOARD_STATE;
    g_Mouse = new MOUSE_STATE;
    g_Audio = new HAL::AUDIO_IPHONE;
    g_RomDevice = new HAL::DEVICE_ROM;
    g_DiskDevice = new HAL::DEVICE_DISK;
    atexit(SDL_Quit);
    return true;
}

void ShutdownPlatform()
{
    // File devices have no virtual destructor: they are deleted through their own types. Every global is cleared
    // with its object, so a later start-up or shutdown in the same process never meets a freed one.
    delete static_cast<HAL::DEVICE_DISK*>(g_DiskDevice);
    g_DiskDevice = nullptr;
    delete static_cast<HAL::DEVICE_ROM*>(g_RomDevice);
    g_RomDevice = nullptr;
    delete g_Audio;
    g_Audio = nullptr;
    // The native window and GL context stay: SDL_Quit releases them at process exit.
    delete g_Window;
    g_Window = nullptr;
    delete g_Mouse;
    g_Mouse = nullptr;
    delete g_Keyboard;
    g_Keyboard = nullptr;
}

void InitEngine()
{
    SetInitialGLState();
    g_RenderState.depthFlags = 0;
    g_RenderState.cullState = 16;
    g_RenderState.blendState = 16;
    SetDefault3DState();
    g_ModelMatrixStack = new MATRIXSTACK(kModelMatrixStackSlots);
    CreateEnginePrograms();
    g_DefaultCamera = new CAMERA3D;
    g_ActiveCamera = g_DefaultCamera;
    SetViewport(g_DefaultCamera->viewportX, g_DefaultCamera->viewportY, g_DefaultCamera->viewportWidth,
                g_DefaultCamera->viewportHeight);
    SetScissor(g_DefaultCamera->viewportX, g_DefaultCamera->viewportY, g_DefaultCamera->viewportWidth,
               g_DefaultCamera->viewportHeight);
}

bool RunFrame()
{
    CatchStopSignals();
    // The first draw of every frame binds its program again and re-sends its lights.
    g_CurrentProgram = nullptr;
    ClearFrame(g_Window->clearColor[0], g_Window->clearColor[1], g_Window->clearColor[2]);
    const int delay = ComputeFrameDelay();
    if (delay > 0)
    {
        SDL_Delay(Uint32(delay));
    }
    UpdateKeyboard();
    UpdateMouse();
    PumpEvents();
    if (g_Paused)
    {
        return true;
    }
    if (g_App->Update() == 1)
    {
        g_Quit = true;
        return false;
    }
    SetDefault3DState();
    DemoFrame();
    RenderFrame();
    if (g_Window->present)
    {
        PresentFrame(g_Window);
    }
    return true;
}

int EngineMain()
{
    if (!InitPlatform())
    {
        fprintf(stderr, "tarn: %s\n", g_Window->failure);
        return 1;
    }
    if (!g_Window->onScreen)
    {
        fprintf(stderr, "tarn: %s\n", OffScreenReason().c_str());
        return 1;
    }
    g_Quit = false;
    g_Paused = false;
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    g_App = new (std::nothrow) mainClass;
    if (!g_App)
    {
        return -1;
    }
    g_App->Init();
    if (!StartDemo())
    {
        return 0;
    }
    RaiseProcessPriority();
    SDL_ShowWindow(g_Window->window);
    SDL_GL_SwapWindow(g_Window->window);
    while (!g_Quit)
    {
        if (!RunFrame())
        {
            return 0;
        }
    }
    return 0;
}
