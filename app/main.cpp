// Entry point of the demo program. The arguments are not used.
#include "app/engine.h"

int main(int, char**)
{
    return EngineMain();
}
