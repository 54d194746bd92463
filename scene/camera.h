// The camera through which a scene is seen: the view and projection stacks the draw path reads, the viewport
// the render pass applies, and the perspective parameters. The view is rebuilt only when marked changed.
#pragma once

#include "math/matrix_stack.h"
#include "scene/actor.h"

class CAMERA3D : public ACTOR
{
public:
    int viewportX; // lower-left corner, pixels
    int viewportY;
    int viewportWidth;            // pixels; the window's width at construction
    int viewportHeight;           // pixels; the window's height at construction
    bool viewChanged;             // UpdateView runs at the next scene tick
    float nearPlane;              // distance of the near clipping plane
    float farPlane;               // distance of the far clipping plane
    float fieldOfView;            // vertical, degrees, as last set
    float aspect;                 // width / height, as last set
    MATRIXSTACK* viewStack;       // owned, 64 slots; top is the view matrix V
    MATRIXSTACK* projectionStack; // owned, 64 slots; top is the projection matrix P
    bool orthographic;            // P is a parallel projection (SetOrthographic); fieldOfView is then unused
    float halfHeight;             // orthographic only: world units from the view's centre to its top edge

    // Viewport (0, 0, window width, window height), then SetFieldOfView(60). Needs g_Window.
    CAMERA3D();
    ~CAMERA3D() override;

    // aspect := viewport width / height, then SetPerspective with the current near and far planes.
    void SetFieldOfView(double fov);
    // Stores the four values and sets the top of projectionStack to the matching frustum.
    void SetPerspective(double fov, double aspect, double nearPlane, double farPlane);
    // A parallel projection spanning 2 * halfHeight world units vertically and aspect times that across.
    void SetOrthographic(double halfHeight, double aspect, double nearPlane, double farPlane);
    // The projection again for another width / height, keeping the vertical field of view (or height).
    void SetAspect(double aspect);
    // Places the camera by a world matrix, whose origin is the eye and which looks down its -Z axis with +Y up:
    // matrix and position take its translation, V becomes its inverse (the axes' scale left out), and
    // viewChanged is cleared so that ticks keep that V. Moving the camera by position and rotation afterwards
    // (setting viewChanged) rebuilds V from those instead.
    void SetWorldPlacement(const MATRIX4& world);
    // V := R(qx (x) qy) * Rotate(rotation.z about Z) * T(-x, -y, +z): the z of the position enters unnegated.
    void UpdateView();
    // Window-pixel drawing: pushes both stacks with P * V = the pixel ortho (0, 0 top-left) and requests
    // no culling, no depth test and alpha blending through the render-state cache. Needs g_Window.
    void Begin2D();
    // Pops both stacks; back-face culling, depth test on, blending off.
    void End2D();
};
