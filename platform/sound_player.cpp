// SDL-backed sound player. The image is read through a read-only memory stream limited to the bytes given, and
// SDL's WAV decoder stops at a truncated data chunk, so a header that claims more data than was loaded only
// shortens the sound. The decoded sound is copied into the device's queue, so playback never refers back to the
// caller's buffer.
#include "platform/sound_player.h"

#include <SDL.h>
#include <climits>

namespace
{
constexpr Uint16 kDeviceBufferFrames = 1024;
SDL_AudioDeviceID g_PlayerDevice = 0; // the player's device while a sound was started; 0 = none
} // namespace

uint32_t PlaySoundInMemory(const void* wav, size_t size)
{
    if (g_PlayerDevice != 0)
    {
        SDL_CloseAudioDevice(g_PlayerDevice);
        g_PlayerDevice = 0;
    }
    if (wav == nullptr || size == 0 || size > size_t(INT_MAX))
    {
        return 0;
    }
    // Opening a device needs the audio subsystem; the engine's device normally started it already.
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    {
        return 0;
    }
    SDL_AudioSpec spec;
    Uint8* sound = nullptr;
    Uint32 soundBytes = 0;
    if (SDL_LoadWAV_RW(SDL_RWFromConstMem(wav, int(size)), 1, &spec, &sound, &soundBytes) == nullptr)
    {
        return 0;
    }
    if (soundBytes > 0)
    {
        // No allowed changes: SDL converts the sound to whatever the hardware uses. A short device buffer keeps
        // the wait for the device's thread short when a sound is replaced.
        spec.samples = kDeviceBufferFrames;
        g_PlayerDevice = SDL_OpenAudioDevice(nullptr, 0, &spec, nullptr, 0);
    }
    if (g_PlayerDevice != 0 && SDL_QueueAudio(g_PlayerDevice, sound, soundBytes) != 0)
    {
        SDL_CloseAudioDevice(g_PlayerDevice);
        g_PlayerDevice = 0;
    }
    SDL_FreeWAV(sound);
    if (g_PlayerDevice == 0)
    {
        return 0;
    }
    SDL_PauseAudioDevice(g_PlayerDevice, 0);
    return soundBytes;
}

bool SoundPlayerPlaying()
{
    return g_PlayerDevice != 0 && SDL_GetAudioDeviceStatus(g_PlayerDevice) == SDL_AUDIO_PLAYING;
}
