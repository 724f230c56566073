// The head turned in opentrack moves the real Cursorlook's pointer the same
// way: through the prefix's real HKCU (Aurx, Udp) and the real pointer.
#include "udp_test_support.h"  // winsock2.h before windows.h

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

using namespace winetest;
using namespace udptest;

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
        for (const auto& c : cases) {
            tracker.yaw = 0;
            tracker.pitch = 0;
            PointerAtRest();
            SetCursorPos(400, 300);
            const POINT from = PointerAtRest();
            tracker.yaw = c.yaw;
            tracker.pitch = c.pitch;
            const POINT to = PointerAtRest();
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
