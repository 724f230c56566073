// A Linux program that sends opentrack datagrams to 127.0.0.1, so the Wine
// tests also hear a sender that is not Windows.
//   udp_native_sender PORT COUNT X Y Z YAW PITCH ROLL [INTERVAL_MS]
//   udp_native_sender PORT raw HEX   (one datagram of the given bytes)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s PORT COUNT X Y Z YAW PITCH ROLL [INTERVAL_MS] | PORT raw HEX\n", argv[0]);
        return 2;
    }
    int sock = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[1])));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (std::strcmp(argv[2], "raw") == 0) {
        std::string hex = argv[3], bytes;
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back(static_cast<char>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
        return sendto(sock, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0;
    }
    if (argc < 9)
        return 2;
    double pose[6];
    for (int i = 0; i < 6; ++i)
        pose[i] = std::strtod(argv[3 + i], nullptr);
    const long count = std::atol(argv[2]);
    const long intervalMs = argc > 9 ? std::atol(argv[9]) : 0;
    for (long i = 0; i < count; ++i) {
        if (sendto(sock, pose, sizeof pose, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0)
            return 1;
        if (intervalMs > 0) {
            timespec t = {intervalMs / 1000, (intervalMs % 1000) * 1000000};
            nanosleep(&t, nullptr);
        }
    }
    close(sock);
    return 0;
}
