// One opentrack "UDP over network" datagram: exactly six IEEE-754 doubles,
// X, Y, Z (centimetres), Yaw, Pitch, Roll (degrees), in the sender's byte
// order, with no header. Portable.
#pragma once
#include <cstddef>

#include "opentrack_pose.h"

namespace aurx::udp {

constexpr std::size_t kDatagramBytes = 6 * sizeof(double);

// Why a datagram counts or not; the drop reasons are counted apart.
enum class DatagramVerdict {
    Accepted,
    WrongSize,
    NotFinite
};

// Accepts only kDatagramBytes bytes holding six finite values; pose is
// written only then. Little-endian hosts only, as every sender is.
DatagramVerdict ParseDatagram(const void* data, std::size_t size, double (&pose)[opentrack::kPoseValues]);

// The datagram of a pose, for senders.
void MakeDatagram(const double (&pose)[opentrack::kPoseValues], unsigned char (&out)[kDatagramBytes]);

}  // namespace aurx::udp
