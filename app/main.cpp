// Entry point of the demo program. The arguments are not used.
#include "app/engine.h"
#include "platform/window.h"

int main(int, char**)
{
    const int status = EngineMain();
    CloseDisplay();
    return status;
}
