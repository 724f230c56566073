// The SteamVR driver's portable core: Aurivex's records as SteamVR poses and
// input values, haptic requests as motor speeds, the settings' ranges.
// No state beyond what a caller keeps; no system header.
#pragma once
#include <cstdint>

#include "aurivex_inputs.h"  // kControllerType, kTriggerClick*, kInputRows: made by the build from inputs.json
#include "aurx.h"
#include "openvr_abi.h"

namespace aurx::steamvr {

constexpr int kInputCount = static_cast<int>(sizeof kInputRows / sizeof kInputRows[0]);

// Every component's current value (booleans as 0 or 1); triggerClick is the
// click's latch, kept from one reading to the next.
struct InputValues {
    float value[kInputCount];
    bool triggerClick;
};

// A controller record's inputs into values. Out-of-range and non-finite
// readings are brought into the component's range (non-finite: 0).
void ReadInputs(const ControllerData& record, InputValues* values);

struct Quaternion {
    double w, x, y, z;
};

// Aurivex's angles in degrees (yaw about Z, pitch about Y, roll about X,
// applied in that order: q = z(yaw) y(pitch) x(roll)) as the unit quaternion
// they came from: the inverse of the tracking driver's QuaternionToEuler.
Quaternion EulerToQuaternion(double yaw, double pitch, double roll);

// Aurivex's tracking space placed in SteamVR's world: raised by the
// standing height, and moved forward (towards -Z) by the forward distance.
struct WorldOffset {
    double standingHeight;
    double forwardDistance;
};

// The pose of a present device from its record's six values (metres,
// degrees). A record with a non-finite value gives a connected device whose
// pose is not valid.
ovr::DriverPose PresentPose(double x, double y, double z, double yaw, double pitch, double roll,
                            const WorldOffset& offset);
// A device that Aurx no longer reports.
ovr::DriverPose DisconnectedPose(const WorldOffset& offset);

Quaternion Multiply(const Quaternion& a, const Quaternion& b);

// A controller's offset, in its own frame (SteamVR's driver-from-head
// transform): metres along its X (right), Y (up) and Z (back), and a
// rotation in Aurivex's angles and order, degrees.
struct ControllerOffset {
    double position[3];
    double yaw, pitch, roll;
};

// The settings SteamVR may change while the driver runs.
struct LiveSettings {
    bool swapHands;            // the left hand shows the second record, the right the first
    ControllerOffset hand[2];  // the left hand's, the right hand's
};

// The turn about SteamVR's up axis (degrees, to be added to the pose's own
// turn) that brings where this rotation points (its -Z) to SteamVR's
// forward (-Z); 0 when it points straight up or down.
double TurnToForward(const Quaternion& rotation);

// The pose of a present controller: as PresentPose, its rotation turned
// about the up axis by turn degrees (the answer to a centre request), and
// the hand's offset in its own frame.
ovr::DriverPose ControllerPose(const ControllerData& record, const WorldOffset& offset, const ControllerOffset& hand,
                               double turn);

// A haptic event's amplitude (0..1) as a motor speed: amplitude x 255,
// rounded; out of range or non-finite amplitudes are clamped (NaN: 0).
uint8_t HapticSpeed(float amplitude);
// Its duration in microseconds, 0 to 10 s (non-finite or negative: 0).
int64_t HapticMicroseconds(float seconds);

// The poseRateHz setting as the pose thread uses it: 1 to 1000 per second,
// 500 for a value that is not positive.
int32_t PoseRate(int32_t setting);
constexpr int32_t kDefaultPoseRate = 500;

}  // namespace aurx::steamvr
