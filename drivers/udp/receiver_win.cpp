// Why the receiver's mutex: only one socket can own the port, yet every
// process that loads Udp must see the stream. The process whose thread holds
// the mutex receives and publishes into the block; every other instance
// waits on the mutex, blocked, and gets it the moment the receiver releases
// it or its process ends (an abandoned mutex is handed on too), so the port
// changes hands at once. A bind that fails (another program on the port),
// or a socket that fails later, is tried anew four times a second.
#include "receiver_win.h"

#include "opentrack_pose.h"

namespace aurx::udp {

namespace {

constexpr ULONGLONG kFreshMs = 500;
constexpr DWORD kRetryMs = 250;

std::wstring WideName(const std::string& name)
{
    return std::wstring(name.begin(), name.end());  // ASCII by construction
}

// The block's clock, the same in every process.
std::uint32_t ClockMs(ULONGLONG now)
{
    return static_cast<std::uint32_t>(now);
}

void SetState(SharedBlock& b, ReceiverState state, DWORD error)
{
    SetReceiverState(b, state, static_cast<std::uint32_t>(error), ClockMs(GetTickCount64()));
}

// Takes one datagram: counted by its verdict, and published at once when
// valid, so a reader never waits for the rest of a burst.
void Take(SharedBlock& b, const unsigned char* data, DWORD size, bool* fresh, ULONGLONG* staleAt)
{
    double pose[opentrack::kPoseValues];
    const ParsedDatagram d = ParseDatagram(data, size, pose);
    const ULONGLONG now = GetTickCount64();
    if (d.verdict == DatagramVerdict::Accepted) {
        HMDData hmd;
        opentrack::ToHmd(pose, &hmd);
        Publish(b, hmd, true);
        *fresh = true;
        *staleAt = now + kFreshMs;
    }
    CountDatagram(b, d, ClockMs(now));
}

// With the socket bound, publishes every newest valid pose and marks it
// stale kFreshMs after it came. Returns true when stop is set, false when
// the socket failed (it is then closed and bound anew). One overlapped
// receive at a time: its completion wakes the thread with the datagram
// already in the buffer, and the stop event wakes it as well.
bool Receive(const ReceiverContext& c, SOCKET sock)
{
    SharedBlock& b = *c.block;
    WSAEVENT done = WSACreateEvent();
    if (done == WSA_INVALID_EVENT) {
        SetState(b, ReceiverState::NoSocket, WSAGetLastError());
        return false;
    }
    SetState(b, ReceiverState::Receiving, 0);
    const HANDLE handles[2] = {c.stop, done};
    // One byte more than the longest datagram, so a longer one is seen as such.
    unsigned char data[kLongestDatagram + 1];
    WSABUF buf = {sizeof data, reinterpret_cast<char*>(data)};
    WSAOVERLAPPED ov = {};
    ov.hEvent = done;
    bool fresh = false, pending = false, stopped = true;
    ULONGLONG staleAt = 0;
    for (int burst = 0;; ++burst) {
        DWORD got = 0, flags = 0;
        int error = 0;
        if (!pending) {
            // A flood completes every receive at once: look at stop now and then.
            if (burst % 256 == 255 && WaitForSingleObject(c.stop, 0) != WAIT_TIMEOUT)
                break;
            WSAResetEvent(done);
            if (WSARecv(sock, &buf, 1, &got, &flags, &ov, nullptr) != 0) {
                error = WSAGetLastError();
                pending = error == WSA_IO_PENDING;
            }
        }
        if (pending) {
            DWORD timeout = INFINITE;
            if (fresh) {
                const ULONGLONG now = GetTickCount64();
                if (now >= staleAt) {
                    fresh = false;
                    Publish(b, HMDData{}, false);
                    continue;  // the receive stays posted
                }
                timeout = static_cast<DWORD>(staleAt - now);
            }
            const DWORD r = WaitForMultipleObjects(2, handles, FALSE, timeout);
            if (r == WAIT_TIMEOUT)
                continue;
            if (r != WAIT_OBJECT_0 + 1)
                break;  // stop, or a wait that failed
            pending = false;
            burst = 0;
            error = WSAGetOverlappedResult(sock, &ov, &got, FALSE, &flags) ? 0 : WSAGetLastError();
        }
        if (error == 0)
            Take(b, data, got, &fresh, &staleAt);
        else if (error == WSAEMSGSIZE)
            CountDatagram(b, {DatagramVerdict::WrongSize, DatagramFormat::None}, ClockMs(GetTickCount64()));
        else if (error != WSAECONNRESET) {  // that one reports an earlier datagram; anything else ends the socket
            SetState(b, ReceiverState::NoSocket, static_cast<DWORD>(error));
            stopped = false;
            break;
        }
    }
    if (pending) {
        // The buffer must outlive the receive: cancel it and wait until it has ended.
        DWORD got = 0, flags = 0;
        CancelIoEx(reinterpret_cast<HANDLE>(sock), &ov);
        WSAGetOverlappedResult(sock, &ov, &got, TRUE, &flags);
    }
    WSACloseEvent(done);
    if (fresh)
        Publish(b, HMDData{}, false);
    return stopped;
}

}  // namespace

SharedBlock* OpenBlock(const Settings& s, aurx::win32::SharedMapping* mapping, bool create)
{
    const std::wstring name = WideName(BlockName(s));
    // Fails when a block of another build is smaller than ours.
    if (create)
        mapping->Create(name.c_str(), sizeof(SharedBlock));
    else
        mapping->Open(name.c_str(), sizeof(SharedBlock), aurx::win32::SharedMapping::Access::ReadWrite);
    return mapping->As<SharedBlock>();
}

SOCKET BindReceiver(const Settings& s, int* error)
{
    SOCKET sock = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (sock == INVALID_SOCKET) {
        *error = WSAGetLastError();
        return sock;
    }
    // Sockets are inheritable: a child the host starts later (a publisher,
    // a checker) would hold the port after this receiver closed it.
    SetHandleInformation(reinterpret_cast<HANDLE>(sock), HANDLE_FLAG_INHERIT, 0);
    // No other socket may share the port, not even with SO_REUSEADDR.
    BOOL exclusive = TRUE;
    setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(s.port);
    addr.sin_addr.s_addr = htonl(s.address);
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
    const HANDLE handles[2] = {c.stop, c.mutex};
    const DWORD r = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    if (r != WAIT_OBJECT_0 + 1 && r != WAIT_ABANDONED_0 + 1)
        return;  // stop, or no mutex to wait on
    SharedBlock& b = *c.block;
    InitBlock(b, GetCurrentProcessId());
    Publish(b, HMDData{}, false);  // whatever the last receiver left is old
    for (bool stopped = false; !stopped;) {
        int error = 0;
        SOCKET sock = BindReceiver(c.values, &error);
        if (sock != INVALID_SOCKET) {
            stopped = Receive(c, sock);
            closesocket(sock);  // before the mutex, so the next receiver can bind
            if (stopped)
                break;
        } else {
            const bool inUse = error == WSAEADDRINUSE || error == WSAEACCES;
            SetState(b, inUse ? ReceiverState::PortInUse : ReceiverState::NoSocket, static_cast<DWORD>(error));
        }
        stopped = WaitForSingleObject(c.stop, kRetryMs) != WAIT_TIMEOUT;
    }
    Publish(b, HMDData{}, false);
    SetState(b, ReceiverState::None, 0);
    ReleaseMutex(c.mutex);
}

}  // namespace aurx::udp
