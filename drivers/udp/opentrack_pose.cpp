// Provisional mapping between the Aurivex HMD record and opentrack's pose.
#include "opentrack_pose.h"

namespace aurx::opentrack {

namespace {

double Wrap(double a)
{
    if (a > 180.0)
        return a - 360.0;
    if (a < -180.0)
        return a + 360.0;
    return a;
}

}  // namespace

// Turning left and right is Aurivex Pitch, nodding is Roll, tilting is Yaw.
void ToHmd(const double (&pose)[kPoseValues], HMDData* hmd)
{
    hmd->X = pose[kTX] / 100.0;
    hmd->Y = pose[kTY] / 100.0;
    hmd->Z = pose[kTZ] / 100.0;
    hmd->Pitch = Wrap(pose[kYaw]);
    hmd->Roll = Wrap(pose[kPitch]);
    hmd->Yaw = Wrap(pose[kRoll]);
}

void FromHmd(const HMDData& hmd, double (&pose)[kPoseValues])
{
    pose[kTX] = hmd.X * 100.0;
    pose[kTY] = hmd.Y * 100.0;
    pose[kTZ] = hmd.Z * 100.0;
    pose[kYaw] = hmd.Pitch;
    pose[kPitch] = hmd.Roll;
    pose[kRoll] = hmd.Yaw;
}

}  // namespace aurx::opentrack
