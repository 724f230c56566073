// What the Udp tests share: the driver's file, a sender, a look at the
// shared block, and bounded waiting.
#pragma once
#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "aurx.h"
#include "datagram.h"
#include "receiver_status_win.h"
#include "receiver_win.h"
#include "udp_settings.h"
#include "shared_block.h"
#include "wine_test.h"

namespace aurx::udp::test {

using aurx::udp::kUdpFile;

#ifdef _WIN64
constexpr unsigned short kPortBase = 47100;  // each test its own port: ctest runs them in parallel
#else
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
    // A FreePIE IMU datagram with the orientation (radians) where the flags put it.
    bool FreePie(unsigned flags, float yaw, float pitch, float roll) const
    {
        float values[12] = {};
        const int at = flags & aurx::udp::kFreePieRaw ? 9 : 0;
        values[at] = yaw;
        values[at + 1] = pitch;
        values[at + 2] = roll;
        unsigned char bytes[aurx::udp::kFreePieBytes];
        aurx::udp::MakeFreePieDatagram(0, static_cast<std::uint8_t>(flags), values, bytes);
        return Raw(bytes, sizeof bytes);
    }

private:
    SOCKET sock_;
    sockaddr_in to_ = {};
};

inline aurx::udp::Settings At(unsigned short port)
{
    aurx::udp::Settings s;
    s.port = port;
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

#ifdef AURX_NATIVE_SENDER
// Z:\ path of the native Linux sender, built by the native tree.
inline std::string NativeSender()
{
    return std::string("Z:") + AURX_NATIVE_SENDER;
}

inline bool NativeSenderBuilt()
{
    return GetFileAttributesA(NativeSender().c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Starts the native sender. Wine gives no handle of a Linux program, so
// the caller cannot wait for its end and watches what arrives instead.
inline bool StartNativeSender(const std::string& args)
{
    std::string cmd = "\"" + NativeSender() + "\" " + args;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    for (HANDLE h : {pi.hThread, pi.hProcess})
        if (h)
            CloseHandle(h);
    return true;
}
#endif

inline bool Receiving(unsigned short port, DWORD processId = 0)
{
    aurx::udp::BlockStatus s;
    return BlockStatusOf(port, &s) && s.state == aurx::udp::ReceiverState::Receiving &&
           (processId == 0 || s.receiverProcess == processId);
}

}  // namespace aurx::udp::test
