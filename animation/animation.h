// Tick-driven playback of baked frames: every scene tick advances the phase by a fixed amount and the skeleton
// is posed with the frame the phase selects, without interpolation. A cycle lasts 1 / speed ticks (240). The
// extended import bakes frames at a fixed rate in the document's own time instead, and those play at that time:
// one tick is kAnimationTickSeconds. An animation of a model without an armature moves the model itself: frame
// matrix 0 replaces its node matrix.
#pragma once

#include "math/matrix.h"

class MODEL3D;

// The time one scene tick stands for in timed playback, seconds: the engine ticks 60 times a second.
constexpr double kAnimationTickSeconds = 1.0 / 60.0;

struct ANIMATION_FRAME
{
    int matrixCount = 0;         // = the animation's matricesPerFrame
    MATRIX4* matrices = nullptr; // into the animation's matrixBlock; joint-local transforms indexed by joint number

    ANIMATION_FRAME() = default;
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
    // Owned: the matrices of every frame, frame after frame, in one allocation (an animation of hundreds of
    // frames is baked and freed without an allocation per frame).
    MATRIX4* matrixBlock = nullptr;
    // Timed playback: frames sampled framesPerSecond times a second from the document's time 0, and the position
    // in seconds. 0 frames per second: the tick-driven cycle of phase and speed.
    float framesPerSecond = 0.0f;
    double seconds = 0.0;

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
// matricesPerFrame exceeds kMaxAnimationMatrices, or when the allocation fails. identities false leaves the
// matrices unset, for a caller that writes every one of them.
bool AllocateFrames(ANIMATION* animation, int frameCount, int matricesPerFrame, bool identities = true);
// One tick of the clock: phase += speed * direction, wrapped by one (keeping the overshoot) at 1 and 0. Timed:
// seconds += kAnimationTickSeconds * direction, wrapped at the cycle of frameCount / framesPerSecond seconds.
void AdvanceClock(ANIMATION* animation);
// The frame the phase selects: index trunc((frameCount - 1) * phase), at most frameCount - 1. Timed: the frame
// nearest to seconds. Null without frames.
ANIMATION_FRAME* SelectFrame(const ANIMATION* animation);
// Puts the clock at a time, seconds into the animation (wrapped into its cycle): timed, directly; tick-driven, at
// the phase that many ticks of 1/60 s would reach.
void SetAnimationTime(ANIMATION* animation, double seconds);
// A model without an armature: its node matrix := matrix 0 of the selected frame.
void PoseNodeFrame(MODEL3D* model);
