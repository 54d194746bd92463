// POSIX flavour of the start-up system services.
#include "platform/system.h"

#include <SDL.h>
#include <signal.h>
#include <sys/resource.h>

namespace
{
volatile sig_atomic_t g_StopSignal = 0; // the caught signal's number; 0 = none
bool g_SignalsCaught = false;

void OnStopSignal(int signal)
{
    // SA_RESETHAND has already restored the default action for the next one.
    g_StopSignal = signal;
}

void CatchStopSignal(int signal)
{
    struct sigaction current;
    if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
    {
        return;
    }
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}
} // namespace

void RaiseProcessPriority()
{
    // A modestly raised priority, the counterpart of a "high" priority class; refused without privileges.
    setpriority(PRIO_PROCESS, 0, -5);
}

void OpenConsoleOutput() {}

void StartVideo()
{
    SDL_SetMainReady();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A failure here shows in the window's own check, which reports SDL's message.
    SDL_Init(SDL_INIT_VIDEO);
}

void CatchStopSignals()
{
    if (g_SignalsCaught)
    {
        return;
    }
    g_SignalsCaught = true;
    CatchStopSignal(SIGTERM);
    CatchStopSignal(SIGINT);
}

bool StopSignalled()
{
    return g_StopSignal != 0;
}
