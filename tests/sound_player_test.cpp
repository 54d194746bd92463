// The background-sound player: a valid WAV image starts playing; short, malformed or missing data plays
// nothing; the player reads only the bytes it is given, whatever the header claims.
#include <gtest/gtest.h>

#include <SDL.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "app/demo.h"
#include "platform/sound_player.h"

namespace
{
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
    {
        out.push_back(uint8_t(v >> (8 * i)));
    }
}

void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void PutTag(std::vector<uint8_t>& out, const char* tag)
{
    out.insert(out.end(), tag, tag + 4);
}

// A PCM WAV image of 16-bit stereo frames at 22050 Hz. claimedData is the data chunk's stated size, which may
// differ from the dataBytes actually appended.
std::vector<uint8_t> MakeWav(uint32_t dataBytes, uint32_t claimedData, uint16_t formatTag = 1)
{
    std::vector<uint8_t> wav;
    PutTag(wav, "RIFF");
    Put32(wav, 36 + claimedData);
    PutTag(wav, "WAVE");
    PutTag(wav, "fmt ");
    Put32(wav, 16);
    Put16(wav, formatTag);
    Put16(wav, 2);         // channels
    Put32(wav, 22050);     // frames per second
    Put32(wav, 22050 * 4); // bytes per second
    Put16(wav, 4);         // bytes per frame
    Put16(wav, 16);        // bits per sample
    PutTag(wav, "data");
    Put32(wav, claimedData);
    for (uint32_t i = 0; i < dataBytes; ++i)
    {
        wav.push_back(uint8_t(i * 31));
    }
    return wav;
}

// Forwards SDL's allocations to its own allocator and keeps the largest request.
SDL_malloc_func g_Malloc;
SDL_calloc_func g_Calloc;
SDL_realloc_func g_Realloc;
SDL_free_func g_Free;
size_t g_LargestAllocation = 0;

void* CountingMalloc(size_t size)
{
    g_LargestAllocation = std::max(g_LargestAllocation, size);
    return g_Malloc(size);
}
void* CountingCalloc(size_t count, size_t size)
{
    g_LargestAllocation = std::max(g_LargestAllocation, count * size);
    return g_Calloc(count, size);
}
void* CountingRealloc(void* block, size_t size)
{
    g_LargestAllocation = std::max(g_LargestAllocation, size);
    return g_Realloc(block, size);
}

class SoundPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 0); }
};
} // namespace

TEST_F(SoundPlayerTest, ValidImagePlaysAndANewOneReplacesIt)
{
    const std::vector<uint8_t> wav = MakeWav(88200, 88200);
    EXPECT_EQ(PlaySoundInMemory(wav.data(), wav.size()), 88200u);
    EXPECT_TRUE(SoundPlayerPlaying());
    const std::vector<uint8_t> second = MakeWav(4000, 4000);
    EXPECT_EQ(PlaySoundInMemory(second.data(), second.size()), 4000u);
    EXPECT_TRUE(SoundPlayerPlaying());
}

TEST_F(SoundPlayerTest, ShortOrMalformedImagesPlayNothing)
{
    const std::vector<uint8_t> valid = MakeWav(4000, 4000);
    std::vector<uint8_t> notRiff = valid;
    memcpy(notRiff.data(), "RIFX", 4);
    std::vector<uint8_t> noFormat = valid;
    memcpy(noFormat.data() + 12, "junk", 4);
    std::vector<uint8_t> zeroChannels = valid;
    zeroChannels[22] = 0;
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"header cut inside the format chunk", std::vector<uint8_t>(valid.begin(), valid.begin() + 30)},
        {"no data chunk", std::vector<uint8_t>(valid.begin(), valid.begin() + 36)},
        {"data chunk without data", MakeWav(0, 0)},
        {"not a RIFF file", notRiff},
        {"no format chunk", noFormat},
        {"unknown encoding", MakeWav(4000, 4000, 0x1234)},
        {"no channels", zeroChannels},
        {"text", std::vector<uint8_t>(200, 'x')},
    };
    for (const auto& c : cases)
    {
        // A sound already playing is replaced, so the failure itself leaves silence.
        ASSERT_GT(PlaySoundInMemory(valid.data(), valid.size()), 0u);
        EXPECT_EQ(PlaySoundInMemory(c.bytes.data(), c.bytes.size()), 0u) << c.name;
        EXPECT_FALSE(SoundPlayerPlaying()) << c.name;
    }
    EXPECT_EQ(PlaySoundInMemory(nullptr, 100), 0u);
}

// The image ends right before an inaccessible page, so any read past the given bytes crashes the test; and the
// claim does not turn into an allocation of its size.
TEST_F(SoundPlayerTest, HeaderClaimingMoreDataThanGivenIsReadOnlyUpToTheGivenBytes)
{
    SDL_GetMemoryFunctions(&g_Malloc, &g_Calloc, &g_Realloc, &g_Free);
    ASSERT_EQ(SDL_SetMemoryFunctions(CountingMalloc, CountingCalloc, CountingRealloc, g_Free), 0);
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t span = 4 * page;
    uint8_t* memory =
        static_cast<uint8_t*>(mmap(nullptr, span + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(memory, MAP_FAILED);
    ASSERT_EQ(mprotect(memory + span, page, PROT_NONE), 0);
    const struct
    {
        uint32_t given;   // data bytes present
        uint32_t claimed; // data bytes the header states
        uint32_t played;  // whole frames of the given bytes
    } cases[] = {{4000, 100000, 4000}, {4001, 100000, 4000}, {4000, 0x7FFFFFF0u, 4000}};
    for (const auto& c : cases)
    {
        const std::vector<uint8_t> wav = MakeWav(c.given, c.claimed);
        uint8_t* image = memory + span - wav.size();
        memcpy(image, wav.data(), wav.size());
        g_LargestAllocation = 0;
        EXPECT_EQ(PlaySoundInMemory(image, wav.size()), c.played) << c.given << " of " << c.claimed;
        EXPECT_LT(g_LargestAllocation, size_t(1) << 20) << c.given << " of " << c.claimed;
    }
    SDL_SetMemoryFunctions(g_Malloc, g_Calloc, g_Realloc, g_Free);
    munmap(memory, span + page);
}

TEST_F(SoundPlayerTest, DemoGoesOnWithoutTheFileAndPlaysItWhenPresent)
{
    char pattern[] = "/tmp/tarn_sound_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    char* root = get_current_dir_name();
    ASSERT_EQ(chdir(pattern), 0);
    PlaySoundInMemory(nullptr, 0); // silence whatever an earlier test left playing
    PlayBackgroundSound();
    EXPECT_FALSE(SoundPlayerPlaying());
    ASSERT_EQ(chdir(root), 0);
    free(root);
    rmdir(pattern);

    PlayBackgroundSound();
    EXPECT_NE(g_DemoSound, nullptr);
    EXPECT_TRUE(SoundPlayerPlaying());
}
