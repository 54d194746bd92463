// Error draining and call observation for the GL wrapper of gl.h.
#include "platform/gl.h"

GL_CALL_OBSERVER g_GlCallObserver = nullptr;

void GlAfterCall(const char* callText)
{
    if (g_GlCallObserver)
    {
        g_GlCallObserver(callText);
    }
    // One read clears the flag the call may have raised; the value is of no use to the engine.
    glGetError();
}
