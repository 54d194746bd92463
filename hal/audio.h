// The audio output device: owns the SDL audio stream (signed 16-bit stereo, 32000 Hz, 1066 frames per buffer)
// and, on SDL's audio thread, has the attached callback object add its sound into each silent buffer.
#pragma once

#include <cstdint>

struct MIXER;
struct SAMPLE;

struct AUDIO_FORMAT
{
    int rate;         // frames per second
    int bufferFrames; // frames per output buffer
    int channels;
};

namespace HAL
{
// Implemented by whoever feeds the stream. Not deleted through this interface.
class AUDIOOUTPUTCALLBACK
{
public:
    // Adds sound into buffer (length bytes, already silent); runs on the audio thread. The result is ignored.
    virtual int FillOutput(uint8_t* buffer, int length) = 0;

protected:
    ~AUDIOOUTPUTCALLBACK() = default;
};

class AUDIO
{
public:
    virtual ~AUDIO() = default;
    virtual int SetAuxCallback(void* callback) = 0;
    virtual void ClearAuxCallback() = 0;
    // Attaches the object that fills the buffers; returns 0.
    virtual int SetOutputCallback(AUDIOOUTPUTCALLBACK* callback) = 0;
    // Detaches it: once this returns, the old object is not running and will not be called again.
    virtual void ClearOutputCallback() = 0;
};

// The SDL device. Opening failures are not reported: the device then keeps the requested format and never
// calls back.
class AUDIO_IPHONE : public AUDIO
{
public:
    void* auxCallback;                   // stored only; the device never calls it; not guarded
    AUDIOOUTPUTCALLBACK* outputCallback; // called for every buffer while set; guarded by the SDL audio lock
    AUDIO_FORMAT format;                 // the stream's format as SDL opened it
    AUDIO_FORMAT formatCopy;             // the same values

    // Opens SDL's legacy audio device (starting SDL's audio subsystem if needed) and starts playback.
    AUDIO_IPHONE();
    // Closes the device; no callback runs after it returns.
    ~AUDIO_IPHONE() override;
    AUDIO_IPHONE(const AUDIO_IPHONE&) = delete;
    AUDIO_IPHONE& operator=(const AUDIO_IPHONE&) = delete;

    int SetAuxCallback(void* callback) override;
    void ClearAuxCallback() override;
    int SetOutputCallback(AUDIOOUTPUTCALLBACK* callback) override;
    void ClearOutputCallback() override;
};
} // namespace HAL

// Starts a voice of mixer (MIXER::StartVoice) under the audio lock, so that it is safe while the mixer feeds the
// device. Main thread. Returns the voice index, or -1 when every voice is busy.
int StartVoiceLocked(MIXER& mixer, const SAMPLE* sample, float step, float volume);
