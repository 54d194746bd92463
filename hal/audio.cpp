// The SDL audio device behind HAL::AUDIO. SDL's legacy single-device API is used, so SDL_LockAudio is the one
// lock shared by the audio thread and whoever attaches, detaches or changes the mixer's voices.
#include "hal/audio.h"

#include <SDL.h>
#include <cstring>

#include "hal/mixer.h"

namespace
{
constexpr int kOutputRate = 32000; // frames per second
constexpr int kOutputChannels = 2;
constexpr int kOutputBufferFrames = 1066;

// SDL's audio thread, once per buffer. SDL already holds the device lock here; taking it again (it is
// recursive) keeps the attach/detach contract independent of that detail.
void DeviceCallback(void* userdata, Uint8* stream, int length)
{
    HAL::AUDIO_IPHONE* device = static_cast<HAL::AUDIO_IPHONE*>(userdata);
    SDL_LockAudio();
    memset(stream, 0, size_t(length));
    if (device->outputCallback != nullptr)
    {
        device->outputCallback->FillOutput(stream, length);
    }
    SDL_UnlockAudio();
}
} // namespace

namespace HAL
{
AUDIO_IPHONE::AUDIO_IPHONE()
{
    auxCallback = nullptr;
    outputCallback = nullptr;
    SDL_AudioSpec spec;
    SDL_zero(spec);
    spec.freq = kOutputRate;
    spec.format = AUDIO_S16LSB;
    spec.channels = kOutputChannels;
    spec.samples = kOutputBufferFrames;
    spec.callback = DeviceCallback;
    spec.userdata = this;
    // Without an obtained spec SDL converts to exactly this format and writes its working values back into spec.
    SDL_OpenAudio(&spec, nullptr);
    format.rate = spec.freq;
    format.bufferFrames = spec.samples;
    format.channels = kOutputChannels;
    formatCopy = format;
    SDL_PauseAudio(0);
}

AUDIO_IPHONE::~AUDIO_IPHONE()
{
    SDL_CloseAudio();
}

int AUDIO_IPHONE::SetAuxCallback(void* callback)
{
    auxCallback = callback;
    return 0;
}

void AUDIO_IPHONE::ClearAuxCallback()
{
    auxCallback = nullptr;
}

int AUDIO_IPHONE::SetOutputCallback(AUDIOOUTPUTCALLBACK* callback)
{
    SDL_LockAudio();
    outputCallback = callback;
    SDL_UnlockAudio();
    return 0;
}

void AUDIO_IPHONE::ClearOutputCallback()
{
    SDL_LockAudio();
    outputCallback = nullptr;
    SDL_UnlockAudio();
}
} // namespace HAL

int StartVoiceLocked(MIXER& mixer, const SAMPLE* sample, float step, float volume)
{
    SDL_LockAudio();
    const int voice = mixer.StartVoice(sample, step, volume);
    SDL_UnlockAudio();
    return voice;
}
