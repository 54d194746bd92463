// Start-up of every program that opens the engine's window, run as separate processes: without a usable OpenGL
// 2.1 context each says in one line what is missing (SDL's own message included) and exits with a non-zero
// status instead of crashing in its first GL call; a display that offers no multisampled visual still runs.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
struct RUN
{
    int status = -1; // exit status; -1 when the shell could not run it
    std::vector<std::string> errLines;
};

std::string ScratchPath(const std::string& name)
{
    const std::filesystem::path dir = std::filesystem::path(TARN_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

// Runs a built program from the repository root with extra environment assignments, keeping standard error.
// The error file is named after the calling test too: ctest runs this file's tests side by side, and two of them
// start tarn-view.
RUN RunProgram(const std::string& environment, const std::string& program, const std::string& arguments)
{
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const std::string errPath = ScratchPath("startup_" + test + "_" + program + ".err");
    const std::string command = environment + " SDL_AUDIODRIVER=dummy '" + std::string(TARN_BINARY_DIR) + "/" +
                                program + "' " + arguments + " > /dev/null 2> '" + errPath + "'";
    const int raw = std::system(command.c_str());
    RUN run;
    // A program killed by a signal shows as the shell's status 128 + signal.
    run.status = (raw != -1 && WIFEXITED(raw)) ? WEXITSTATUS(raw) : -1;
    std::ifstream err(errPath);
    for (std::string line; std::getline(err, line);)
    {
        run.errLines.push_back(line);
    }
    return run;
}

bool Built(const std::string& program)
{
    return std::filesystem::exists(std::string(TARN_BINARY_DIR) + "/" + program);
}
} // namespace

TEST(StartupTest, WithoutOpenGlEveryProgramSaysWhatIsMissingAndFails)
{
    struct CASE
    {
        std::string program;
        std::string arguments;
        int status;
        std::string prefix; // the program's line on standard error starts with this
        bool onlyLine;      // the benchmarks' library prints its own context lines first
    };
    const std::string shot = ScratchPath("startup_no_gl.png");
    const CASE cases[] = {
        {"tarn", "", 1, "tarn: no OpenGL window: ", true},
        {"tarn-info", "--engine-subset data/teapot.DAE", 2, "tarn-info: no OpenGL window: ", true},
        {"tarn-view", "--engine-subset data/teapot.DAE --screenshot '" + shot + "' --frames 1", 2,
         "tarn-view: no OpenGL window: ", true},
        {"frame_bench", "--benchmark_min_time=0.01", 1, "frame_bench: no OpenGL window: ", false},
        {"import_bench", "--benchmark_filter=TeapotLoadModelFile", 1, "no usable OpenGL: no OpenGL window: ", false},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.program);
        if (!Built(c.program))
        {
            continue; // benchmarks are built only where Google Benchmark is installed
        }
        // SDL's dummy video driver has no OpenGL at all.
        const RUN run = RunProgram("SDL_VIDEODRIVER=dummy", c.program, c.arguments);
        EXPECT_EQ(run.status, c.status);
        ASSERT_FALSE(run.errLines.empty());
        if (c.onlyLine)
        {
            EXPECT_EQ(run.errLines.size(), 1u);
        }
        const std::string& line = run.errLines.back();
        EXPECT_EQ(line.rfind(c.prefix, 0), 0u) << line;
        // SDL's own message follows.
        EXPECT_GT(line.size(), c.prefix.size() + 10) << line;
    }
    EXPECT_FALSE(std::filesystem::exists(shot));
}

TEST(StartupTest, DisplayWithoutMultisampledVisualsFallsBackToAPlainOne)
{
    // Mesa's softpipe rasteriser offers no multisampled visual at all, so the first, multisampled request fails.
    const std::string shot = ScratchPath("startup_softpipe.png");
    std::filesystem::remove(shot);
    // In a sanitizer build the leak check stays off for tarn-view, as in the tool tests: its exit unloads the GL
    // driver, whose leftovers can then no longer be told apart from the engine's.
    const RUN run = RunProgram("GALLIUM_DRIVER=softpipe ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\"", "tarn-view",
                               "--engine-subset data/teapot.DAE --screenshot '" + shot + "' --frames 1");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(std::filesystem::exists(shot));
}
