// A report computed straight from the raw sample on every read, with none
// of the polling thread's conversion in between: the reference the read
// path must match bit for bit.
#pragma once
#include <cstring>
#include <sstream>
#include <string>

#include "aurx.h"
#include "pose.h"

namespace aurx::orbsense {

// The pose fields of an HMDData or ControllerData record, for `first` as
// the device's first reported sample.
template <class Record>
void DirectReport(const DevicePose& pose, const DevicePose& first, Record* r)
{
    const float* q = pose.orientation;
    const float* q0 = first.orientation;
    const EulerAngles a = QuaternionToEuler(q[0], q[1], q[2], q[3]);
    const EulerAngles base = QuaternionToEuler(q0[0], q0[1], q0[2], q0[3]);
    r->X = ScalePosition(pose.position[0]);
    r->Y = ScalePosition(pose.position[1]);
    r->Z = ScalePosition(pose.position[2]);
    r->Yaw = WrapAngle(a.Yaw, base.Yaw);
    r->Pitch = WrapAngle(a.Pitch, base.Pitch);
    r->Roll = WrapAngle(a.Roll, base.Roll);
}

inline HMDData DirectReport(const DevicePose& pose, const DevicePose& first)
{
    HMDData r;
    DirectReport(pose, first, &r);
    return r;
}

// The six pose doubles of two records agree bit for bit (NaN included).
template <class Record>
bool SamePose(const Record& expected, const Record& actual)
{
    const double e[6] = {expected.X, expected.Y, expected.Z, expected.Yaw, expected.Pitch, expected.Roll};
    const double a[6] = {actual.X, actual.Y, actual.Z, actual.Yaw, actual.Pitch, actual.Roll};
    return std::memcmp(e, a, sizeof e) == 0;
}

template <class Record>
std::string PoseText(const Record& r)
{
    std::ostringstream text;
    text.precision(17);
    text << r.X << " " << r.Y << " " << r.Z << " " << r.Yaw << " " << r.Pitch << " " << r.Roll;
    return text.str();
}

}  // namespace aurx::orbsense
