// The demo application: the application object behind MAINCLASS and HAL::AUDIOOUTPUTCALLBACK, and the demo's
// scene and per-frame motion.
#pragma once

#include <cstdint>

#include "app/demo_scene.h"
#include "app/engine.h"
#include "hal/audio.h"
#include "hal/mixer.h"

// Full path of the 4-byte configuration file: TARN_CONFIG_DIR "/_borrar_config.cfg". Read by Init and Shutdown;
// tests point it at a directory of their own before Init.
extern const char* g_ConfigPath;

class mainClass : public MAINCLASS, public HAL::AUDIOOUTPUTCALLBACK
{
public:
    int32_t configValue = 0;    // content of the configuration file; loaded by Init, saved on stop
    MIXER mixer;                // feeds the audio device through FillOutput; no voice is started by the demo
    bool quitRequested = false; // Escape seen; Update runs the stop sequence
    bool initialised = false;   // set by Init; the stop sequence works only when set

    // Detaches the object from the audio device if it is still the device's output: one destroyed without the stop
    // sequence (an early exit, a test) would otherwise be mixed into by the audio thread after it is gone.
    ~mainClass();

    int Init() override;
    int Update() override;
    void Reserved() override {}
    // Audio thread, under the device's lock: mixes the playing voices into the silent buffer. Returns 0.
    int FillOutput(uint8_t* buffer, int length) override;
    // The stop sequence: saves the configuration, detaches from the audio device, deletes the platform objects.
    // Must not run twice.
    void Shutdown();
};

// The background sound: loads "data/01_whatthefuck.wav" into g_DemoSound (allocated by the first call, never
// freed) and hands the bytes read to the background-sound player; no file, no sound.
void PlayBackgroundSound();
