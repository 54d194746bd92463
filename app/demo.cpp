// The demo application object and its per-frame step.
#include "app/demo.h"

#include "platform/input.h"
#include "platform/platform.h"

namespace
{
constexpr int kEscapeKeycode = 27;
}

int mainClass::Init()
{
    initialised = true;
    quitRequested = false;
    return 0;
}

int mainClass::Update()
{
    if (g_Keyboard->pressed[KeyIndex(kEscapeKeycode)])
    {
        quitRequested = true;
    }
    if (quitRequested)
    {
        Shutdown();
        return 1;
    }
    return 0;
}

void mainClass::Shutdown()
{
    if (!initialised)
    {
        return;
    }
    ShutdownPlatform();
}

bool StartDemo()
{
    InitEngine();
    return true;
}
