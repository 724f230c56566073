#include "pose.h"

#include <cmath>
#include <cstring>

#include "names.h"

namespace aurx::orbsense {

namespace {

const double kDegrees = 57.29577951308232;

// A 32-bit state counts only when it is exactly 1.
bool Pressed(const unsigned char* state, int offset)
{
    int32_t value;
    std::memcpy(&value, state + offset, sizeof value);
    return value == 1;
}

}  // namespace

EulerAngles QuaternionToEuler(double w, double x, double y, double z)
{
    EulerAngles a;
    a.Roll = std::atan2(2.0 * (w * x + y * z), 1.0 - 2.0 * (x * x + y * y)) * kDegrees;
    // Non-unit quaternions come through unchanged; only asin needs a guard.
    double t = 2.0 * (w * y - x * z);
    a.Pitch = (std::fabs(t) >= 1.0 ? std::copysign(1.5707963267948966, t) : std::asin(t)) * kDegrees;
    a.Yaw = std::atan2(2.0 * (x * y + w * z), 1.0 - 2.0 * (z * z + y * y)) * kDegrees;
    return a;
}

double WrapAngle(double angle, double base)
{
    return WrapSingle(static_cast<float>(angle), static_cast<float>(base));
}

double ScalePosition(float centimetres)
{
    // The cast rounds to single precision even where float arithmetic
    // is carried out wider.
    return static_cast<float>(centimetres * 0.01f);
}

ConvertedPose ConvertPose(const DevicePose& pose)
{
    ConvertedPose c;
    for (int i = 0; i < 3; ++i)
        c.position[i] = static_cast<float>(ScalePosition(pose.position[i]));
    const float* q = pose.orientation;
    const EulerAngles a = QuaternionToEuler(q[0], q[1], q[2], q[3]);
    // WrapAngle rounds angle and base to single precision first; rounding
    // here gives the same floats.
    c.angles[0] = static_cast<float>(a.Yaw);
    c.angles[1] = static_cast<float>(a.Pitch);
    c.angles[2] = static_cast<float>(a.Roll);
    return c;
}

ControllerInput ReadControllerInput(const unsigned char* state, int controller)
{
    ControllerInput in = {0, 0.0f, 0.0f, 0.0f};
    if (!state)
        return in;
    // The two controllers swap the buttons at 876 and 880.
    const uint16_t bitA = controller == 1 ? 16 : 1;
    const uint16_t bitB = controller == 1 ? 1 : 16;
    if (Pressed(state, kStateButton2))
        in.Buttons |= 2;
    if (Pressed(state, kStateButtonB))
        in.Buttons |= bitB;
    if (Pressed(state, kStateButtonA))
        in.Buttons |= bitA;
    if (Pressed(state, kStateButton32))
        in.Buttons |= 32;
    // With both directions held, the later test wins: left, and up.
    if (Pressed(state, kStateAxisRight))
        in.AxisX = 1.0f;
    if (Pressed(state, kStateAxisLeft))
        in.AxisX = -1.0f;
    if (Pressed(state, kStateAxisDown))
        in.AxisY = -1.0f;
    if (Pressed(state, kStateAxisUp))
        in.AxisY = 1.0f;
    double trigger = state[kStateTrigger] * aurx::kTriggerScale;
    if (trigger < -1.0)
        trigger = -1.0;
    if (trigger > 1.0)
        trigger = 1.0;  // 255 gives 1.000000000000005
    in.Trigger = static_cast<float>(trigger);
    return in;
}

}  // namespace aurx::orbsense
