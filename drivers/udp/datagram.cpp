/*
 * Turns the bytes of one datagram into a pose of doubles, and builds such datagrams for senders.
 * ParseDatagram picks the parser from the byte count alone, using the rows of kDatagramFormats,
 * and each parser then judges the content and returns a verdict with the format. The parsers take
 * no size, so they rely on that match for their fixed-length copies. The lookups at the end search
 * the same table.
 */
#include "datagram.h"

#include <cmath>
#include <cstring>

namespace aurx::udp {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;  // 180 / pi

ParsedDatagram ParseOpentrack(const void* data, double (&pose)[opentrack::kPoseValues])
{
    // Checked in a local copy, so a rejected datagram leaves the caller's pose untouched.
    double values[opentrack::kPoseValues];
    std::memcpy(values, data, sizeof values);
    for (double v : values)
        if (!std::isfinite(v))
            return {DatagramVerdict::NotFinite, DatagramFormat::Opentrack};
    std::memcpy(pose, values, sizeof values);
    return {DatagramVerdict::Accepted, DatagramFormat::Opentrack};
}

ParsedDatagram ParseFreePie(const unsigned char* data, double (&pose)[opentrack::kPoseValues])
{
    // Other bits are masked off first: a flags byte of 0x82 counts as 2, orientation only, while 1
    // is refused.
    const unsigned flags = data[1] & (kFreePieRaw | kFreePieOrientation);
    if (!(flags & kFreePieOrientation))
        return {DatagramVerdict::NoOrientation, DatagramFormat::FreePie};
    float values[12];
    // The floats start at offset 2, which need not be aligned for a float, so they are copied out
    // rather than read in place.
    std::memcpy(values, data + 2, sizeof values);
    // After the raw sensor values when they are there too.
    const float* orientation = flags & kFreePieRaw ? values + 9 : values;
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(orientation[i]))
            return {DatagramVerdict::NotFinite, DatagramFormat::FreePie};
    pose[opentrack::kTX] = 0.0;
    pose[opentrack::kTY] = 0.0;
    pose[opentrack::kTZ] = 0.0;
    // Radians to degrees: 0.5 becomes about 28.65.
    pose[opentrack::kYaw] = orientation[0] * kDegreesPerRadian;
    pose[opentrack::kPitch] = orientation[1] * kDegreesPerRadian;
    pose[opentrack::kRoll] = orientation[2] * kDegreesPerRadian;
    return {DatagramVerdict::Accepted, DatagramFormat::FreePie};
}

}  // namespace

ParsedDatagram ParseDatagram(const void* data, std::size_t size, double (&pose)[opentrack::kPoseValues])
{
    // The sizes, 48 and 50, must stay distinct: the first row that matches decides the parser.
    for (const DatagramFormatInfo& f : kDatagramFormats) {
        if (f.bytes != size)
            continue;
        switch (f.format) {
        case DatagramFormat::Opentrack:
            return ParseOpentrack(data, pose);
        case DatagramFormat::FreePie:
            return ParseFreePie(static_cast<const unsigned char*>(data), pose);
        case DatagramFormat::None:
            break;
        }
    }
    return {DatagramVerdict::WrongSize, DatagramFormat::None};
}

void MakeDatagram(const double (&pose)[opentrack::kPoseValues], unsigned char (&out)[kDatagramBytes])
{
    std::memcpy(out, pose, sizeof out);
}

void MakeFreePieDatagram(std::uint8_t device, std::uint8_t flags, const float (&values)[12],
                         unsigned char (&out)[kFreePieBytes])
{
    out[0] = device;
    out[1] = flags;
    std::memcpy(out + 2, values, sizeof values);
}

const DatagramFormatInfo* FindDatagramFormat(DatagramFormat format)
{
    for (const DatagramFormatInfo& f : kDatagramFormats)
        if (f.format == format)
            return &f;
    return nullptr;
}

DatagramFormat StoredDatagramFormat(std::uint32_t value)
{
    // The enum has a fixed underlying type, so casting an unknown number such as 7 is well
    // defined; it finds no row and becomes None.
    const auto format = static_cast<DatagramFormat>(value);
    return FindDatagramFormat(format) ? format : DatagramFormat::None;
}

const char* DatagramFormatName(DatagramFormat format)
{
    const DatagramFormatInfo* f = FindDatagramFormat(format);
    return f ? f->name : nullptr;
}

}  // namespace aurx::udp
