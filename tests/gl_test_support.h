// Test support for code that needs a real GL context: one hidden engine window per test process (each test
// runs in its own process), and a recorder of the GL calls the engine makes through its GL wrapper.
#pragma once

#include <string>
#include <vector>

// Creates SDL's video subsystem, g_Window (hidden) and the engine's initial GL state, once per process.
// Needs a display (the test command starts Xvfb): without a usable GL context it prints one line naming what is
// missing and exits with status 1.
void EnsureGlWindow();

// Records, while alive, the source text of every GL call made through GL_CALL / GL_RESULT.
class GlCallRecorder
{
public:
    GlCallRecorder();
    ~GlCallRecorder();
    GlCallRecorder(const GlCallRecorder&) = delete;
    GlCallRecorder& operator=(const GlCallRecorder&) = delete;

    // Number of recorded calls to the named GL function (matched on the name before the parenthesis).
    int Count(const std::string& function) const;
    const std::vector<std::string>& Calls() const { return calls; }
    void Clear() { calls.clear(); }
    // Records a call made outside the GL wrapper (a buffer swap) in the active recorder, if any, in order with
    // the GL calls.
    static void Note(const char* callText);

private:
    std::vector<std::string> calls;
    static GlCallRecorder* active;
    static void Observe(const char* callText);
};
