// SDL-backed sound player. The image is read through a read-only memory stream limited to the bytes given. A data
// chunk that claims more bytes than the image holds is cut to what is there before SDL's decoder sees it (the
// decoder would otherwise allocate the claimed size), so such a header only shortens the sound. The decoded sound
// is copied into the device's queue, so playback never refers back to the caller's buffer.
#include "platform/sound_player.h"

#include <SDL.h>
#include <climits>
#include <cstring>
#include <vector>

namespace
{
constexpr Uint16 kDeviceBufferFrames = 1024;
SDL_AudioDeviceID g_PlayerDevice = 0; // the player's device while a sound was started; 0 = none

uint32_t ReadLE32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// Offset of the data chunk's size field when that chunk claims more bytes than follow it; 0 when the image is
// not a RIFF WAVE, has no such chunk, or claims no more than it holds (SDL then judges it alone).
size_t OverclaimedDataSizeField(const uint8_t* wav, size_t size)
{
    if (size < 12 || memcmp(wav, "RIFF", 4) != 0 || memcmp(wav + 8, "WAVE", 4) != 0)
    {
        return 0;
    }
    size_t at = 12;
    while (size - at >= 8)
    {
        const uint32_t length = ReadLE32(wav + at + 4);
        if (memcmp(wav + at, "data", 4) == 0)
        {
            return length > size - at - 8 ? at + 4 : 0;
        }
        const uint64_t next = uint64_t(at) + 8 + length + (length & 1); // chunks are padded to even sizes
        if (next > size)
        {
            return 0;
        }
        at = size_t(next);
    }
    return 0;
}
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
    std::vector<uint8_t> trimmed;
    const size_t sizeField = OverclaimedDataSizeField(static_cast<const uint8_t*>(wav), size);
    if (sizeField != 0)
    {
        const uint32_t present = uint32_t(size - sizeField - 4);
        trimmed.assign(static_cast<const uint8_t*>(wav), static_cast<const uint8_t*>(wav) + size);
        for (int i = 0; i < 4; ++i)
        {
            trimmed[sizeField + i] = uint8_t(present >> (8 * i));
        }
        wav = trimmed.data();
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
