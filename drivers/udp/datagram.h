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
constexpr unsigned kFreePieRaw = 1u << 0;
constexpr unsigned kFreePieOrientation = 1u << 1;

// Which sender's datagram; kept in the shared block, so the values are fixed.
enum class DatagramFormat : std::uint32_t {
    None = 0,
    Opentrack = 1,
    FreePie = 2,
};

// Every format Udp reads, in the order people are told of them. A new
// format is its row here and its parser in datagram.cpp; the shared block,
// the status lines and the receive buffer follow from the table.
struct DatagramFormatInfo {
    DatagramFormat format;
    std::size_t bytes;
    const char* name;    // as people know it
    const char* output;  // the tracker's output that sends it
    const char* needs;   // what else a datagram must carry to be read, or null
};
// clang-format off
constexpr DatagramFormatInfo kDatagramFormats[] = {
    {DatagramFormat::Opentrack, kDatagramBytes, "opentrack UDP", "opentrack's \"UDP over network\"", nullptr},
    {DatagramFormat::FreePie,   kFreePieBytes,  "FreePIE IMU",   "FreePIE's IMU datagrams",        "with orientation"},
};
// clang-format on
constexpr std::size_t kDatagramFormatCount = sizeof kDatagramFormats / sizeof kDatagramFormats[0];

constexpr std::size_t LongestDatagram()
{
    std::size_t longest = 0;
    for (const DatagramFormatInfo& f : kDatagramFormats)
        longest = f.bytes > longest ? f.bytes : longest;
    return longest;
}
// The longest datagram read; a receive buffer one byte longer sees a longer
// one as such.
constexpr std::size_t kLongestDatagram = LongestDatagram();

// The row of a format; null for None and for a value no row has (as a
// block written by another build may hold).
const DatagramFormatInfo* FindDatagramFormat(DatagramFormat format);
// A format as stored in the shared block: None unless a row has it.
DatagramFormat StoredDatagramFormat(std::uint32_t value);

// Why a datagram counts or not; the drop reasons are counted apart.
enum class DatagramVerdict {
    Accepted,
    WrongSize,      // no format has its size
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
