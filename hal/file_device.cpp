// The two file devices. A failed fopen (missing file or directory, no permission) only yields a null handle;
// lastError records the device's own refusals and failed closes.
#include "hal/file_device.h"

#include <cstdio>

namespace
{
void CloseFile(void* handle, int& lastError)
{
    if (fclose(static_cast<FILE*>(handle)) != 0)
    {
        lastError = HAL::kErrorClose;
    }
}

// A negative size is refused with a count of 0: converted to size_t it would ask for almost the whole address
// space.
int ReadFile(void* buffer, int size, void* handle)
{
    if (size < 0)
    {
        return 0;
    }
    return int(fread(buffer, 1, size_t(size), static_cast<FILE*>(handle)));
}

int WriteFile(const void* buffer, int size, void* handle)
{
    if (size < 0)
    {
        return 0;
    }
    return int(fwrite(buffer, 1, size_t(size), static_cast<FILE*>(handle)));
}
} // namespace

namespace HAL
{
void* DEVICE_ROM::Open(const char* path, int mode)
{
    if (mode == kOpenRead)
    {
        return fopen(path, "rb");
    }
    lastError = kErrorUnsupported;
    return nullptr;
}

void DEVICE_ROM::Close(void* handle)
{
    CloseFile(handle, lastError);
}

int DEVICE_ROM::Read(void* buffer, int size, void* handle)
{
    return ReadFile(buffer, size, handle);
}

int DEVICE_ROM::Write(const void* buffer, int size, void* handle)
{
    return WriteFile(buffer, size, handle);
}

int DEVICE_ROM::Reserved()
{
    lastError = kErrorUnsupported;
    return 0;
}

void* DEVICE_DISK::Open(const char* path, int mode)
{
    if (mode == kOpenRead)
    {
        return fopen(path, "rb");
    }
    if (mode == kOpenWrite)
    {
        return fopen(path, "wb");
    }
    lastError = kErrorUnsupported;
    return nullptr;
}

void DEVICE_DISK::Close(void* handle)
{
    CloseFile(handle, lastError);
}

int DEVICE_DISK::Read(void* buffer, int size, void* handle)
{
    return ReadFile(buffer, size, handle);
}

int DEVICE_DISK::Write(const void* buffer, int size, void* handle)
{
    return WriteFile(buffer, size, handle);
}

int DEVICE_DISK::Reserved()
{
    return 0;
}
} // namespace HAL
