// Why the receiver's mutex: only one socket can own the port, yet every
// process that loads Udp must see the stream. The process whose thread holds
// the mutex receives and publishes into the block; every other instance
// waits on the mutex, blocked, and gets it the moment the receiver releases
// it or its process ends (an abandoned mutex is handed on too), so the port
// changes hands at once. A bind that fails (another program on the port) is
// retried four times a second.
#include "receiver_win.h"

#include "opentrack_pose.h"

namespace aurx::udp {

namespace {

constexpr ULONGLONG kFreshMs = 500;
constexpr DWORD kRetryMs = 250;
// Datagrams handled per wake-up; the rest of a flood on the next one, so the
// stop event is seen even then.
constexpr int kDrainLimit = 4096;

std::wstring WideName(const std::string& name)
{
    return std::wstring(name.begin(), name.end());  // ASCII by construction
}

// Returns when stop is set; with the socket bound, publishes every newest
// valid pose and marks it stale kFreshMs after it came.
void Receive(const ReceiverContext& c, SOCKET sock)
{
    SharedBlock& b = *c.Block;
    WSAEVENT readable = WSACreateEvent();
    if (readable == WSA_INVALID_EVENT || WSAEventSelect(sock, readable, FD_READ) != 0) {
        SetReceiverState(b, ReceiverState::NoSocket, WSAGetLastError());
        if (readable != WSA_INVALID_EVENT)
            WSACloseEvent(readable);
        WaitForSingleObject(c.Stop, INFINITE);
        return;
    }
    SetReceiverState(b, ReceiverState::Receiving, 0);
    const HANDLE handles[2] = {c.Stop, readable};
    HMDData latest = {};
    bool fresh = false;
    ULONGLONG staleAt = 0;
    for (;;) {
        DWORD timeout = INFINITE;
        if (fresh) {
            const ULONGLONG now = GetTickCount64();
            if (now >= staleAt) {
                fresh = false;
                Publish(b, HMDData{}, false);
                continue;
            }
            timeout = static_cast<DWORD>(staleAt - now);
        }
        const DWORD r = WaitForMultipleObjects(2, handles, FALSE, timeout);
        if (r == WAIT_TIMEOUT)
            continue;
        if (r != WAIT_OBJECT_0 + 1)
            break;  // stop, or a wait that failed
        WSANETWORKEVENTS events;
        WSAEnumNetworkEvents(sock, readable, &events);  // resets the event
        double pose[opentrack::kPoseValues];
        bool got = false;
        for (int i = 0; i < kDrainLimit; ++i) {
            // One byte more than a datagram, so a longer one is seen as such.
            unsigned char buf[kDatagramBytes + 1];
            int n = recv(sock, reinterpret_cast<char*>(buf), sizeof buf, 0);
            if (n == SOCKET_ERROR) {
                const int error = WSAGetLastError();
                if (error == WSAEMSGSIZE) {
                    CountDatagram(b, DatagramVerdict::WrongSize);
                    continue;
                }
                if (error == WSAECONNRESET)
                    continue;  // an ICMP report of an earlier datagram
                break;         // WSAEWOULDBLOCK: drained
            }
            const DatagramVerdict v = ParseDatagram(buf, static_cast<size_t>(n), pose);
            CountDatagram(b, v);
            got = got || v == DatagramVerdict::Accepted;
            if (v == DatagramVerdict::Accepted)
                opentrack::ToHmd(pose, &latest);
        }
        if (got) {
            Publish(b, latest, true);
            fresh = true;
            staleAt = GetTickCount64() + kFreshMs;
        }
    }
    WSACloseEvent(readable);
}

}  // namespace

SharedBlock* OpenBlock(const Settings& s, HANDLE* mapping, bool create)
{
    const std::wstring name = WideName(BlockName(s));
    *mapping = create ? CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(SharedBlock),
                                           name.c_str())
                      : OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, name.c_str());
    if (!*mapping)
        return nullptr;
    // Fails when a block of another build is smaller than ours.
    void* view = MapViewOfFile(*mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(SharedBlock));
    if (!view) {
        CloseHandle(*mapping);
        *mapping = nullptr;
    }
    return static_cast<SharedBlock*>(view);
}

SOCKET BindReceiver(const Settings& s, int* error)
{
    SOCKET sock = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (sock == INVALID_SOCKET) {
        *error = WSAGetLastError();
        return sock;
    }
    // No other socket may share the port, not even with SO_REUSEADDR.
    BOOL exclusive = TRUE;
    setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(s.Port);
    addr.sin_addr.s_addr = htonl(s.Address);
    if (bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        *error = WSAGetLastError();
        closesocket(sock);
        return INVALID_SOCKET;
    }
    *error = 0;
    return sock;
}

void RunReceiver(const ReceiverContext& c)
{
    const HANDLE handles[2] = {c.Stop, c.Mutex};
    const DWORD r = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    if (r != WAIT_OBJECT_0 + 1 && r != WAIT_ABANDONED_0 + 1)
        return;  // stop, or no mutex to wait on
    SharedBlock& b = *c.Block;
    InitBlock(b, GetCurrentProcessId());
    Publish(b, HMDData{}, false);  // whatever the last receiver left is old
    SOCKET sock = INVALID_SOCKET;
    for (;;) {
        int error = 0;
        sock = BindReceiver(c.Values, &error);
        if (sock != INVALID_SOCKET)
            break;
        const bool inUse = error == WSAEADDRINUSE || error == WSAEACCES;
        SetReceiverState(b, inUse ? ReceiverState::PortInUse : ReceiverState::NoSocket, static_cast<uint32_t>(error));
        if (WaitForSingleObject(c.Stop, kRetryMs) != WAIT_TIMEOUT)
            break;
    }
    if (sock != INVALID_SOCKET) {
        Receive(c, sock);
        closesocket(sock);  // before the mutex, so the next receiver can bind
    }
    Publish(b, HMDData{}, false);
    SetReceiverState(b, ReceiverState::None, 0);
    ReleaseMutex(c.Mutex);
}

}  // namespace aurx::udp
