// The datagrams Udp reads, told apart by their size, in the sender's byte
// order (little-endian hosts only, as every sender is). Portable.
//
// opentrack's "UDP over network": exactly six IEEE-754 doubles, X, Y, Z
// (centimetres), Yaw, Pitch, Roll (degrees), with no header.
//
// FreePIE's IMU datagram, as phone IMU apps send it and opentrack's "FreePIE
// UDP receiver" reads it: 50 bytes, packed: a device index byte, a flags byte
// (bit 0: raw sensor values present, bit 1: orientation present; the other
// bits are not read), then twelve floats. With only the orientation flag,
// floats 0-2 are yaw, pitch and roll in radians; with both, floats 0-8 are
// the raw accelerometer, gyroscope and magnetometer values and floats 9-11
// the orientation. It carries no position.
#pragma once
#include <cstddef>
#include <cstdint>

#include "opentrack_pose.h"

namespace aurx::udp {

constexpr std::size_t kDatagramBytes = 6 * sizeof(double);
constexpr std::size_t kFreePieBytes = 2 + 12 * sizeof(float);
// The longest datagram read; a receive buffer one byte longer sees a longer
// one as such.
constexpr std::size_t kLongestDatagram = kFreePieBytes;

constexpr unsigned kFreePieRaw = 1u << 0;
constexpr unsigned kFreePieOrientation = 1u << 1;

// Which sender's datagram; kept in the shared block, so the values are fixed.
enum class DatagramFormat : std::uint32_t {
    None = 0,
    Opentrack = 1,
    FreePie = 2,
};

// Why a datagram counts or not; the drop reasons are counted apart.
enum class DatagramVerdict {
    Accepted,
    WrongSize,      // neither 48 nor 50 bytes
    NotFinite,      // a value that becomes the pose is infinite or NaN
    NoOrientation,  // a FreePIE datagram without its orientation flag
};

struct ParsedDatagram {
    DatagramVerdict verdict;
    DatagramFormat format;  // by the size; None for WrongSize
};

// An opentrack pose (centimetres, degrees) from either kind of datagram,
// written only when accepted: a FreePIE datagram gives its orientation in
// degrees as Yaw, Pitch and Roll, as opentrack's own receiver takes it, and
// position 0. Only the values that become the pose must be finite.
ParsedDatagram ParseDatagram(const void* data, std::size_t size, double (&pose)[opentrack::kPoseValues]);

// The datagram of a pose, for senders.
void MakeDatagram(const double (&pose)[opentrack::kPoseValues], unsigned char (&out)[kDatagramBytes]);

// A FreePIE datagram; floats as given (radians for the orientation).
void MakeFreePieDatagram(std::uint8_t device, std::uint8_t flags, const float (&values)[12],
                         unsigned char (&out)[kFreePieBytes]);

// The sender's kind as people know it ("opentrack UDP", "FreePIE IMU");
// null for None.
const char* DatagramFormatName(DatagramFormat format);

}  // namespace aurx::udp
