// Tick-driven playback of baked frames: every scene tick advances the phase by a fixed amount and the skeleton
// is posed with the frame the phase selects, without interpolation. A cycle lasts 1 / speed ticks (240).
#pragma once

#include "math/matrix.h"

struct ANIMATION_FRAME
{
    int matrixCount = 0;         // = the animation's matricesPerFrame
    MATRIX4* matrices = nullptr; // owned; joint-local transforms indexed by joint number

    ANIMATION_FRAME() = default;
    ~ANIMATION_FRAME();
    ANIMATION_FRAME(const ANIMATION_FRAME&) = delete;
    ANIMATION_FRAME& operator=(const ANIMATION_FRAME&) = delete;
};

struct ANIMATION
{
    float speed = 1.0f / 240.0f; // phase advance per tick
    int frameCount = 0;
    float direction = 1.0f; // positive forwards, negative backwards
    float phase = 0.0f;     // position in the cycle, 0 <= phase < 1 in steady state
    int matricesPerFrame = 0;
    ANIMATION_FRAME* frames = nullptr; // owned array of frameCount frames

    ANIMATION() = default;
    ~ANIMATION();
    ANIMATION(const ANIMATION&) = delete;
    ANIMATION& operator=(const ANIMATION&) = delete;
};

// Most matrices an animation may hold in all its frames together (frames x joints): 4,194,304, 256 MiB. Each count
// alone is bounded by the document's text, their product is not, so an animation above it is refused.
constexpr long long kMaxAnimationMatrices = 4194304;

// Allocates frameCount frames of matricesPerFrame identity matrices each and records both counts. Only for
// an animation without frames; false (nothing changed) when it already has some, when frameCount x
// matricesPerFrame exceeds kMaxAnimationMatrices, or when the allocation fails.
bool AllocateFrames(ANIMATION* animation, int frameCount, int matricesPerFrame);
// One tick of the clock: phase += speed * direction, wrapped by one (keeping the overshoot) at 1 and 0.
void AdvanceClock(ANIMATION* animation);
// The frame the phase selects: index trunc((frameCount - 1) * phase), at most frameCount - 1. Null without
// frames.
ANIMATION_FRAME* SelectFrame(const ANIMATION* animation);
