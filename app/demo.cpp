// The demo application object: configuration file, audio hookup, stop sequence; and the background sound.
#include "app/demo.h"

#include <cstdio>

#include "hal/file_device.h"
#include "hal/hal.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "platform/sound_player.h"

const char* g_ConfigPath = TARN_CONFIG_DIR "/_borrar_config.cfg";

namespace
{
constexpr int kEscapeKeycode = 27;
constexpr size_t kSoundBufferBytes = 10000000;
constexpr size_t kSoundReadBytes = 9000000; // longer files are cut; the rest of the buffer is never written
constexpr const char* kSoundPath = "data/01_whatthefuck.wav";
} // namespace

mainClass::~mainClass()
{
    // Only the main thread writes the device's output; the lock taken by ClearOutputCallback waits for a buffer
    // being mixed.
    if (g_Audio != nullptr && static_cast<HAL::AUDIO_IPHONE*>(g_Audio)->outputCallback == this)
    {
        g_Audio->ClearOutputCallback();
    }
}

int mainClass::Init()
{
    void* file = g_DiskDevice->Open(g_ConfigPath, HAL::kOpenRead);
    if (file != nullptr)
    {
        // A short file fills only the leading bytes; the rest keep their 0.
        g_DiskDevice->Read(&configValue, sizeof(configValue), file);
        g_DiskDevice->Close(file);
    }
    else
    {
        configValue = 0;
    }
    const int result = g_Audio->SetOutputCallback(this);
    // g_Audio is always the SDL device; the rate is not part of the abstract interface.
    mixer.outputRate = static_cast<HAL::AUDIO_IPHONE*>(g_Audio)->format.rate;
    initialised = true;
    quitRequested = false;
    return result;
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

int mainClass::FillOutput(uint8_t* buffer, int length)
{
    mixer.Mix(buffer, length);
    return 0;
}

void mainClass::Shutdown()
{
    if (!initialised)
    {
        return;
    }
    void* file = g_DiskDevice->Open(g_ConfigPath, HAL::kOpenWrite);
    if (file != nullptr)
    {
        g_DiskDevice->Write(&configValue, sizeof(configValue), file);
        g_DiskDevice->Close(file);
    }
    g_Audio->ClearOutputCallback();
    ShutdownPlatform();
}

void PlayBackgroundSound()
{
    if (g_DemoSound == nullptr)
    {
        g_DemoSound = new uint8_t[kSoundBufferBytes];
    }
    FILE* file = fopen(kSoundPath, "rb");
    if (file == nullptr)
    {
        return;
    }
    const size_t loaded = fread(g_DemoSound, 1, kSoundReadBytes, file);
    fclose(file);
    // Only the bytes actually loaded are handed over, so a header that promises more is never read past.
    PlaySoundInMemory(g_DemoSound, loaded);
}
