// The viewer's orbit camera as plain numbers: a point looked at, the distance to it and two angles, and what the
// mouse does to them (turn, pan, zoom). No window and no GL: the placement follows the engine camera's own
// conventions (its view is R(pitch about X, then yaw about Y) * T(-x, -y, +z)), so the numbers can be checked
// without one. Header-only: every tools/*.cpp is an executable.
#pragma once

#include <algorithm>
#include <cmath>

#include "math/matrix.h"
#include "math/quaternion.h"

struct ORBIT
{
    VECTOR3 centre = {0.0f, 0.0f, 0.0f}; // the point straight ahead of the camera, world units
    float distance = 5.0f;               // from the centre to the eye, world units
    float yaw = 0.0f;                    // degrees about the world's Y axis
    float pitch = 20.0f;                 // degrees the camera looks down
};

constexpr float kOrbitDegreesPerPixel = 0.4f; // a drag across a 1200-pixel window turns the model 480 degrees
constexpr float kOrbitMaxPitch = 89.0f;       // degrees: the camera never looks straight down, where yaw degenerates
constexpr float kOrbitZoomStep = 0.85f;       // the distance is multiplied by this per wheel step toward the model
// Zoom limits as multiples of the framed distance: close enough to look inside, far enough to see it small.
constexpr float kOrbitNearestShare = 0.01f;
constexpr float kOrbitFarthestShare = 20.0f;

// The camera's rotation R for the orbit's angles, exactly as CAMERA3D::UpdateView builds it (no roll).
inline MATRIX4 OrbitRotation(const ORBIT& orbit)
{
    MATRIX4 r;
    PitchYawMatrix(&r, orbit.pitch, orbit.yaw);
    return r;
}

// The camera position (CAMERA3D::position, whose z enters the view unnegated) that puts the centre straight
// ahead at the orbit's distance: with V = R * T(t), R * (c + t) = (0, 0, -d) gives t = R^T * (0, 0, -d) - c.
inline VECTOR3 OrbitCameraPosition(const ORBIT& orbit)
{
    const MATRIX4 r = OrbitRotation(orbit);
    // Row 2 of R (elements 2, 6, 10) is the third column of R^T.
    const float tx = -orbit.distance * r[2] - orbit.centre.x;
    const float ty = -orbit.distance * r[6] - orbit.centre.y;
    const float tz = -orbit.distance * r[10] - orbit.centre.z;
    return {-tx, -ty, tz};
}

// The eye in world coordinates (where lights and clipping planes are measured from).
inline VECTOR3 OrbitEye(const ORBIT& orbit)
{
    const VECTOR3 p = OrbitCameraPosition(orbit);
    return {p.x, p.y, -p.z};
}

// A drag with the turning button: horizontal pixels turn about the vertical axis, vertical pixels tilt, so the
// model follows the pointer. The tilt stops short of straight up or down.
inline void OrbitTurn(ORBIT* orbit, float dxPixels, float dyPixels)
{
    orbit->yaw = std::fmod(orbit->yaw + kOrbitDegreesPerPixel * dxPixels, 360.0f);
    orbit->pitch = std::clamp(orbit->pitch + kOrbitDegreesPerPixel * dyPixels, -kOrbitMaxPitch, kOrbitMaxPitch);
}

// A drag with the panning button: the centre slides in the view's plane so that the point under the pointer at
// the centre's depth stays under it. viewportHeight in pixels, fieldOfView vertical in degrees.
inline void OrbitPan(ORBIT* orbit, float dxPixels, float dyPixels, int viewportHeight, float fieldOfView)
{
    const double halfFov = 0.5 * double(fieldOfView) * M_PI / 180.0;
    const float perPixel = float(2.0 * double(orbit->distance) * std::tan(halfFov) / std::max(viewportHeight, 1));
    const MATRIX4 r = OrbitRotation(*orbit);
    // Rows 0 and 1 of R are the view's right and up axes in world coordinates.
    const float right = -dxPixels * perPixel;
    const float up = dyPixels * perPixel;
    orbit->centre.x += right * r[0] + up * r[1];
    orbit->centre.y += right * r[4] + up * r[5];
    orbit->centre.z += right * r[8] + up * r[9];
}

// Wheel steps toward the model (positive) or away from it (negative), within the limits around framedDistance.
inline void OrbitZoom(ORBIT* orbit, float steps, float framedDistance)
{
    orbit->distance = std::clamp(orbit->distance * std::pow(kOrbitZoomStep, steps), kOrbitNearestShare * framedDistance,
                                 kOrbitFarthestShare * framedDistance);
}

// Clipping planes that enclose a sphere of radius about modelCentre as seen from the orbit's eye.
inline void OrbitClipPlanes(const ORBIT& orbit, const VECTOR3& modelCentre, float radius, double* nearPlane,
                            double* farPlane)
{
    const VECTOR3 eye = OrbitEye(orbit);
    const double dx = double(eye.x) - modelCentre.x;
    const double dy = double(eye.y) - modelCentre.y;
    const double dz = double(eye.z) - modelCentre.z;
    const double away = std::sqrt(dx * dx + dy * dy + dz * dz);
    *nearPlane = std::max(0.01 * double(radius), away - 1.5 * double(radius));
    *farPlane = away + 1.5 * double(radius);
}
