#include "driver_core.h"

#include <cmath>

namespace aurx::steamvr {

namespace {

const double kRadiansPerDegree = 0.017453292519943295;

float Clamp(float v, float lo, float hi)
{
    if (!(v == v))  // NaN
        return 0.0f;
    return v < lo ? lo : (v > hi ? hi : v);
}

// A zeroed quaternion is not a rotation, so all three get w = 1, the identity. With standingHeight
// 1.0 and forwardDistance 0.5 the translation is (0, 1.0, -0.5).
ovr::DriverPose BlankPose(const WorldOffset& offset)
{
    ovr::DriverPose p = {};
    p.qWorldFromDriverRotation.w = 1.0;
    p.qDriverFromHeadRotation.w = 1.0;
    p.qRotation.w = 1.0;
    p.vecWorldFromDriverTranslation[1] = offset.standingHeight;
    p.vecWorldFromDriverTranslation[2] = -offset.forwardDistance;
    return p;
}

}  // namespace

void ReadInputs(const ControllerData& record, InputValues* values)
{
    const float trigger = Clamp(record.Trigger, 0.0f, 1.0f);
    // While the latch is off, only reaching the press point sets it; while it is on, only falling
    // below the release point clears it. A reading between the two points leaves it as it was.
    if (values->triggerClick ? trigger < kTriggerClickRelease : trigger >= kTriggerClickPress)
        values->triggerClick = !values->triggerClick;
    for (int i = 0; i < kInputCount; ++i) {
        const InputRow& row = kInputRows[i];
        float v = 0.0f;
        switch (row.from) {
        case InputFrom::Button:
            v = (record.Buttons & row.bit) ? 1.0f : 0.0f;
            break;
        case InputFrom::TriggerClick:
            v = values->triggerClick ? 1.0f : 0.0f;
            break;
        case InputFrom::Trigger:
            v = trigger;
            break;
        case InputFrom::AxisX:
            v = Clamp(record.AxisX, -1.0f, 1.0f);
            break;
        case InputFrom::AxisY:
            v = Clamp(record.AxisY, -1.0f, 1.0f);
            break;
        }
        values->value[i] = v;
    }
}

Quaternion EulerToQuaternion(double yaw, double pitch, double roll)
{
    const double hy = yaw * kRadiansPerDegree * 0.5;
    const double hp = pitch * kRadiansPerDegree * 0.5;
    const double hr = roll * kRadiansPerDegree * 0.5;
    const double cy = std::cos(hy), sy = std::sin(hy);
    const double cp = std::cos(hp), sp = std::sin(hp);
    const double cr = std::cos(hr), sr = std::sin(hr);
    Quaternion q;
    // Yaw 90 with pitch and roll 0 gives w = z = 0.7071 and x = y = 0.
    q.w = cr * cp * cy + sr * sp * sy;
    q.x = sr * cp * cy - cr * sp * sy;
    q.y = cr * sp * cy + sr * cp * sy;
    q.z = cr * cp * sy - sr * sp * cy;
    return q;
}

ovr::DriverPose PresentPose(double x, double y, double z, double yaw, double pitch, double roll,
                            const WorldOffset& offset)
{
    ovr::DriverPose p = BlankPose(offset);
    p.deviceIsConnected = true;
    const double values[6] = {x, y, z, yaw, pitch, roll};
    for (double v : values) {
        if (!std::isfinite(v)) {
            p.result = ovr::TrackingRunningOutOfRange;
            return p;
        }
    }
    p.vecPosition[0] = x;
    p.vecPosition[1] = y;
    p.vecPosition[2] = z;
    const Quaternion q = EulerToQuaternion(yaw, pitch, roll);
    p.qRotation = {q.w, q.x, q.y, q.z};
    p.result = ovr::TrackingRunningOK;
    p.poseIsValid = true;
    return p;
}

Quaternion Multiply(const Quaternion& a, const Quaternion& b)
{
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

double TurnToForward(const Quaternion& q)
{
    // Where -Z goes under q: minus the third column of q's matrix.
    const double x = -2 * (q.x * q.z + q.w * q.y);
    const double z = -(1 - 2 * (q.x * q.x + q.y * q.y));
    if (std::fabs(x) < 1e-9 && std::fabs(z) < 1e-9)
        return 0;
    // A turn of a about +Y takes -Z to (-sin a, 0, -cos a).
    return std::atan2(x, -z) / kRadiansPerDegree;
}

ovr::DriverPose ControllerPose(const ControllerData& r, const WorldOffset& offset, const ControllerOffset& hand,
                               double turn)
{
    ovr::DriverPose p = PresentPose(r.X, r.Y, r.Z, r.Yaw, r.Pitch, r.Roll, offset);
    if (!p.poseIsValid)
        return p;
    if (turn != 0) {
        const double half = turn * kRadiansPerDegree * 0.5;
        const Quaternion up = {std::cos(half), 0, std::sin(half), 0};
        const Quaternion q = Multiply(up, {p.qRotation.w, p.qRotation.x, p.qRotation.y, p.qRotation.z});
        p.qRotation = {q.w, q.x, q.y, q.z};
    }
    const Quaternion local = EulerToQuaternion(hand.yaw, hand.pitch, hand.roll);
    p.qDriverFromHeadRotation = {local.w, local.x, local.y, local.z};
    for (int i = 0; i < 3; ++i)
        p.vecDriverFromHeadTranslation[i] = hand.position[i];
    return p;
}

ovr::DriverPose DisconnectedPose(const WorldOffset& offset)
{
    ovr::DriverPose p = BlankPose(offset);
    p.result = ovr::TrackingUninitialized;
    return p;
}

uint8_t HapticSpeed(float amplitude)
{
    // Halves round away from zero: 0.5 x 255 = 127.5 becomes 128.
    return static_cast<uint8_t>(std::lround(Clamp(amplitude, 0.0f, 1.0f) * 255.0));
}

int64_t HapticMicroseconds(float seconds)
{
    // The negated test also catches NaN, since NaN > 0 is false.
    if (!(seconds > 0.0f))
        return 0;
    if (seconds > 10.0f)
        seconds = 10.0f;
    return std::llround(static_cast<double>(seconds) * 1e6);
}

int32_t PoseRate(int32_t setting)
{
    if (setting <= 0)
        return kDefaultPoseRate;
    return setting > 1000 ? 1000 : setting;
}

}  // namespace aurx::steamvr
