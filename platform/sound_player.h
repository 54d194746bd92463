// The background-sound player: plays a WAV image held in memory once, asynchronously, fire and forget, on an
// SDL audio device of its own (the engine's stream keeps SDL's legacy device). Every call first stops the sound
// still playing, so a null image just stops it. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

// Decodes the size bytes at wav (never reading past them) and starts playing them. A missing, short or malformed
// image, or an audio device that cannot be opened, plays nothing and reports nothing. The bytes may be freed
// once this returns. Returns the number of decoded sound bytes handed to the device; 0 when nothing plays.
uint32_t PlaySoundInMemory(const void* wav, size_t size);

// True while the player's device is open and playing (its queue may already have run dry).
bool SoundPlayerPlaying();
