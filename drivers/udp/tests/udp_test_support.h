// What the Udp tests share: the driver's file, a sender, a look at the
// shared block, and bounded waiting.
#pragma once
#include <winsock2.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "aurx.h"
#include "datagram.h"
#include "receiver_status_win.h"
#include "receiver_win.h"
#include "udp_settings.h"
#include "shared_block.h"
#include "wine_test.h"

namespace udptest {

#ifdef _WIN64
constexpr const char* kUdpFile = "Udp.dll";
constexpr unsigned short kPortBase = 47100;  // each test its own port: ctest runs them in parallel
#else
constexpr const char* kUdpFile = "Udp32.dll";
constexpr unsigned short kPortBase = 47200;
#endif

struct Winsock {
    Winsock()
    {
        WSADATA w;
        WSAStartup(MAKEWORD(2, 2), &w);
    }
    ~Winsock() { WSACleanup(); }
};

// Sends datagrams to 127.0.0.1:port.
class Sender {
public:
    explicit Sender(unsigned short port) : sock_(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP))
    {
        to_.sin_family = AF_INET;
        to_.sin_port = htons(port);
        to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~Sender() { closesocket(sock_); }
    bool Raw(const void* data, int size) const
    {
        return sendto(sock_, static_cast<const char*>(data), size, 0, reinterpret_cast<const sockaddr*>(&to_),
                      sizeof to_) == size;
    }
    bool Pose(double tx, double ty, double tz, double yaw, double pitch, double roll) const
    {
        const double pose[6] = {tx, ty, tz, yaw, pitch, roll};
        return Raw(pose, sizeof pose);
    }

private:
    SOCKET sock_;
    sockaddr_in to_ = {};
};

inline aurx::udp::Settings At(unsigned short port)
{
    aurx::udp::Settings s;
    s.Port = port;
    return s;
}

// The session's block for the port as Aurxconf sees it; false while none exists.
inline bool BlockStatusOf(unsigned short port, aurx::udp::BlockStatus* status)
{
    return aurx::udp::ReadReceiverStatus(At(port), status) == aurx::udp::StatusSource::Block;
}

// Polls pred every 5 ms until it holds or timeoutMs pass.
template <class Pred>
bool WaitUntil(Pred pred, DWORD timeoutMs)
{
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
        if (pred())
            return true;
        if (GetTickCount64() >= end)
            return false;
        Sleep(5);
    }
}

inline bool Receiving(unsigned short port, DWORD processId = 0)
{
    aurx::udp::BlockStatus s;
    return BlockStatusOf(port, &s) && s.State == aurx::udp::ReceiverState::Receiving &&
           (processId == 0 || s.ReceiverProcess == processId);
}

}  // namespace udptest
