// The two file devices: which open modes each accepts, what lastError records, and short reads and writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "hal/file_device.h"

namespace
{
// Each test runs on a fresh fixture object with its own temporary directory, made in SetUp and
// deleted in TearDown, so the fixed file names the tests use cannot collide between tests or
// between parallel runs.
class FileDeviceTest : public ::testing::Test
{
protected:
    std::string dir;

    void SetUp() override
    {
        char pattern[] = "/tmp/tarn_file_device_XXXXXX";
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array,
        // and it is copied to dir only once it holds the real name.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    std::string Path(const char* name) const { return dir + "/" + name; }
    // Replaces whatever the file held and closes it before returning, so the bytes have left the
    // stream's buffer by the time a device opens the path.
    std::string WriteFile(const char* name, const std::vector<uint8_t>& bytes) const
    {
        const std::string path = Path(name);
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        return path;
    }
    // A missing file gives -1, which keeps it distinct from an empty one at 0. Bytes still
    // buffered in an open stream are not counted, so the tests measure written data after Close.
    static long FileSize(const std::string& path)
    {
        struct stat info;
        return stat(path.c_str(), &info) == 0 ? long(info.st_size) : -1;
    }
};
} // namespace

TEST_F(FileDeviceTest, OpenModesAndLastErrorPerDevice)
{
    struct Case
    {
        bool disk;
        int mode;
        bool fileExists;
        bool opens;
        int lastError;
    };
    // The read-only device takes mode 0 alone and the disk device 0 and 1; a refused mode records
    // 1. A missing file opened for reading gives a null handle too, but leaves lastError at 0, so
    // the handle has to be checked as well.
    const Case cases[] = {
        {false, 0, true, true, 0},   {false, 0, false, false, 0}, {false, 1, true, false, 1},
        {false, 1, false, false, 1}, {false, 2, true, false, 1},  {true, 0, true, true, 0},
        {true, 0, false, false, 0},  {true, 1, true, true, 0},    {true, 1, false, true, 0},
        {true, 2, true, false, 1},   {true, -1, true, false, 1},
    };
    for (const Case& c : cases)
    {
        const std::string path = Path("file.bin");
        // The rows share one path, and a row in write mode leaves a file behind even where none
        // existed, so each row starts by clearing it.
        std::remove(path.c_str());
        if (c.fileExists)
        {
            WriteFile("file.bin", {1, 2, 3});
        }
        // New devices for each row: lastError sticks once set, so an earlier refusal would show up
        // in later rows.
        HAL::DEVICE_ROM rom;
        HAL::DEVICE_DISK disk;
        // The cast gives both branches the base type; without it the conditional has no common
        // type for the two devices.
        HAL::FILEDEVICE& device = c.disk ? static_cast<HAL::FILEDEVICE&>(disk) : rom;
        void* handle = device.Open(path.c_str(), c.mode);
        const std::string label = std::string(c.disk ? "disk" : "rom") + " mode " + std::to_string(c.mode) +
                                  (c.fileExists ? " existing" : " missing");
        EXPECT_EQ(handle != nullptr, c.opens) << label;
        EXPECT_EQ(c.disk ? disk.lastError : rom.lastError, c.lastError) << label;
        if (handle != nullptr)
        {
            device.Close(handle);
        }
        // Only an accepted write mode creates or empties the file; a refused one never touches it.
        const long expectedSize = (c.opens && c.mode == 1) ? 0 : (c.fileExists ? 3 : -1);
        // For example, disk mode 1 takes the 3-byte file to 0, disk mode 2 leaves it at 3, and rom
        // mode 1 on a missing file leaves it at -1.
        EXPECT_EQ(FileSize(path), expectedSize) << label;
    }
}

TEST_F(FileDeviceTest, DiskWriteModeTruncatesAndWritesTheGivenBytes)
{
    // The old contents are longer than the new ones, so an open that merely overwrote would leave
    // 100 bytes instead of 4.
    const std::string path = WriteFile("config.cfg", std::vector<uint8_t>(100, 7));
    HAL::DEVICE_DISK disk;
    void* handle = disk.Open(path.c_str(), HAL::kOpenWrite);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(FileSize(path), 0);
    const uint8_t bytes[] = {9, 8, 7, 6};
    EXPECT_EQ(disk.Write(bytes, 4, handle), 4);
    disk.Close(handle);
    EXPECT_EQ(FileSize(path), 4);
    EXPECT_EQ(disk.lastError, 0);
}

TEST_F(FileDeviceTest, ShortReadReturnsTheBytesThereAreAndWritesOnReadHandlesDoNothing)
{
    const std::string path = WriteFile("short.bin", {0xAA, 0xBB});
    HAL::DEVICE_ROM rom;
    HAL::DEVICE_DISK disk;
    for (HAL::FILEDEVICE* device : {static_cast<HAL::FILEDEVICE*>(&rom), static_cast<HAL::FILEDEVICE*>(&disk)})
    {
        void* handle = device->Open(path.c_str(), HAL::kOpenRead);
        ASSERT_NE(handle, nullptr);
        // The filler value shows how far a read reached: with two bytes in the file, buffer[2]
        // must still be 1.
        uint8_t buffer[4] = {1, 1, 1, 1};
        EXPECT_EQ(device->Read(buffer, 4, handle), 2);
        EXPECT_EQ(buffer[0], 0xAA);
        EXPECT_EQ(buffer[1], 0xBB);
        EXPECT_EQ(buffer[2], 1);
        EXPECT_EQ(device->Read(buffer, 4, handle), 0);
        EXPECT_EQ(device->Write(buffer, 4, handle), 0);
        device->Close(handle);
    }
    EXPECT_EQ(FileSize(path), 2);
    // Neither the short read, the read at the end of the file nor the ignored write counts as an
    // error.
    EXPECT_EQ(rom.lastError, 0);
    EXPECT_EQ(disk.lastError, 0);
}

TEST_F(FileDeviceTest, NegativeSizesReadAndWriteNothing)
{
    std::vector<uint8_t> contents(32);
    for (size_t i = 0; i < contents.size(); ++i)
    {
        // Each byte equals its own offset, so the value read later tells the file position: 4
        // after a first read of four bytes.
        contents[i] = uint8_t(i);
    }
    const std::string path = WriteFile("data.bin", contents);
    HAL::DEVICE_ROM rom;
    HAL::DEVICE_DISK disk;
    for (HAL::FILEDEVICE* device : {static_cast<HAL::FILEDEVICE*>(&rom), static_cast<HAL::FILEDEVICE*>(&disk)})
    {
        // Converted to an unsigned size, each of these would become an enormous count.
        for (int size : {-1, -4, INT_MIN})
        {
            SCOPED_TRACE(size);
            // A first read leaves the rest of the file in the stream's buffer, where a huge size would copy from.
            std::vector<uint8_t> buffer(64, 0x11);
            void* handle = device->Open(path.c_str(), HAL::kOpenRead);
            ASSERT_NE(handle, nullptr);
            EXPECT_EQ(device->Read(buffer.data(), 4, handle), 4);
            std::fill(buffer.begin(), buffer.end(), 0x11);
            EXPECT_EQ(device->Read(buffer.data(), size, handle), 0);
            EXPECT_EQ(buffer, std::vector<uint8_t>(64, 0x11));
            // The file position did not move either.
            EXPECT_EQ(device->Read(buffer.data(), 1, handle), 1);
            EXPECT_EQ(buffer[0], 4);
            device->Close(handle);
        }
    }
    // Only the disk device is tried here, as the read-only one refuses the write mode.
    for (int size : {-1, INT_MIN})
    {
        SCOPED_TRACE(size);
        // The caller's bytes are followed by more of its memory: nothing past the first two may reach the file.
        const std::vector<uint8_t> bytes(8192, 0x22);
        const std::string written = Path("written.bin");
        void* handle = disk.Open(written.c_str(), HAL::kOpenWrite);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(disk.Write(bytes.data(), 2, handle), 2);
        EXPECT_EQ(disk.Write(bytes.data(), size, handle), 0);
        disk.Close(handle);
        EXPECT_EQ(FileSize(written), 2);
    }
    EXPECT_EQ(rom.lastError, 0);
    EXPECT_EQ(disk.lastError, 0);
}

// Both devices return 0 from Reserved, so only lastError tells the refusal apart.
TEST_F(FileDeviceTest, FifthOperationIsRefusedOnlyByTheReadOnlyDevice)
{
    HAL::DEVICE_ROM rom;
    HAL::DEVICE_DISK disk;
    EXPECT_EQ(rom.Reserved(), 0);
    EXPECT_EQ(disk.Reserved(), 0);
    EXPECT_EQ(rom.lastError, 1);
    EXPECT_EQ(disk.lastError, 0);
}

TEST_F(FileDeviceTest, LastErrorIsNeverReset)
{
    const std::string path = WriteFile("file.bin", {1});
    HAL::DEVICE_DISK disk;
    // Mode 3 is refused and sets lastError to 1; the successful open and close that follow must
    // not clear it.
    EXPECT_EQ(disk.Open(path.c_str(), 3), nullptr);
    void* handle = disk.Open(path.c_str(), HAL::kOpenRead);
    ASSERT_NE(handle, nullptr);
    disk.Close(handle);
    EXPECT_EQ(disk.lastError, 1);
}

TEST_F(FileDeviceTest, FailedCloseSetsFive)
{
    // /dev/full takes buffered writes and fails them when the close flushes.
    HAL::DEVICE_DISK disk;
    void* handle = disk.Open("/dev/full", HAL::kOpenWrite);
    ASSERT_NE(handle, nullptr);
    const uint8_t bytes[4] = {1, 2, 3, 4};
    // The full count comes back although nothing reaches the device, so a caller learns of the
    // loss only from lastError after Close.
    EXPECT_EQ(disk.Write(bytes, 4, handle), 4);
    disk.Close(handle);
    EXPECT_EQ(disk.lastError, 5);
}
