// Hidden engine window and GL call recording for tests.
#include "tests/gl_test_support.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "platform/gl.h"
#include "platform/platform.h"
#include "platform/system.h"
#include "platform/window.h"

GlCallRecorder* GlCallRecorder::active = nullptr;

void EnsureGlWindow()
{
    if (g_Window)
    {
        return;
    }
    StartVideo();
    g_Window = new WINDOW;
    if (!g_Window->Usable())
    {
        // Nothing that needs GL can run: one line on what is missing instead of a crash in the first GL call.
        fprintf(stderr, "no usable OpenGL: %s\n", g_Window->failure);
        exit(1);
    }
}

GlCallRecorder::GlCallRecorder()
{
    active = this;
    g_GlCallObserver = &GlCallRecorder::Observe;
}

GlCallRecorder::~GlCallRecorder()
{
    g_GlCallObserver = nullptr;
    active = nullptr;
}

void GlCallRecorder::Observe(const char* callText)
{
    active->calls.emplace_back(callText);
}

void GlCallRecorder::Note(const char* callText)
{
    if (active)
    {
        active->calls.emplace_back(callText);
    }
}

int GlCallRecorder::Count(const std::string& function) const
{
    int n = 0;
    for (const std::string& call : calls)
    {
        if (call.compare(0, function.size() + 1, function + "(") == 0)
        {
            ++n;
        }
    }
    return n;
}
