// The demo application object: the configuration file round trip through the disk device, its attachment to
// the audio device, and the stop sequence that runs only once the object is initialised.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "app/demo.h"
#include "hal/audio.h"
#include "hal/file_device.h"
#include "hal/hal.h"
#include "platform/input.h"
#include "platform/platform.h"

namespace
{
// The platform objects the application uses, without the window (ShutdownPlatform deletes a null one).
void CreatePlatform()
{
    g_Audio = new HAL::AUDIO_IPHONE;
    g_RomDevice = new HAL::DEVICE_ROM;
    g_DiskDevice = new HAL::DEVICE_DISK;
    g_Keyboard = new KEYBOARD_STATE;
    g_Mouse = new MOUSE_STATE;
}

class AppConfigTest : public ::testing::Test
{
protected:
    std::string dir;
    std::string path;
    bool platformAlive = false;

    void SetUp() override
    {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        char pattern[] = "/tmp/tarn_config_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        path = dir + "/_borrar_config.cfg";
        g_ConfigPath = path.c_str();
        CreatePlatform();
        platformAlive = true;
    }
    void TearDown() override
    {
        if (platformAlive)
        {
            g_Audio->ClearOutputCallback();
            ShutdownPlatform();
        }
        std::system(("rm -rf '" + dir + "'").c_str());
    }

    // Escape in this frame: Update runs the stop sequence, which deletes the platform objects.
    int PressEscape(mainClass& app)
    {
        g_Keyboard->pressed[KeyIndex(27)] = 1;
        const int result = app.Update();
        platformAlive = false;
        return result;
    }
    void WriteConfig(const std::vector<uint8_t>& bytes) const
    {
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    std::vector<uint8_t> ReadConfig() const
    {
        std::vector<uint8_t> bytes;
        if (FILE* f = fopen(path.c_str(), "rb"))
        {
            int c;
            while ((c = fgetc(f)) != EOF)
            {
                bytes.push_back(uint8_t(c));
            }
            fclose(f);
        }
        return bytes;
    }
    bool ConfigExists() const
    {
        struct stat info;
        return stat(path.c_str(), &info) == 0;
    }
};
} // namespace

TEST_F(AppConfigTest, FirstRunStartsAtZeroAndEscapeCreatesTheFile)
{
    mainClass app;
    EXPECT_EQ(app.Init(), 0);
    EXPECT_EQ(app.configValue, 0);
    EXPECT_EQ(app.mixer.outputRate, 32000);
    EXPECT_FALSE(ConfigExists());
    EXPECT_EQ(app.Update(), 0);
    EXPECT_FALSE(ConfigExists());

    EXPECT_EQ(PressEscape(app), 1);
    EXPECT_TRUE(app.quitRequested);
    EXPECT_EQ(ReadConfig(), std::vector<uint8_t>(4, 0));
    // The stop sequence deleted the platform objects: no global may still name one, or a second run in the same
    // process deletes it again.
    EXPECT_EQ(g_Audio, nullptr);
    EXPECT_EQ(g_RomDevice, nullptr);
    EXPECT_EQ(g_DiskDevice, nullptr);
    EXPECT_EQ(g_Keyboard, nullptr);
    EXPECT_EQ(g_Mouse, nullptr);
}

TEST_F(AppConfigTest, SavedValueIsReadBackByTheNextRun)
{
    {
        mainClass first;
        first.Init();
        first.configValue = -123456789;
        EXPECT_EQ(PressEscape(first), 1);
    }
    EXPECT_EQ(ReadConfig(), (std::vector<uint8_t>{0xEB, 0x32, 0xA4, 0xF8})); // little-endian, no header

    CreatePlatform();
    platformAlive = true;
    mainClass second;
    second.Init();
    EXPECT_EQ(second.configValue, -123456789);
    EXPECT_EQ(PressEscape(second), 1);
    EXPECT_EQ(ReadConfig(), (std::vector<uint8_t>{0xEB, 0x32, 0xA4, 0xF8}));
}

TEST_F(AppConfigTest, ShortFileFillsOnlyTheLowBytes)
{
    WriteConfig({0xAA, 0xBB});
    mainClass app;
    app.Init();
    EXPECT_EQ(app.configValue, 0xBBAA);
}

// An application destroyed without its stop sequence gives the device back: the audio thread would otherwise call
// into the freed object (a test that ended without Escape once crashed that way). One that is not the device's
// output leaves the device's own alone.
TEST_F(AppConfigTest, DestroyedApplicationNoLongerFeedsTheDevice)
{
    HAL::AUDIO_IPHONE* device = static_cast<HAL::AUDIO_IPHONE*>(g_Audio);
    mainClass attached;
    attached.Init();
    {
        mainClass bystander;
        EXPECT_EQ(device->outputCallback, &attached);
    }
    EXPECT_EQ(device->outputCallback, &attached);
    {
        mainClass app;
        app.Init();
        EXPECT_EQ(device->outputCallback, &app);
    }
    EXPECT_EQ(device->outputCallback, nullptr);
}

TEST_F(AppConfigTest, UnwritableDirectoryStartsAtZeroAndStopsWithoutWriting)
{
    const std::string missing = dir + "/missing/_borrar_config.cfg";
    g_ConfigPath = missing.c_str();
    mainClass app;
    app.configValue = 77;
    app.Init();
    EXPECT_EQ(app.configValue, 0);
    EXPECT_EQ(PressEscape(app), 1);
    struct stat info;
    EXPECT_NE(stat((dir + "/missing").c_str(), &info), 0);
}

TEST_F(AppConfigTest, StopSequenceDoesNothingBeforeInit)
{
    mainClass app;
    app.Shutdown();
    EXPECT_FALSE(ConfigExists());
    // The platform objects are still there: the devices answer.
    EXPECT_EQ(g_DiskDevice->Reserved(), 0);
    EXPECT_EQ(g_Audio->SetAuxCallback(&app), 0);
}

TEST_F(AppConfigTest, AttachedApplicationMixesIntoTheDeviceUntilItStops)
{
    mainClass app;
    app.Init();
    EXPECT_EQ(static_cast<HAL::AUDIO_IPHONE*>(g_Audio)->outputCallback, &app);
    const std::vector<int16_t> data(256, 500);
    const SAMPLE loop(data.data(), 256, 0, 256);
    ASSERT_EQ(StartVoiceLocked(app.mixer, &loop, 1.0f, 1.0f), 0);
    // The audio thread moves the voice; the main thread reads it under the same lock.
    auto position = [&app]()
    {
        SDL_LockAudio();
        const float value = app.mixer.voices[0].position;
        SDL_UnlockAudio();
        return value;
    };
    for (int i = 0; i < 200 && position() == 0.0f; ++i)
    {
        SDL_Delay(10);
    }
    EXPECT_NE(position(), 0.0f) << "the device never called FillOutput";

    EXPECT_EQ(PressEscape(app), 1);
    // The device is closed now; nothing else touches the voice.
    const float stopped = app.mixer.voices[0].position;
    SDL_Delay(150);
    EXPECT_EQ(app.mixer.voices[0].position, stopped);
}
