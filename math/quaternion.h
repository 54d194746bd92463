// Scalar-first quaternions, used for the camera's orientation. Their rotations turn counter-clockwise, the
// opposite sense to Rotate of math/matrix.h.
#pragma once

#include "math/matrix.h"

struct QUATERNION
{
    float w, x, y, z;
};

// Unit quaternion of a rotation by angleDegrees about the axis (normalised, then the result re-normalised); the
// identity for a zero or non-finite axis.
QUATERNION* FromAxisAngle(QUATERNION* out, float ax, float ay, float az, float angleDegrees);
// out := q1 (x) q2, the Hamilton product with q1 on the left. out may be q1 or q2.
QUATERNION* Multiply(QUATERNION* out, const QUATERNION* q1, const QUATERNION* q2);
// out := the rotation matrix of a unit quaternion.
MATRIX4* ToMatrix(MATRIX4* out, const QUATERNION* q);
// out := the matrix of (pitch about X) (x) (yaw about Y), degrees: the camera's rotation without its roll.
MATRIX4* PitchYawMatrix(MATRIX4* out, float pitchDegrees, float yawDegrees);
