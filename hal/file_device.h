// File devices: a fixed set of operations on opaque file handles over the standard buffered file functions.
// DEVICE_ROM only reads; DEVICE_DISK reads and writes. Paths pass through unchanged (relative to the working
// directory unless absolute). Main thread only.
#pragma once

namespace HAL
{
constexpr int kOpenRead = 0;  // an existing file, binary
constexpr int kOpenWrite = 1; // created or truncated, binary

constexpr int kErrorUnsupported = 1; // an open mode or operation the device does not offer
constexpr int kErrorClose = 5;       // fclose reported a failure

// Handles are FILE pointers, opaque to callers; null means the open failed. Devices are deleted through their
// own type, never through this interface.
class FILEDEVICE
{
public:
    virtual void* Open(const char* path, int mode) = 0;
    virtual void Close(void* handle) = 0;
    // Returns the number of bytes read; smaller than size at the end of the file, 0 for a negative size.
    virtual int Read(void* buffer, int size, void* handle) = 0;
    // Returns the number of bytes written; 0 on a handle opened for reading and for a negative size.
    virtual int Write(const void* buffer, int size, void* handle) = 0;
    // An operation without arguments; returns 0.
    virtual int Reserved() = 0;

protected:
    ~FILEDEVICE() = default;
};

// Read-only: refuses the write mode and the fifth operation.
class DEVICE_ROM final : public FILEDEVICE
{
public:
    int lastError = 0; // kErrorUnsupported or kErrorClose after such a failure; never reset, read by nobody

    void* Open(const char* path, int mode) override;
    void Close(void* handle) override;
    int Read(void* buffer, int size, void* handle) override;
    int Write(const void* buffer, int size, void* handle) override;
    int Reserved() override;
};

class DEVICE_DISK final : public FILEDEVICE
{
public:
    int lastError = 0; // kErrorUnsupported or kErrorClose after such a failure; never reset, read by nobody

    void* Open(const char* path, int mode) override;
    void Close(void* handle) override;
    int Read(void* buffer, int size, void* handle) override;
    int Write(const void* buffer, int size, void* handle) override;
    int Reserved() override;
};
} // namespace HAL
