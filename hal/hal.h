// Globals of the hardware abstraction layer: the audio output device and the two file devices.
#pragma once

namespace HAL
{
class AUDIO;
class FILEDEVICE;
} // namespace HAL

extern HAL::AUDIO* g_Audio;           // a HAL::AUDIO_IPHONE; created by InitPlatform, deleted by ShutdownPlatform
extern HAL::FILEDEVICE* g_RomDevice;  // a HAL::DEVICE_ROM; created by InitPlatform, deleted by ShutdownPlatform
extern HAL::FILEDEVICE* g_DiskDevice; // a HAL::DEVICE_DISK; created by InitPlatform, deleted by ShutdownPlatform;
                                      // the demo's configuration file goes through it
