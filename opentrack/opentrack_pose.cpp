// The axes of the two frames (see docs/drivers.md, "Using a webcam or phone tracker"):
//
//   opentrack: TX grows to the user's left, TY up, TZ backwards; Yaw grows
//   turning right, Pitch looking up, Roll tilting the head to the left.
//   Aurivex: the tracking service's right-handed Y-up frame, X to the right,
//   Y up, Z backwards; Pitch is the turn about Y (growing to the left), Roll
//   the nod about X (growing upwards), Yaw the tilt about Z (growing to the
//   left).
//
// Each angle maps to one angle, so a turn in opentrack is exactly a turn
// here, whatever the other two angles are, and the mapping is its own
// inverse up to the signs.
#include "opentrack_pose.h"

#include <cmath>

namespace aurx::opentrack {

namespace {

// Brought into [-180, 180] however far outside it is; +-180 stay as they are.
double WrapDegrees(double angle)
{
    if (angle >= -180.0 && angle <= 180.0)
        return angle;
    double v = std::fmod(angle, 360.0);  // exact, in (-360, 360)
    if (v > 180.0)
        v -= 360.0;
    else if (v < -180.0)
        v += 360.0;
    return v;
}

// 0 - v, not -v: a rest pose reads +0.0, not -0.0.
double Negated(double v)
{
    return 0.0 - v;
}

constexpr double kMetresPerCentimetre = 0.01;
constexpr double kCentimetresPerMetre = 100.0;

}  // namespace

void ToHmd(const double (&pose)[kPoseValues], HMDData* hmd)
{
    hmd->X = Negated(pose[kTX]) * kMetresPerCentimetre;
    hmd->Y = pose[kTY] * kMetresPerCentimetre;
    hmd->Z = pose[kTZ] * kMetresPerCentimetre;
    hmd->Yaw = WrapDegrees(pose[kRoll]);
    hmd->Pitch = WrapDegrees(Negated(pose[kYaw]));
    hmd->Roll = WrapDegrees(pose[kPitch]);
}

void FromHmd(const HMDData& hmd, double (&pose)[kPoseValues])
{
    pose[kTX] = Negated(hmd.X) * kCentimetresPerMetre;
    pose[kTY] = hmd.Y * kCentimetresPerMetre;
    pose[kTZ] = hmd.Z * kCentimetresPerMetre;
    pose[kYaw] = Negated(hmd.Pitch);
    pose[kPitch] = hmd.Roll;
    pose[kRoll] = hmd.Yaw;
}

}  // namespace aurx::opentrack
