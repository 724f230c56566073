// The head turned in opentrack, or a phone's IMU app, moves the real
// Cursorlook's pointer the same way: through the prefix's real HKCU (Aurx,
// Udp) and the real pointer.
#include "udp_test_support.h"  // winsock2.h before windows.h

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

using namespace aurx::test;
using namespace aurx::udp::test;

namespace {

#ifdef _WIN64
const char* const kLibraryValue = "Library64";
#else
const char* const kLibraryValue = "Library";
#endif

POINT Pointer()
{
    POINT p = {-1, -1};
    GetCursorPos(&p);
    return p;
}

// Where the pointer comes to rest: unmoved for 300 ms, within 5 s.
POINT PointerAtRest()
{
    const ULONGLONG start = GetTickCount64();
    ULONGLONG since = start;
    POINT last = Pointer();
    while (GetTickCount64() - since < 300 && GetTickCount64() - start < 5000) {
        Sleep(10);
        POINT p = Pointer();
        if (p.x != last.x || p.y != last.y) {
            last = p;
            since = GetTickCount64();
        }
    }
    return last;
}

// Where the pointer comes to rest after a move away from `from`, which a
// busy machine may start late (or from, if it never moves within 10 s).
POINT PointerMovedFrom(POINT from)
{
    WaitUntil(
        [&] {
            const POINT p = Pointer();
            return p.x != from.x || p.y != from.y;
        },
        10000);
    return PointerAtRest();
}

// Sends the current pose a hundred times a second, as a tracker does.
struct Tracker {
    unsigned short port;
    std::atomic<double> yaw{0}, pitch{0};
    std::atomic<bool> stop{false};
    static DWORD WINAPI Run(LPVOID p)
    {
        auto& t = *static_cast<Tracker*>(p);
        Sender s(t.port);
        for (int i = 0; !t.stop && i < 100000; ++i) {
            s.Pose(0, 0, 0, t.yaw, t.pitch, 0);
            Sleep(10);
        }
        return 0;
    }
};

}  // namespace

TEST(UdpPointer, TurningAndNoddingSteerCursorlook)
{
    Winsock winsock;
    DeleteConfig();
    ConfigureBuiltDriver(kUdpFile);
    SetString(kLibraryValue, BinPath("Aurx.dll"));
    Tracker tracker;
    tracker.port = kPortBase + 20;
    SetDword(aurx::udp::kPortValue, tracker.port);
    HANDLE thread = CreateThread(nullptr, 0, Tracker::Run, &tracker, 0, nullptr);
    {
        Child tool(L"\"" + WideFromAnsi(BinPath("Cursorlook.exe")) + L"\"");
        ASSERT_TRUE(tool.started());
        ASSERT_TRUE(WaitUntil([&] { return Receiving(tracker.port); }, 20000)) << tool.Output();
        // Its first pass takes the pose it moves from: only then may it turn.
        // On a busy machine the start-up read may come before the first
        // datagram ("HMD not found."); the HMD is then reported found later,
        // on standard error, merged here.
        ASSERT_TRUE(tool.WaitForOutput("mouse movement activated.\n", 20000)) << tool.Output();
        const struct {
            const char* what;
            double yaw, pitch;
            int dx, dy;  // the sign of the pointer's move
        } cases[] = {
            {"turn right", 10, 0, 1, 0},
            {"turn left", -10, 0, -1, 0},
            {"nod up", 0, 10, 0, -1},
            {"nod down", 0, -10, 0, 1},
        };
        bool turned = false;
        for (const auto& c : cases) {
            // Back to the middle, once the move back from the last case is over.
            const POINT turnedTo = Pointer();
            tracker.yaw = 0;
            tracker.pitch = 0;
            if (turned)
                PointerMovedFrom(turnedTo);
            SetCursorPos(400, 300);
            const POINT from = PointerAtRest();
            tracker.yaw = c.yaw;
            tracker.pitch = c.pitch;
            turned = true;
            const POINT to = PointerMovedFrom(from);
            const long dx = to.x - from.x, dy = to.y - from.y;
            EXPECT_EQ((dx > 0) - (dx < 0), c.dx) << c.what << ": moved " << dx << ", " << dy;
            EXPECT_EQ((dy > 0) - (dy < 0), c.dy) << c.what << ": moved " << dx << ", " << dy;
            // 10 degrees at the default sensitivities (4.5, 3.5): 90 or 70 pixels.
            EXPECT_EQ(std::labs(dx) + std::labs(dy), c.dx ? 90 : 70) << c.what;
        }
    }
    tracker.stop = true;
    WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
    DeleteConfig();
}

namespace {

// The pose in the session's block of the port, as every Udp reads it.
bool BlockPose(unsigned short port, HMDData* h)
{
    aurx::win32::SharedMapping mapping;
    aurx::udp::SharedBlock* b = aurx::udp::OpenBlock(At(port), &mapping, false);
    return b && aurx::udp::ReadPose(*b, h) == aurx::udp::BlockRead::Fresh;
}

// True once a datagram reaches a plain socket on the port (within 10 s).
bool SomethingArrives(unsigned short port)
{
    SOCKET sock = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    DWORD timeout = 10000;
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    char buf[64];
    const bool got = bind(sock, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && recv(sock, buf, sizeof buf, 0) > 0;
    closesocket(sock);
    return got;
}

}  // namespace

// A phone IMU app (FreePIE's datagrams, from a Linux program) that is
// sending before Cursorlook starts: Cursorlook finds the HMD at once, a
// turn to the right of 10 degrees moves the pointer 90 pixels right, and
// when the app stops, Cursorlook says the HMD is lost.
TEST(UdpPointer, APhoneSendingFreePieBeforeCursorlookStartsSteersIt)
{
    if (!NativeSenderBuilt())
        GTEST_SKIP() << "build the native tree first: " << NativeSender();
    Winsock winsock;
    DeleteConfig();
    ConfigureBuiltDriver(kUdpFile);
    SetString(kLibraryValue, BinPath("Aurx.dll"));
    const unsigned short port = kPortBase + 21;
    SetDword(aurx::udp::kPortValue, port);
    // 4 s at rest, then 4 s turned 10 degrees right, 100 datagrams a second.
    // It ends by itself.
    ASSERT_TRUE(StartNativeSender(std::to_string(port) + " freepie 800 2 0 0 0 10 0.17453292519943295 0 0"));
    ASSERT_TRUE(SomethingArrives(port)) << "the sender does not send";
    {
        Child tool(L"\"" + WideFromAnsi(BinPath("Cursorlook.exe")) + L"\"");
        ASSERT_TRUE(tool.started());
        EXPECT_TRUE(tool.WaitForOutput("HMD found, mouse movement activated.\n", 20000)) << tool.Output();
        SetCursorPos(400, 300);
        HMDData h = {};
        ASSERT_TRUE(BlockPose(port, &h) && h.Pitch == 0) << "the turn came before the pointer was placed";
        const POINT from = PointerAtRest();
        ASSERT_TRUE(WaitUntil([&] { return BlockPose(port, &h) && h.Pitch < -9.99; }, 10000)) << h.Pitch;
        const POINT to = PointerMovedFrom(from);
        EXPECT_EQ(to.x - from.x, 90) << "moved " << to.x - from.x << ", " << to.y - from.y;
        EXPECT_EQ(to.y - from.y, 0);
        // The sender stops after its 8 s: Cursorlook says so (standard
        // error is merged here), and its standard output stays as it was.
        EXPECT_TRUE(tool.WaitForOutput("HMD lost: the driver reports no HMD now", 20000)) << tool.Output();
        EXPECT_EQ(tool.Output().find("HMD found, mouse movement activated.\n"), 0u) << tool.Output();
    }
    DeleteConfig();
}
