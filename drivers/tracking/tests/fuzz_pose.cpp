// Any bytes as the client library's data: two raw poses (a sample and the
// device's first one) and a controller state record. The converted pose
// reports bit for bit what converting on every read gives, a first reading
// of finite angles is zero, and the inputs stay in their ranges, reading
// nothing past the record.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "direct_report.h"
#include "pose.h"

using namespace aurx::orbsense;

namespace {

HMDData Converted(const DevicePose& pose, const DevicePose& first)
{
    const ConvertedPose base = ConvertPose(first), c = ConvertPose(pose);
    HMDData r;
    r.X = c.position[0];
    r.Y = c.position[1];
    r.Z = c.position[2];
    ReportAngles(c.angles, base.angles, &r);
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DevicePose poses[2] = {};
    const size_t poseBytes = size < sizeof poses ? size : sizeof poses;
    std::memcpy(poses, data, poseBytes);
    if (!SamePose(DirectReport(poses[0], poses[1]), Converted(poses[0], poses[1])))
        std::abort();
    const HMDData firstReading = Converted(poses[1], poses[1]);
    const double* angles = &firstReading.Yaw;
    for (int i = 0; i < 3; ++i)
        if (std::isfinite(angles[i]) && angles[i] != 0.0)
            std::abort();

    // Exactly as long as the record the inputs are read from.
    std::vector<unsigned char> state(kStateRecordEnd, 0);
    const size_t rest = size - poseBytes;
    std::memcpy(state.data(), data + poseBytes, rest < state.size() ? rest : state.size());
    for (int controller : {1, 2}) {
        const ControllerInput in = ReadControllerInput(state.data(), controller);
        if ((in.Buttons & ~(1u | 2u | 16u | 32u)) != 0)
            std::abort();
        for (float axis : {in.AxisX, in.AxisY})
            if (axis != -1.0f && axis != 0.0f && axis != 1.0f)
                std::abort();
        if (!(in.Trigger >= 0.0f && in.Trigger <= 1.0f))
            std::abort();
    }
    return 0;
}
