// A built program run by a test as a process of its own, watched through /proc while it runs.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// One built program started from the repository root, its standard output and error both to one file, watched through
// /proc while it runs. Killed when the test gives up on it, so ctest never waits for it.
class SPAWNED
{
public:
    pid_t pid = -1;

    SPAWNED(const std::string& videoDriver, const std::string& program, const std::vector<std::string>& arguments,
            const std::string& outputPath = "/dev/null")
    {
        std::vector<std::string> words = {std::string(TARN_BINARY_DIR) + "/" + program};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words)
        {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        std::vector<std::string> environment = {"SDL_VIDEODRIVER=" + videoDriver, "SDL_AUDIODRIVER=dummy",
                                                "ASAN_OPTIONS=detect_leaks=0"};
        for (char** entry = environ; *entry; ++entry)
        {
            const std::string text = *entry;
            if (text.rfind("SDL_VIDEODRIVER=", 0) != 0 && text.rfind("SDL_AUDIODRIVER=", 0) != 0 &&
                text.rfind("ASAN_OPTIONS=", 0) != 0)
            {
                environment.push_back(text);
            }
        }
        std::vector<char*> envp;
        for (std::string& entry : environment)
        {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        {
            pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    SPAWNED(const SPAWNED&) = delete;
    SPAWNED& operator=(const SPAWNED&) = delete;
    ~SPAWNED()
    {
        if (pid > 0)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    // A line of /proc/PID/status ("SigCgt", "Threads"), as text after the colon; empty once the process ended.
    std::string Status(const std::string& field) const
    {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);)
        {
            if (line.rfind(field + ":", 0) == 0)
            {
                return line.substr(field.size() + 1);
            }
        }
        return "";
    }
    bool Catches(int signal) const
    {
        const std::string mask = Status("SigCgt");
        return !mask.empty() && ((std::stoull(mask, nullptr, 16) >> (signal - 1)) & 1) != 0;
    }
    bool Ended()
    {
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid)
        {
            pid = -1;
            ended = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return pid <= 0;
    }
    // Polls until the condition holds (true) or the process ends or a minute passes (false).
    template <class CONDITION> bool WaitUntil(CONDITION condition)
    {
        for (int i = 0; i < 600; ++i)
        {
            if (Ended())
            {
                return false;
            }
            if (condition())
            {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // Exit status (128 + the signal's number for a program a signal ended), or -1 when it is still running after
    // a minute.
    int Wait()
    {
        for (int i = 0; i < 600 && !Ended(); ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return pid <= 0 ? ended : -1;
    }

private:
    int ended = -1;
};
