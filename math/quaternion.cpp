// Quaternion construction, product and conversion to a rotation matrix, in single precision.
#include "math/quaternion.h"

#include <cmath>

QUATERNION* FromAxisAngle(QUATERNION* out, float ax, float ay, float az, float angleDegrees)
{
    const float axisLength = std::sqrt(ax * ax + ay * ay + az * az);
    // As with Rotate, an axis without a direction is no rotation.
    if (!(axisLength > 0.0f) || !std::isfinite(axisLength))
    {
        *out = {1.0f, 0.0f, 0.0f, 0.0f};
        return out;
    }
    ax /= axisLength;
    ay /= axisLength;
    az /= axisLength;
    // Half the angle, because the products in ToMatrix double it again: 90 degrees about z gives w
    // and z of about 0.7071.
    const float h = angleDegrees * 0.017453292f * 0.5f;
    const float s = std::sin(h);
    float w = std::cos(h);
    float x = s * ax;
    float y = s * ay;
    float z = s * az;
    // Rounding leaves the length slightly off 1, and ToMatrix relies on unit length without
    // checking it.
    const float length = std::sqrt(w * w + x * x + y * y + z * z);
    out->w = w / length;
    out->x = x / length;
    out->y = y / length;
    out->z = z / length;
    return out;
}

QUATERNION* Multiply(QUATERNION* out, const QUATERNION* q1, const QUATERNION* q2)
{
    // Copies of both operands, so out may be q1 or q2, unlike the matrix Multiply. The product
    // turns by q2 first and then by q1.
    const QUATERNION a = *q1;
    const QUATERNION b = *q2;
    out->w = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
    out->x = a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y;
    out->y = a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x;
    out->z = a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w;
    return out;
}

// q must have unit length, or the result is no pure rotation. For w = z = 0.7071, m[1] is 1 and
// m[4] is -1, so x turns to y: counter-clockwise seen from the tip of the axis.
MATRIX4* ToMatrix(MATRIX4* out, const QUATERNION* q)
{
    const float w = q->w;
    const float x = q->x;
    const float y = q->y;
    const float z = q->z;
    float* m = out->m;
    m[0] = 1.0f - 2.0f * (y * y + z * z);
    m[1] = 2.0f * (x * y + w * z);
    m[2] = 2.0f * (x * z - w * y);
    m[3] = 0.0f;
    m[4] = 2.0f * (x * y - w * z);
    m[5] = 1.0f - 2.0f * (x * x + z * z);
    m[6] = 2.0f * (y * z + w * x);
    m[7] = 0.0f;
    m[8] = 2.0f * (x * z + w * y);
    m[9] = 2.0f * (y * z - w * x);
    m[10] = 1.0f - 2.0f * (x * x + y * y);
    m[11] = 0.0f;
    m[12] = 0.0f;
    m[13] = 0.0f;
    m[14] = 0.0f;
    m[15] = 1.0f;
    return out;
}

MATRIX4* PitchYawMatrix(MATRIX4* out, float pitchDegrees, float yawDegrees)
{
    QUATERNION qx;
    QUATERNION qy;
    QUATERNION q;
    FromAxisAngle(&qx, 1.0f, 0.0f, 0.0f, pitchDegrees);
    FromAxisAngle(&qy, 0.0f, 1.0f, 0.0f, yawDegrees);
    // The order matters: yaw is applied first, then pitch. With both at 90 degrees, +z goes to +x
    // and stays there; swapped, it would end at -y.
    Multiply(&q, &qx, &qy);
    return ToMatrix(out, &q);
}
