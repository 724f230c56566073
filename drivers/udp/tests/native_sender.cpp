// A Linux program that sends datagrams to 127.0.0.1, so the Wine tests also
// hear a sender that is not Windows.
//   udp_native_sender PORT COUNT X Y Z YAW PITCH ROLL [INTERVAL_MS]
//       opentrack datagrams of one pose
//   udp_native_sender PORT freepie COUNT FLAGS YAW PITCH ROLL [INTERVAL_MS [YAW2 PITCH2 ROLL2]]
//       FreePIE IMU datagrams, angles in radians, as a phone app sends them:
//       with flag 1 (raw values) the orientation follows nine raw sensor
//       values; with a second pose, the second half of the datagrams carry it
//   udp_native_sender PORT raw HEX   (one datagram of the given bytes)
//   udp_native_sender PORT sweep SECONDS INTERVAL_MS
//       opentrack datagrams for SECONDS by the clock, datagram i with all six
//       values SweepValue(i): a reader can tell which datagram each field
//       came from
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Pause(long intervalMs)
{
    if (intervalMs > 0) {
        timespec t = {intervalMs / 1000, (intervalMs % 1000) * 1000000};
        nanosleep(&t, nullptr);
    }
}

// FreePIE's layout: device byte, flags byte, twelve little-endian floats.
std::string FreePie(unsigned flags, const float (&angles)[3])
{
    float values[12] = {};
    const bool raw = flags & 1u;
    if (raw) {
        const float sensors[9] = {0.1f, 9.8f, -0.2f, 0.01f, -0.02f, 0.03f, 21.0f, -4.5f, 38.0f};
        std::memcpy(values, sensors, sizeof sensors);
    }
    std::memcpy(values + (raw ? 9 : 0), angles, sizeof angles);
    std::string bytes(2 + sizeof values, '\0');
    bytes[0] = 0;
    bytes[1] = static_cast<char>(flags);
    std::memcpy(&bytes[2], values, sizeof values);
    return bytes;
}

double SweepValue(long i)
{
    return 1.0 + static_cast<double>(i % 64) * 0.5;
}

double MonotonicSeconds()
{
    timespec t = {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: %s PORT COUNT X Y Z YAW PITCH ROLL [INTERVAL_MS] | PORT freepie COUNT FLAGS YAW PITCH "
                     "ROLL [INTERVAL_MS [YAW2 PITCH2 ROLL2]] | PORT raw HEX | PORT sweep SECONDS INTERVAL_MS\n",
                     argv[0]);
        return 2;
    }
    int sock = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[1])));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    auto send = [&](const void* data, size_t size) {
        return sendto(sock, data, size, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) >= 0;
    };
    if (std::strcmp(argv[2], "raw") == 0) {
        std::string hex = argv[3], bytes;
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back(static_cast<char>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
        return !send(bytes.data(), bytes.size());
    }
    if (std::strcmp(argv[2], "sweep") == 0) {
        if (argc < 5)
            return 2;
        const double seconds = std::strtod(argv[3], nullptr), end = MonotonicSeconds() + seconds;
        const long intervalMs = std::atol(argv[4]);
        for (long i = 0; MonotonicSeconds() < end; ++i) {
            double pose[6];
            for (double& v : pose)
                v = SweepValue(i);
            if (!send(pose, sizeof pose))
                return 1;
            Pause(intervalMs);
        }
        close(sock);
        return 0;
    }
    if (std::strcmp(argv[2], "freepie") == 0) {
        if (argc < 8)
            return 2;
        const long count = std::atol(argv[3]);
        const unsigned flags = static_cast<unsigned>(std::strtoul(argv[4], nullptr, 0));
        float first[3], second[3];
        for (int i = 0; i < 3; ++i) {
            first[i] = std::strtof(argv[5 + i], nullptr);
            second[i] = argc > 11 ? std::strtof(argv[9 + i], nullptr) : first[i];
        }
        const long intervalMs = argc > 8 ? std::atol(argv[8]) : 0;
        const std::string a = FreePie(flags, first), b = FreePie(flags, second);
        for (long i = 0; i < count; ++i) {
            const std::string& d = i < count / 2 ? a : b;
            if (!send(d.data(), d.size()))
                return 1;
            Pause(intervalMs);
        }
        close(sock);
        return 0;
    }
    if (argc < 9)
        return 2;
    double pose[6];
    for (int i = 0; i < 6; ++i)
        pose[i] = std::strtod(argv[3 + i], nullptr);
    const long count = std::atol(argv[2]);
    const long intervalMs = argc > 9 ? std::atol(argv[9]) : 0;
    for (long i = 0; i < count; ++i) {
        if (!send(pose, sizeof pose))
            return 1;
        Pause(intervalMs);
    }
    close(sock);
    return 0;
}
