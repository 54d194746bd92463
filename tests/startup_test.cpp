// Start-up and stop of every program that opens the engine's window, run as separate processes: without a usable
// OpenGL 2.1 context each says in one line what is missing (SDL's own message included) and exits with a non-zero
// status instead of crashing in its first GL call; a display that offers no multisampled visual still runs; under
// a video driver that shows no window, the programs meant to be watched refuse while those that only render or
// load run; SIGTERM and SIGINT end a program that is loading at once and a running main loop at the end of its
// frame, whatever the driver.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "render/image.h"
#include "tests/spawned_program.h"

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

// A document that takes the import many seconds: distinct geometries of many triangles each. Written once.
std::string SlowDocument()
{
    const std::string path = ScratchPath("startup_slow.dae");
    if (std::filesystem::exists(path))
    {
        return path;
    }
    constexpr int kGeometries = 40;
    constexpr int kSide = 120; // a kSide x kSide grid of quads per geometry
    std::ofstream out(path + ".part");
    out << "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
           "version=\"1.4.1\"><asset><up_axis>Y_UP</up_axis></asset>\n<library_geometries>\n";
    for (int g = 0; g < kGeometries; ++g)
    {
        const int points = (kSide + 1) * (kSide + 1);
        out << "<geometry id=\"g" << g << "\"><mesh><source id=\"g" << g << "-p\"><float_array id=\"g" << g
            << "-a\" count=\"" << points * 3 << "\">";
        for (int i = 0; i < points; ++i)
        {
            out << i % (kSide + 1) << ' ' << i / (kSide + 1) << ' ' << g << ' ';
        }
        out << "</float_array><technique_common><accessor source=\"#g" << g << "-a\" count=\"" << points
            << "\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/>"
               "<param name=\"Z\" type=\"float\"/></accessor></technique_common></source><vertices id=\"g"
            << g << "-v\"><input semantic=\"POSITION\" source=\"#g" << g << "-p\"/></vertices><triangles count=\""
            << 2 * kSide * kSide << "\"><input semantic=\"VERTEX\" source=\"#g" << g << "-v\" offset=\"0\"/><p>";
        for (int y = 0; y < kSide; ++y)
        {
            for (int x = 0; x < kSide; ++x)
            {
                const int a = y * (kSide + 1) + x;
                out << a << ' ' << a + 1 << ' ' << a + kSide + 2 << ' ' << a << ' ' << a + kSide + 2 << ' '
                    << a + kSide + 1 << ' ';
            }
        }
        out << "</p></triangles></mesh></geometry>\n";
    }
    out << "</library_geometries>\n<library_visual_scenes><visual_scene id=\"s\">";
    for (int g = 0; g < kGeometries; ++g)
    {
        out << "<node id=\"n" << g << "\"><instance_geometry url=\"#g" << g << "\"/></node>";
    }
    out << "</visual_scene></library_visual_scenes><library_effects/><library_materials/>\n"
           "<scene><instance_visual_scene url=\"#s\"/></scene></COLLADA>\n";
    out.close();
    std::filesystem::rename(path + ".part", path);
    return path;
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

TEST(StartupTest, WithoutAScreenOnlyTheProgramsThatNeedNoWindowRun)
{
    // SDL's offscreen driver gives a working GL context that no screen shows, as SDL picks it without a display.
    struct CASE
    {
        std::string program;
        std::string arguments;
        int status;
        std::string error; // the line on standard error starts with this; empty: none expected
    };
    const std::string shot = ScratchPath("startup_offscreen.png");
    std::filesystem::remove(shot);
    const CASE cases[] = {
        {"tarn", "", 1, "tarn: no window on a screen: SDL's video driver 'offscreen' draws off screen"},
        {"tarn-view", "data/teapot.DAE", 2, "tarn-view: no window on a screen: SDL's video driver 'offscreen'"},
        {"tarn-view", "data/teapot.DAE --screenshot '" + shot + "' --frames 2", 0, ""},
        {"tarn-info", "--summary data/teapot.DAE", 0, ""},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.program + " " + c.arguments);
        const RUN run = RunProgram("ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\" SDL_VIDEODRIVER=offscreen",
                                   c.program, c.arguments);
        EXPECT_EQ(run.status, c.status);
        if (c.error.empty())
        {
            EXPECT_TRUE(run.errLines.empty()) << run.errLines.front();
        }
        else
        {
            ASSERT_EQ(run.errLines.size(), 1u);
            EXPECT_EQ(run.errLines[0].rfind(c.error, 0), 0u) << run.errLines[0];
        }
    }
    // The picture rendered off screen is the teapot's, not the clear colour alone.
    IMAGE image;
    ASSERT_EQ(LoadImage(&image, shot.c_str()), kImageDecoded);
    int cleared = 0;
    for (int i = 0; i < image.width * image.height; ++i)
    {
        const unsigned char* p = image.pixels + 4 * i;
        cleared += std::abs(p[0] - 178) < 4 && std::abs(p[1] - 178) < 4 && std::abs(p[2] - 178) < 4;
    }
    EXPECT_LT(cleared, image.width * image.height * 95 / 100);
    EXPECT_GT(cleared, image.width * image.height / 2);
}

TEST(StartupTest, StopSignalEndsARunningMainLoopAtTheEndOfItsFrame)
{
    struct CASE
    {
        std::string videoDriver;
        std::string program;
        std::vector<std::string> arguments;
        int signal;
        int status; // the program's own exit status: it ended through its quit path, not by the signal
    };
    const std::string shot = ScratchPath("startup_signal.png");
    std::filesystem::remove(shot);
    const CASE cases[] = {
        {"x11", "tarn", {}, SIGTERM, 0},
        {"x11", "tarn-view", {"data/teapot.DAE"}, SIGINT, 0},
        // Stopped before its frames ran: no picture, and a status that says so.
        {"offscreen", "tarn-view", {"data/teapot.DAE", "--screenshot", shot, "--frames", "1000000"}, SIGTERM, 1},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.videoDriver + " " + c.program);
        SPAWNED run(c.videoDriver, c.program, c.arguments);
        ASSERT_GT(run.pid, 0);
        // The main loop catches the two signals from its first frame on.
        ASSERT_TRUE(run.WaitUntil([&] { return run.Catches(SIGTERM) && run.Catches(SIGINT); }));
        kill(run.pid, c.signal);
        EXPECT_EQ(run.Wait(), c.status);
    }
    EXPECT_FALSE(std::filesystem::exists(shot));
}

TEST(StartupTest, StopSignalEndsAProgramStillLoadingAtOnce)
{
    // SDL's own handler would turn the signal into a quit event that nobody reads before the load ends.
    struct CASE
    {
        std::string videoDriver;
        std::string program;
        std::vector<std::string> arguments;
    };
    const std::string document = SlowDocument();
    const CASE cases[] = {
        {"offscreen", "tarn-info", {"--summary", document}},
        {"x11", "tarn-view", {document}},
        {"x11", "tarn", {}},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.videoDriver + " " + c.program);
        SPAWNED run(c.videoDriver, c.program, c.arguments);
        ASSERT_GT(run.pid, 0);
        // Mesa's rasteriser threads start with the GL context, so SDL has started by the time they show.
        ASSERT_TRUE(run.WaitUntil([&] { return std::atoi(run.Status("Threads").c_str()) > 1; }));
        ASSERT_FALSE(run.Catches(SIGTERM));
        kill(run.pid, SIGTERM);
        EXPECT_EQ(run.Wait(), 128 + SIGTERM);
    }
}
