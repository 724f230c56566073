// Aurxconf send: its arguments and its pace. Portable.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace aurx::aurxconf {

struct SendOptions {
    std::string host = "127.0.0.1";
    std::uint16_t port = 4242;  // opentrack's "UDP over network" input
    double rateHz = 250;
    long frames = 0;      // 0: until Ctrl+C
    std::string profile;  // forced; empty: Default.ini, or 1:1 without one
};

constexpr double kMaxSendRate = 1000;

// [HOST[:PORT]] [--rate HZ] [--frames N] [--profile NAME]; false with the
// message in error.
bool ParseSendOptions(const std::vector<std::string>& args, SendOptions* options, std::string* error);

// When frame n (from 0) is due, in microseconds after the start: a fixed
// schedule, so late frames do not shift the ones after them.
inline std::int64_t FrameDueMicros(long frame, double rateHz)
{
    return static_cast<std::int64_t>(static_cast<double>(frame) * 1e6 / rateHz);
}

}  // namespace aurx::aurxconf
