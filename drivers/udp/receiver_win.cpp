// Why the receiver's mutex: only one socket can own the port, yet every
// process that loads Udp must see the stream. The process whose thread holds
// the mutex receives and publishes into the block; every other instance
// waits on the mutex, blocked, and gets it the moment the receiver releases
// it or its process ends (an abandoned mutex is handed on too), so the port
// changes hands at once. A bind that fails (another program on the port),
// or a socket that fails later, is tried anew four times a second.
#include "receiver_win.h"

#include <cstring>

#include "opentrack_pose.h"
#include "receiver_status_win.h"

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

// Whether a wake-up on c.changed ends the receiver: only when the values
// themselves changed, not for any other value of the key.
bool SettingsChanged(const ReceiverContext& c)
{
    return c.differ && c.differ(c.values);
}

// The record of the bound port for FindPortHolder; removed with the socket.
struct PortRecord {
    std::uint32_t magic;
    std::uint32_t process, address;
    char program[64];
};
constexpr std::uint32_t kPortRecordMagic = 0x41555031;  // "AUP1"

class PortRecordOwner {
public:
    explicit PortRecordOwner(const Settings& s)
    {
        const std::wstring name = WideName(PortHolderName(s.port));
        mapping_.Create(name.c_str(), sizeof(PortRecord));
        view_ = mapping_.As<PortRecord>();
        if (!view_)
            return;
        wchar_t path[MAX_PATH] = {};
        const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
        const wchar_t* file = path;
        for (DWORD i = 0; i < n && i < MAX_PATH; ++i)
            if (path[i] == L'\\' || path[i] == L'/')
                file = path + i + 1;
        char program[sizeof view_->program] = {};
        WideCharToMultiByte(CP_UTF8, 0, file, -1, program, sizeof program - 1, nullptr, nullptr);
        view_->process = GetCurrentProcessId();
        view_->address = s.address;
        std::memcpy(view_->program, program, sizeof program);
        view_->magic = kPortRecordMagic;
    }
    ~PortRecordOwner()
    {
        if (view_)
            view_->magic = 0;
    }
    PortRecordOwner(const PortRecordOwner&) = delete;
    PortRecordOwner& operator=(const PortRecordOwner&) = delete;

private:
    aurx::win32::SharedMapping mapping_;
    PortRecord* view_ = nullptr;
};

enum class ReceiveEnd {
    Stopped,
    SocketFailed,
    SettingsChanged,
};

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
// stale kFreshMs after it came, until stop is set, the socket fails (it is
// then closed and bound anew) or the settings change. One overlapped
// receive at a time: its completion wakes the thread with the datagram
// already in the buffer, and the stop and change events wake it as well.
ReceiveEnd Receive(const ReceiverContext& c, SOCKET sock)
{
    SharedBlock& b = *c.block;
    WSAEVENT done = WSACreateEvent();
    if (done == WSA_INVALID_EVENT) {
        SetState(b, ReceiverState::NoSocket, WSAGetLastError());
        return ReceiveEnd::SocketFailed;
    }
    SetState(b, ReceiverState::Receiving, 0);
    const PortRecordOwner record(c.values);
    const HANDLE handles[3] = {c.stop, done, c.changed};
    const DWORD waitCount = c.changed ? 3 : 2;
    // One byte more than the longest datagram, so a longer one is seen as such.
    unsigned char data[kLongestDatagram + 1];
    WSABUF buf = {sizeof data, reinterpret_cast<char*>(data)};
    WSAOVERLAPPED ov = {};
    ov.hEvent = done;
    bool fresh = false, pending = false;
    ReceiveEnd end = ReceiveEnd::Stopped;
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
            const DWORD r = WaitForMultipleObjects(waitCount, handles, FALSE, timeout);
            if (r == WAIT_TIMEOUT)
                continue;
            if (r == WAIT_OBJECT_0 + 2) {
                if (!SettingsChanged(c))
                    continue;
                end = ReceiveEnd::SettingsChanged;
                break;
            }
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
            end = ReceiveEnd::SocketFailed;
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
    return end;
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

ReceiverEnd RunReceiver(const ReceiverContext& c)
{
    const HANDLE handles[3] = {c.stop, c.mutex, c.changed};
    const DWORD waitCount = c.changed ? 3 : 2;
    for (;;) {
        const DWORD r = WaitForMultipleObjects(waitCount, handles, FALSE, INFINITE);
        if (r == WAIT_OBJECT_0 + 1 || r == WAIT_ABANDONED_0 + 1)
            break;
        if (r == WAIT_OBJECT_0 + 2 && !SettingsChanged(c))
            continue;
        return r == WAIT_OBJECT_0 + 2 ? ReceiverEnd::SettingsChanged : ReceiverEnd::Stopped;  // or no mutex
    }
    SharedBlock& b = *c.block;
    InitBlock(b, GetCurrentProcessId());
    Publish(b, HMDData{}, false);  // whatever the last receiver left is old
    ReceiverEnd end = ReceiverEnd::Stopped;
    for (bool over = false; !over;) {
        int error = 0;
        SOCKET sock = BindReceiver(c.values, &error);
        if (sock != INVALID_SOCKET) {
            const ReceiveEnd e = Receive(c, sock);
            closesocket(sock);  // before the mutex, so the next receiver can bind
            if (e != ReceiveEnd::SocketFailed) {
                end = e == ReceiveEnd::Stopped ? ReceiverEnd::Stopped : ReceiverEnd::SettingsChanged;
                break;
            }
        } else {
            const bool inUse = error == WSAEADDRINUSE || error == WSAEACCES;
            SetState(b, inUse ? ReceiverState::PortInUse : ReceiverState::NoSocket, static_cast<DWORD>(error));
        }
        // Until the next try: stop, or changed settings, end it.
        const HANDLE waits[2] = {c.stop, c.changed};
        const DWORD r = WaitForMultipleObjects(c.changed ? 2 : 1, waits, FALSE, kRetryMs);
        if (r == WAIT_OBJECT_0 + 1 && SettingsChanged(c)) {
            end = ReceiverEnd::SettingsChanged;
            over = true;
        } else if (r != WAIT_TIMEOUT && r != WAIT_OBJECT_0 + 1) {
            over = true;  // stop, or a wait that failed
        }
    }
    Publish(b, HMDData{}, false);
    SetState(b, ReceiverState::None, 0);
    ReleaseMutex(c.mutex);
    return end;
}

bool FindPortHolder(std::uint16_t port, PortHolder* holder)
{
    const std::wstring name = WideName(PortHolderName(port));
    aurx::win32::SharedMapping mapping;
    mapping.Open(name.c_str(), sizeof(PortRecord), aurx::win32::SharedMapping::Access::Read);
    const auto* view = mapping.As<const PortRecord>();
    if (!view || view->magic != kPortRecordMagic)
        return false;
    holder->process = view->process;
    holder->address = view->address;
    holder->program.assign(view->program, strnlen(view->program, sizeof view->program));
    return true;
}

}  // namespace aurx::udp
