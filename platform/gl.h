// The engine's one doorway to OpenGL. Every GL call goes through GL_CALL or GL_RESULT, which drain glGetError
// afterwards (errors are deliberately ignored: the engine never stops on a GL error) and let tests observe
// the exact sequence of calls the engine made, without a fake GL library.
#pragma once

#include <GL/glew.h>

// Called after every GL call with the call's source text, e.g. "glViewport(x, y, width, height)".
void GlAfterCall(const char* callText);

// Test hook: while set, receives the source text of every GL call the engine makes. Written by tests only;
// the engine never reads it except to forward calls. Null in normal runs (one branch per call).
typedef void (*GL_CALL_OBSERVER)(const char* callText);
extern GL_CALL_OBSERVER g_GlCallObserver;

template <typename T> inline T GlResult(T value, const char* callText)
{
    GlAfterCall(callText);
    return value;
}

#define GL_CALL(call) ((call), GlAfterCall(#call))
#define GL_RESULT(call) GlResult((call), #call)
