// Definitions of the hardware abstraction layer's globals.
#include "hal/hal.h"

HAL::AUDIO* g_Audio = nullptr;
HAL::FILEDEVICE* g_RomDevice = nullptr;
HAL::FILEDEVICE* g_DiskDevice = nullptr;
