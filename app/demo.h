// The demo application: the application object behind MAINCLASS and the demo's scene and per-frame motion.
#pragma once

#include "app/demo_scene.h"
#include "app/engine.h"

class mainClass : public MAINCLASS
{
public:
    int configValue = 0;         // content of the configuration file; loaded by Init, saved on stop
    bool quitRequested = false;  // Escape seen; Update runs the stop sequence
    bool initialised = false;    // set by Init; the stop sequence works only when set

    int Init() override;
    int Update() override;
    void Reserved() override {}
    void Shutdown();
};

// Engine initialisation and demo set-up; always true.
bool StartDemo();
