// The software mixer: 24 voices of 16-bit mono sounds, resampled with Catmull-Rom interpolation and added into a
// signed 16-bit stereo stream. Pure logic with no SDL: the audio device calls it on its thread, tests call it
// directly.
#pragma once

#include <cstdint>

constexpr int kMixerVoices = 24;
constexpr uint32_t kVoicePlaying = 1; // VOICE flags bit 0

// Sound data the mixer reads and never owns. For a looping sound loopStart < loopEnd <= length must hold;
// a sound without a loop has loopStart == loopEnd.
struct SAMPLE
{
    uint32_t length;     // frames in data
    uint32_t loopStart;  // first frame of the loop
    uint32_t loopEnd;    // frame at which playback jumps back to loopStart
    const int16_t* data; // mono samples, one per frame; may be null (the voice then adds nothing)

    // A sound over caller-owned frames; without loop bounds it plays once.
    SAMPLE(const int16_t* data, uint32_t length, uint32_t loopStart = 0, uint32_t loopEnd = 0);
};

struct VOICE
{
    const SAMPLE* sample = nullptr; // never null while the voice plays
    float position = 0.0f;          // read position, sample frames (fractional)
    float step = 1.0f;              // sample frames advanced per output frame
    float volume = 1.0f;            // linear gain
    uint32_t flags = 0;             // kVoicePlaying; cleared by the mixer when a sound without loop ends
};

struct MIXER
{
    VOICE voices[kMixerVoices]; // mixed in index order
    int outputRate = 44100;     // frames per second of the stream fed; the application sets it, mixing ignores it

    // Adds every playing voice into buffer (length bytes of interleaved left/right signed 16-bit little-endian
    // frames; a trailing partial frame is left alone). Returns 0.
    int Mix(uint8_t* buffer, int length);
    // Sets the first idle voice playing sample from frame 0. Returns the voice index, or -1 when all are busy or
    // the sample cannot be played safely (null, or a loop outside loopStart < loopEnd <= length).
    // Once the mixer is attached to a device, call it only under the device's lock (StartVoiceLocked).
    int StartVoice(const SAMPLE* sample, float step, float volume);
};

// Adds one playing voice into frames stereo frames of out (the byte layout of MIXER::Mix), frame by frame. Mix
// gives the same bytes on every path; the portable path mixes this way.
void MixVoice(VOICE& voice, uint8_t* out, int frames);

// The ways MIXER::Mix can go: frame by frame (any processor), or four (SSE2, every x86-64 processor), eight (AVX2)
// or sixteen (AVX-512) frames at a time. All give the same bytes.
enum MIXER_PATH
{
    kMixerPortable,
    kMixerSse2,
    kMixerAvx2,
    kMixerAvx512,
};

// True when this build and this processor can run the path.
bool MixerPathAvailable(MIXER_PATH path);
// Makes every mixer take the path from now on (not while a device is mixing); false, with nothing changed, when it
// is not available.
bool SelectMixerPath(MIXER_PATH path);
// The path mixers take: at first the widest available one.
MIXER_PATH SelectedMixerPath();
// "portable", "SSE2", "AVX2" or "AVX-512", for benchmarks and test names.
const char* MixerPathName(MIXER_PATH path);
