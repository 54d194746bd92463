// The demo program as the end-to-end tests run it: the same start-up, loop and stop as build/tarn, with one
// difference: the configuration file lives in the directory given as the only argument, so the tests never
// touch the file a user's own runs of the demo keep in the build-time directory.
#include <cstdio>
#include <string>

#include "app/demo.h"
#include "app/engine.h"
#include "platform/window.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: tarn_test_demo CONFIG_DIRECTORY\n");
        return 2;
    }
    // Lives until exit, as the engine reads the path at start-up and again when Escape stops the demo.
    static const std::string configPath = std::string(argv[1]) + "/_borrar_config.cfg";
    g_ConfigPath = configPath.c_str();
    const int status = EngineMain();
    CloseDisplay();
    return status;
}
