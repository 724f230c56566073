#include "datagram.h"

#include <cmath>
#include <cstring>

namespace aurx::udp {

DatagramVerdict ParseDatagram(const void* data, std::size_t size, double (&pose)[opentrack::kPoseValues])
{
    if (size != kDatagramBytes)
        return DatagramVerdict::WrongSize;
    double values[opentrack::kPoseValues];
    std::memcpy(values, data, sizeof values);
    for (double v : values)
        if (!std::isfinite(v))
            return DatagramVerdict::NotFinite;
    std::memcpy(pose, values, sizeof values);
    return DatagramVerdict::Accepted;
}

void MakeDatagram(const double (&pose)[opentrack::kPoseValues], unsigned char (&out)[kDatagramBytes])
{
    std::memcpy(out, pose, sizeof out);
}

}  // namespace aurx::udp
