// Any bytes as the records Aurx hands the pose thread: poses stay finite
// unit rotations or are marked invalid, inputs stay in their ranges.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "driver_core.h"

using namespace aurx::steamvr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ControllerData c;
    if (size < sizeof c)
        return 0;
    std::memcpy(&c, data, sizeof c);
    const ovr::DriverPose p = PresentPose(c.X, c.Y, c.Z, c.Yaw, c.Pitch, c.Roll, {1.0, 0.5});
    if (p.poseIsValid) {
        const ovr::Quaternion& q = p.qRotation;
        const double n = q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z;
        // Angles far beyond a turn lose the quaternion's precision, never its length.
        if (!(std::fabs(n - 1.0) < 1e-6))
            std::abort();
    }
    InputValues v = {};
    v.triggerClick = size > sizeof c && (data[sizeof c] & 1);
    ReadInputs(c, &v);
    for (int i = 0; i < kInputCount; ++i) {
        const float lo = kInputRows[i].kind == InputKind::ScalarTwoSided ? -1.0f : 0.0f;
        if (!(v.value[i] >= lo && v.value[i] <= 1.0f))
            std::abort();
    }
    HapticSpeed(c.Trigger);
    if (HapticMicroseconds(c.AxisX) < 0)
        std::abort();
    return 0;
}
