// The playback clock and frame selection of baked animations.
#include "animation/animation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>

#include "scene/model.h"

// Owns the storage of baked frames and turns a playback clock into a frame. AllocateFrames makes
// two arrays, the frame headers and one matrix block they point into, so freeing those two
// releases everything. AdvanceClock and SetAnimationTime move either seconds or phase, depending
// on whether framesPerSecond is positive. SelectFrame makes the same choice, so changing
// framesPerSecond switches to the other, separately kept position.
ANIMATION::~ANIMATION()
{
    delete[] frames;
    delete[] matrixBlock;
}

bool AllocateFrames(ANIMATION* animation, int frameCount, int matricesPerFrame, bool identities)
{
    // The product is widened before multiplying: 100,000 frames x 50,000 matrices is 5e9, beyond
    // an int. Zero matrices per frame is accepted.
    if (animation->frames || frameCount <= 0 || matricesPerFrame < 0 ||
        (long long)frameCount * matricesPerFrame > kMaxAnimationMatrices)
    {
        return false;
    }
    const size_t matrixCount = size_t(frameCount) * size_t(matricesPerFrame);
    ANIMATION_FRAME* frames = new (std::nothrow) ANIMATION_FRAME[size_t(frameCount)];
    MATRIX4* block = new (std::nothrow) MATRIX4[matrixCount];
    if (!frames || !block)
    {
        delete[] frames;
        delete[] block;
        return false;
    }
    MATRIX4 identity;
    if (identities)
    {
        std::fill(block, block + matrixCount, *SetIdentity(&identity));
    }
    for (int f = 0; f < frameCount; ++f)
    {
        // With 4 matrices per frame, frames 0, 1 and 2 start at block entries 0, 4 and 8.
        frames[f].matrices = block + size_t(f) * size_t(matricesPerFrame);
        frames[f].matrixCount = matricesPerFrame;
    }
    animation->frames = frames;
    animation->matrixBlock = block;
    animation->frameCount = frameCount;
    animation->matricesPerFrame = matricesPerFrame;
    return true;
}

namespace
{
double CycleSeconds(const ANIMATION* animation)
{
    // The last frame gets a full interval too: 60 frames at 30 per second cycle in 2 s, not 59/30
    // s. Callers check for a positive rate first.
    return double(animation->frameCount) / double(animation->framesPerSecond);
}

void AdvanceTimedClock(ANIMATION* animation)
{
    const double cycle = CycleSeconds(animation);
    animation->seconds += kAnimationTickSeconds * double(animation->direction);
    if (animation->seconds >= cycle)
    {
        animation->seconds -= cycle;
    }
    else if (animation->seconds < 0.0 && animation->direction < 0.0f)
    {
        // Wraps only when playing backwards. A forward clock may start one tick below zero so that
        // its first tick shows time 0; wrapping there would jump to the end.
        animation->seconds += cycle;
    }
}
} // namespace

void AdvanceClock(ANIMATION* animation)
{
    if (animation->framesPerSecond > 0.0f && animation->frameCount > 0)
    {
        AdvanceTimedClock(animation);
        return;
    }
    // Without this return, a stopped clock resting at phase 0 would meet the wrap test below and
    // be moved by a whole cycle.
    if (animation->speed == 0.0f)
    {
        return;
    }
    animation->phase = animation->phase + animation->speed * animation->direction;
    if (animation->phase >= 1.0f || animation->phase <= 0.0f)
    {
        if (animation->direction > 0.0f)
        {
            animation->phase = animation->phase - 1.0f;
        }
        else
        {
            animation->phase = animation->phase + 1.0f;
        }
    }
}

ANIMATION_FRAME* SelectFrame(const ANIMATION* animation)
{
    if (!animation || !animation->frames || animation->frameCount <= 0)
    {
        return nullptr;
    }
    const int last = animation->frameCount - 1;
    if (animation->framesPerSecond > 0.0f)
    {
        // Rounds to the nearest frame: 0.06 s at 30 per second is 1.8, so frame 2. Times in the
        // last half interval round to frameCount and are held at the last frame.
        const double nearest = std::floor(animation->seconds * double(animation->framesPerSecond) + 0.5);
        return &animation->frames[nearest <= 0.0 ? 0 : nearest >= double(last) ? last : int(nearest)];
    }
    // The product is formed in double precision: from tick 42 on, the accumulated single-precision phase lies
    // just below k / 240, and the truncated index then lags one frame behind the tick count.
    const double position = double(last) * double(animation->phase);
    // Truncation toward zero, clamped to the array: a phase below 0 or not a number (a speed or direction set
    // by hand beyond one cycle per tick) selects the first frame rather than memory before the array.
    int index = 0;
    if (position >= double(last))
    {
        index = last;
    }
    else if (position > 0.0)
    {
        index = int(position);
    }
    return &animation->frames[index];
}

void SetAnimationTime(ANIMATION* animation, double seconds)
{
    if (animation->framesPerSecond > 0.0f && animation->frameCount > 0)
    {
        const double cycle = CycleSeconds(animation);
        // fmod keeps the sign of its first argument: -0.5 s in a 2 s cycle stays -0.5 and becomes
        // 1.5 below.
        animation->seconds = std::fmod(seconds, cycle);
        if (animation->seconds < 0.0)
        {
            animation->seconds += cycle;
        }
        return;
    }
    // Seconds become ticks, then phase: 1 s is 60 ticks, which at speed 1/240 is phase 0.25.
    const double phase = std::fmod(seconds / kAnimationTickSeconds * double(animation->speed), 1.0);
    animation->phase = float(phase < 0.0 ? phase + 1.0 : phase);
}

void PoseNodeFrame(MODEL3D* model)
{
    const ANIMATION_FRAME* frame = SelectFrame(model->animation);
    // Without a frame or a matrix in it, the model keeps its current node matrix.
    if (frame && frame->matrixCount >= 1)
    {
        model->nodeMatrix = frame->matrices[0];
    }
}
