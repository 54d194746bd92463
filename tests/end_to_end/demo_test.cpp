// The real demo program, end to end under the test server's display: it starts, shows the lit room with the
// teapots moving, stops on a real Escape key event with exit status 0 after saving its configuration value,
// reads that value back on the next run, and leaves the file alone when its window is closed instead.
// The runs use the demo built as tarn_test_demo, whose configuration file lives in a directory of the test's
// own: the file of the build-time directory belongs to the user's runs of build/tarn and is never touched.
// One sequential test, since every run shares the one configuration file.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "render/image.h"

extern char** environ;

namespace
{
const std::string kScratch = std::string(TARN_BINARY_DIR) + "/test-artifacts";

// A fresh directory for this process's configuration file.
std::string MakeConfigDirectory()
{
    char pattern[] = "/tmp/tarn_demo_config_XXXXXX";
    const char* made = mkdtemp(pattern);
    return made ? std::string(made) : std::string();
}

const std::string kConfigDir = MakeConfigDirectory();
const std::string kConfigPath = kConfigDir + "/_borrar_config.cfg";

std::string Capture(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
    {
        return out;
    }
    char buffer[256];
    while (fgets(buffer, sizeof(buffer), pipe))
    {
        out += buffer;
    }
    pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
    {
        out.pop_back();
    }
    return out;
}

class DEMO_RUN
{
public:
    pid_t pid = -1;
    std::string window;

    DEMO_RUN() = default;
    DEMO_RUN(const DEMO_RUN&) = delete;
    DEMO_RUN& operator=(const DEMO_RUN&) = delete;
    // A run the test gave up on never outlives it: ctest would otherwise wait for the program until its timeout.
    ~DEMO_RUN() { Kill(); }

    // Starts the demo from the repository root and waits until its window is mapped. SDL is held to its X11
    // driver: should the connection to the display fail, SDL would otherwise go on with a driver that shows no
    // window, and the demo would run unseen. A program that ended before its window showed is started again, up
    // to three times, since a display connection can fail once on a busy machine.
    bool Start()
    {
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            switch (StartOnce())
            {
            case START::Shown:
                return true;
            case START::NotShown:
                Kill();
                return false;
            case START::Ended:
                fprintf(stderr, "the demo ended before its window showed (attempt %d of 3)\n", attempt + 1);
                break;
            }
        }
        return false;
    }
    // xwd reads the window's contents without grabbing the server or waiting for window events.
    void Screenshot(const std::string& path) const
    {
        std::system(("xwd -silent -id " + window + " | convert xwd:- png:" + path).c_str());
    }
    // Gives the window the keyboard focus (other programs' windows may have appeared over it) and presses
    // Escape as a real key event; pressed again each second while the program runs.
    int PressEscapeUntilExit(int seconds)
    {
        int status = -1;
        for (int attempt = 0; attempt < seconds && status == -1; ++attempt)
        {
            std::system(("xdotool windowfocus --sync " + window + " key Escape 2>/dev/null").c_str());
            status = Wait(1, false);
        }
        return status == -1 ? Wait(1) : status;
    }
    void CloseWindow() const { std::system(("python3 " TARN_SOURCE_DIR "/tools/close_window.py " + window).c_str()); }
    // Exit status, or -1 when the program did not end within the time given (it is then killed unless told not
    // to).
    int Wait(int seconds, bool killWhenLate = true)
    {
        if (pid <= 0)
        {
            return -1;
        }
        for (int i = 0; i < seconds * 10; ++i)
        {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
            {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (killWhenLate)
        {
            Kill();
        }
        return -1;
    }

private:
    enum class START
    {
        Shown,
        NotShown, // still running after two minutes without a window
        Ended,    // ended, or could not be started, before its window showed
    };

    START StartOnce()
    {
        // In a sanitizer build the leak check is off for the program itself: SDL_Quit unloads the GL driver at
        // exit, after which the driver's own leftovers can no longer be told apart from the engine's. The
        // engine's memory is checked by the in-process tests.
        const char* asan = getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        char* argv[] = {const_cast<char*>(TARN_BINARY_DIR "/tarn_test_demo"), const_cast<char*>(kConfigDir.c_str()),
                        nullptr};
        const int spawned = posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ);
        if (asan)
        {
            setenv("ASAN_OPTIONS", asan, 1);
        }
        else
        {
            unsetenv("ASAN_OPTIONS");
        }
        if (spawned != 0)
        {
            pid = -1;
            return START::Ended;
        }
        for (int i = 0; i < 1200 && window.empty(); ++i)
        {
            if (waitpid(pid, nullptr, WNOHANG) == pid)
            {
                pid = -1;
                return START::Ended;
            }
            window = Capture("xdotool search --onlyvisible --pid " + std::to_string(pid) +
                             " --name '^Tarn Engine$' 2>/dev/null | head -n 1");
            if (window.empty())
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        return window.empty() ? START::NotShown : START::Shown;
    }

    void Kill()
    {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
};

std::vector<unsigned char> ReadAll(const std::string& path)
{
    std::vector<unsigned char> bytes;
    if (FILE* file = fopen(path.c_str(), "rb"))
    {
        int c;
        while ((c = fgetc(file)) != EOF)
        {
            bytes.push_back(static_cast<unsigned char>(c));
        }
        fclose(file);
    }
    return bytes;
}

void WriteConfig(int32_t value)
{
    FILE* file = fopen(kConfigPath.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(&value, 4, 1, file);
    fclose(file);
}

// The configuration file that build/tarn reads and writes for the user, looked at without opening it for writing.
const std::string kUserConfigPath = std::string(TARN_CONFIG_DIR) + "/_borrar_config.cfg";

struct USER_FILE
{
    bool exists = false;
    std::vector<unsigned char> bytes;
    long modifiedSeconds = 0;
    long modifiedNanoseconds = 0;
};

USER_FILE LookAtUserFile()
{
    USER_FILE file;
    struct stat info;
    if (stat(kUserConfigPath.c_str(), &info) == 0)
    {
        file.exists = true;
        file.bytes = ReadAll(kUserConfigPath);
        file.modifiedSeconds = long(info.st_mtim.tv_sec);
        file.modifiedNanoseconds = long(info.st_mtim.tv_nsec);
    }
    return file;
}

double FractionDiffering(const IMAGE& a, const IMAGE& b)
{
    int differing = 0;
    const int count = a.width * a.height;
    for (int i = 0; i < count; ++i)
    {
        const unsigned char* p = a.pixels + 4 * i;
        const unsigned char* q = b.pixels + 4 * i;
        if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 24)
        {
            ++differing;
        }
    }
    return double(differing) / count;
}
} // namespace

TEST(DemoEndToEnd, RunsStopsOnEscapeAndKeepsItsConfiguration)
{
    ASSERT_FALSE(kConfigDir.empty());
    ASSERT_NE(kConfigPath, kUserConfigPath);
    const USER_FILE userBefore = LookAtUserFile();
    std::system(("mkdir -p " + kScratch).c_str());

    // First run: no configuration file yet.
    DEMO_RUN first;
    ASSERT_TRUE(first.Start());
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const std::string shotA = kScratch + "/demo_a.png";
    const std::string shotB = kScratch + "/demo_b.png";
    first.Screenshot(shotA);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    first.Screenshot(shotB);
    EXPECT_EQ(first.PressEscapeUntilExit(60), 0);
    EXPECT_EQ(ReadAll(kConfigPath), std::vector<unsigned char>(4, 0));

    IMAGE a;
    IMAGE b;
    LoadImage(&a, shotA.c_str());
    LoadImage(&b, shotB.c_str());
    ASSERT_EQ(a.width, 1200);
    ASSERT_EQ(a.height, 768);
    ASSERT_EQ(b.width, 1200);
    // The room covers most of the window: far from a uniform clear colour.
    int grey = 0;
    for (int i = 0; i < a.width * a.height; ++i)
    {
        const unsigned char* p = a.pixels + 4 * i;
        grey += std::abs(p[0] - 178) < 4 && std::abs(p[1] - 178) < 4 && std::abs(p[2] - 178) < 4;
    }
    EXPECT_LT(grey, a.width * a.height / 2);
    // Lights, camera and teapots move from frame to frame.
    EXPECT_GT(FractionDiffering(a, b), 0.01);

    // Second run: the saved value is read back and written again unchanged.
    WriteConfig(0x01020304);
    DEMO_RUN second;
    ASSERT_TRUE(second.Start());
    EXPECT_EQ(second.PressEscapeUntilExit(60), 0);
    EXPECT_EQ(ReadAll(kConfigPath), (std::vector<unsigned char>{4, 3, 2, 1}));

    // Third run: closing the window ends the program without the save.
    remove(kConfigPath.c_str());
    WriteConfig(7);
    struct stat before;
    ASSERT_EQ(stat(kConfigPath.c_str(), &before), 0);
    DEMO_RUN third;
    ASSERT_TRUE(third.Start());
    third.CloseWindow();
    EXPECT_EQ(third.Wait(60), 0);
    struct stat after;
    ASSERT_EQ(stat(kConfigPath.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(ReadAll(kConfigPath), (std::vector<unsigned char>{7, 0, 0, 0}));
    remove(kConfigPath.c_str());
    rmdir(kConfigDir.c_str());

    // The user's own saved value is exactly as it was.
    const USER_FILE userAfter = LookAtUserFile();
    EXPECT_EQ(userAfter.exists, userBefore.exists);
    EXPECT_EQ(userAfter.bytes, userBefore.bytes);
    EXPECT_EQ(userAfter.modifiedSeconds, userBefore.modifiedSeconds);
    EXPECT_EQ(userAfter.modifiedNanoseconds, userBefore.modifiedNanoseconds);
}
