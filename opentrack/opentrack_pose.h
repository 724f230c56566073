// opentrack's six pose values and Aurivex's HMDData: one mapping, used by the
// Udp driver (receiving) and by Aurxconf's send and freetrack commands
// (publishing). Portable.
#pragma once
#include "aurx.h"

namespace aurx::opentrack {

// Order of the six doubles in an opentrack datagram and pose array.
// clang-format off
enum PoseIndex { kTX = 0, kTY, kTZ, kYaw, kPitch, kRoll, kPoseValues };
// clang-format on

// opentrack pose (centimetres, degrees) -> Aurivex HMD record (metres,
// degrees, each angle wrapped into [-180, 180]).
void ToHmd(const double (&pose)[kPoseValues], HMDData* hmd);

// Aurivex HMD record -> opentrack pose; the inverse of ToHmd for angles
// already in [-180, 180].
void FromHmd(const HMDData& hmd, double (&pose)[kPoseValues]);

}  // namespace aurx::opentrack
