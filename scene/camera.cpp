// Camera projection, view rebuild and the window-pixel mode.
#include "scene/camera.h"

#include <cmath>

#include "math/quaternion.h"
#include "platform/platform.h"
#include "platform/render_state.h"
#include "platform/window.h"

namespace
{
constexpr int kCameraStackSlots = 64;
}

CAMERA3D::CAMERA3D()
{
    viewportX = 0;
    viewportY = 0;
    viewportWidth = g_Window->width;
    viewportHeight = g_Window->height;
    viewChanged = true;
    nearPlane = 0.1f;
    farPlane = 10000.0f;
    fieldOfView = 60.0f;
    aspect = float(viewportWidth) / float(viewportHeight);
    viewStack = new MATRIXSTACK(kCameraStackSlots);
    projectionStack = new MATRIXSTACK(kCameraStackSlots);
    orthographic = false;
    halfHeight = 0.0f;
    // Must come last: it reads the viewport size and both planes and writes the top of
    // projectionStack.
    SetFieldOfView(60.0);
}

CAMERA3D::~CAMERA3D()
{
    delete viewStack;
    delete projectionStack;
}

void CAMERA3D::SetFieldOfView(double fov)
{
    // Taken from the viewport again, so an aspect given to SetAspect or SetPerspective is dropped.
    // The call below also ends orthographic mode.
    aspect = float(viewportWidth) / float(viewportHeight);
    SetPerspective(fov, aspect, nearPlane, farPlane);
}

void CAMERA3D::SetPerspective(double fov, double aspectRatio, double nearDistance, double farDistance)
{
    orthographic = false;
    fieldOfView = float(fov);
    aspect = float(aspectRatio);
    nearPlane = float(nearDistance);
    farPlane = float(farDistance);
    // fov * pi / 360 is half the angle in radians. With fov 60 and near 0.1, top is 0.1 * tan(30
    // degrees), about 0.058; an aspect of 2 makes right about 0.115.
    const double top = nearDistance * std::tan(fov * M_PI / 360.0);
    const double bottom = -top;
    const double left = aspectRatio * bottom;
    const double right = aspectRatio * top;
    SetFrustum(projectionStack->top, left, right, bottom, top, nearDistance, farDistance);
}

void CAMERA3D::SetOrthographic(double height, double aspectRatio, double nearDistance, double farDistance)
{
    orthographic = true;
    halfHeight = float(height);
    aspect = float(aspectRatio);
    nearPlane = float(nearDistance);
    farPlane = float(farDistance);
    // height is half the vertical extent: height 5 with aspect 2 spans -10 to 10 across and -5 to
    // 5 up.
    SetOrtho(projectionStack->top, -aspectRatio * height, aspectRatio * height, -height, height, nearDistance,
             farDistance);
}

void CAMERA3D::SetAspect(double aspectRatio)
{
    // Keeps the current kind of projection, since each setter also switches the mode.
    if (orthographic)
    {
        SetOrthographic(halfHeight, aspectRatio, nearPlane, farPlane);
        return;
    }
    SetPerspective(fieldOfView, aspectRatio, nearPlane, farPlane);
}

void CAMERA3D::SetWorldPlacement(const MATRIX4& world)
{
    matrix = world;
    position = {world[12], world[13], world[14]};
    // rotation keeps its old angles, so an UpdateView after this would replace V with one that
    // ignores the axes of world.
    viewChanged = false;
    // V = R^T * T(-eye), with R the world's axes made unit length: row r of V is axis r.
    MATRIX4& view = *viewStack->top;
    SetIdentity(&view);
    for (int axis = 0; axis < 3; ++axis)
    {
        const float* column = &world.m[axis * 4];
        float length = std::sqrt(column[0] * column[0] + column[1] * column[1] + column[2] * column[2]);
        // An axis scaled to zero gives a row of zeros rather than a division by zero.
        length = length > 0.0f ? length : 1.0f;
        float eye = 0.0f;
        for (int k = 0; k < 3; ++k)
        {
            // Writing a column of world as a row of view transposes the rotation, which inverts it
            // as long as the axes are perpendicular.
            view[k * 4 + axis] = column[k] / length;
            eye += column[k] / length * world[12 + k];
        }
        // Minus the eye's distance along this axis, so the eye lands on the origin: unrotated at
        // (0, 0, 5), view[14] becomes -5.
        view[12 + axis] = -eye;
    }
}

void CAMERA3D::UpdateView()
{
    viewChanged = false;
    SetIdentity(viewStack->top);
    MATRIX4 r;
    // Each step multiplies on the right, so a point is translated first, then turned about Z, then
    // by pitch and yaw. Reordering the calls changes the view.
    viewStack->MultiplyTop(*PitchYawMatrix(&r, rotation.x, rotation.y));
    Rotate(viewStack->top, rotation.z, 0.0f, 0.0f, 1.0f);
    Translate(viewStack->top, -position.x, -position.y, position.z);
}

void CAMERA3D::Begin2D()
{
    MATRIX4 ortho;
    // Bottom is height - 1 and top is 0, which makes y grow downwards. In a window 800 wide, x 0
    // maps to the left edge and 799 to the right.
    SetOrtho(&ortho, 0.0, double(g_Window->width - 1), double(g_Window->height - 1), 0.0, 1.0, -1.0);
    viewStack->Push();
    viewStack->LoadTop(ortho);
    projectionStack->Push();
    // The ortho already sits on the view stack, so the projection must be identity or it would be
    // applied on top.
    SetIdentity(projectionStack->top);
    SetCullState(2);
    SetDepthTest(false);
    SetBlendState(2);
}

// Needs a matching Begin2D. The render states are set to fixed values, not to what was active
// before Begin2D.
void CAMERA3D::End2D()
{
    viewStack->Pop();
    projectionStack->Pop();
    SetCullState(1);
    SetDepthTest(true);
    SetBlendState(0);
}
