// Udp's figures: datagram-to-read latency on 127.0.0.1, in the receiving
// process and in a process that reads the shared block; the cost of a read
// through Aurx against Emulation through Aurx, side by side; and the CPU an
// idle receiver uses.
#include "udp_test_support.h"  // winsock2.h before windows.h

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "bench_clock.h"

using namespace aurx::test;
using namespace aurx::udp::test;

namespace {

constexpr unsigned short kPort = kPortBase + 90;
constexpr int kSamples = 2000;

// The floor: a thread blocked in recv on a plain socket, publishing what it
// got; Wine's own loopback wake-up, to compare Udp's figures with.
struct PlainReceiver {
    SOCKET sock;
    std::atomic<double> last{0};
    static DWORD WINAPI Run(LPVOID p)
    {
        auto& r = *static_cast<PlainReceiver*>(p);
        double pose[6];
        while (recv(r.sock, reinterpret_cast<char*>(pose), sizeof pose, 0) == sizeof pose)
            r.last.store(-0.01 * pose[0]);
        return 0;
    }
};
PlainReceiver* g_plain = nullptr;

int32_t AURX_CALL ReadPlain(HMDData* h)
{
    h->X = g_plain->last.load();
    return AURX_OK;
}

// Microseconds from sendto to the first read that shows the new pose.
void Latency(const char* what, AurxGetHMDData get, unsigned short port)
{
    Sender send(port);
    std::vector<double> us;
    HMDData h;
    for (int i = 1; i <= kSamples; ++i) {
        const double expected = -0.01 * i;
        const double start = Now();
        send.Pose(i, 0, 0, 0, 0, 0);
        bool seen = false;
        for (long spin = 0; spin < 100000000 && Now() - start < 1.0; ++spin)
            if (get(&h) == AURX_OK && h.X == expected) {
                seen = true;
                break;
            }
        if (seen)
            us.push_back((Now() - start) * 1e6);
        Sleep(1);
    }
    if (us.empty()) {
        std::printf("%s: no pose arrived\n", what);
        return;
    }
    std::sort(us.begin(), us.end());
    std::printf("%-34s p50 %6.1f us  p99 %6.1f us  (%zu of %d; goal p99 <= 100 us)\n", what, us[us.size() / 2],
                us[us.size() * 99 / 100], us.size(), kSamples);
}

double CpuSeconds()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto s = [](FILETIME f) { return (static_cast<double>(f.dwHighDateTime) * 4294967296.0 + f.dwLowDateTime) * 1e-7; };
    return s(kernel) + s(user);
}

// Keeps the pose fresh while reads are timed.
struct Refresher {
    unsigned short port;
    volatile LONG stop = 0;
    static DWORD WINAPI Run(LPVOID p)
    {
        auto& r = *static_cast<Refresher*>(p);
        Sender s(r.port);
        for (int i = 0; !r.stop && i < 100000; ++i) {
            s.Pose(1, 2, 3, 4, 5, 6);
            Sleep(50);
        }
        return 0;
    }
};

double NsPerRead(AurxGetHMDData get)
{
    HMDData h;
    return BestNs(1000000, 7, [&](int) { get(&h); });
}

}  // namespace

int main()
{
    Winsock winsock;
    PrivateHKCU hkcu;
    SetDword(aurx::udp::kPortValue, kPort);

    {
        PlainReceiver plain;
        plain.sock = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons(kPort + 2);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(plain.sock, reinterpret_cast<sockaddr*>(&a), sizeof a);
        g_plain = &plain;
        HANDLE thread = CreateThread(nullptr, 0, PlainReceiver::Run, &plain, 0, nullptr);
        Latency("latency, plain blocking recv:", ReadPlain, kPort + 2);
        closesocket(plain.sock);
        WaitForSingleObject(thread, 5000);
        CloseHandle(thread);
    }
    {
        Module udp(BinPath(kUdpFile));
        auto get = udp.Get<AurxGetHMDData>("GetHMDData");
        HMDData h;
        if (!get || (get(&h), !WaitUntil([] { return Receiving(kPort, GetCurrentProcessId()); }, 5000))) {
            std::printf("bench_udp: Udp did not start receiving on %u\n", kPort);
            return 1;
        }
        Latency("latency, receiving process:", get, kPort);

        // Idle: bound and waiting, no datagrams.
        Sleep(600);  // past the freshness of the last pose
        const double cpu0 = CpuSeconds(), wall0 = Now();
        Sleep(2000);
        std::printf("idle receiver: %.2f ms CPU per second (goal 0: blocked, not polling)\n",
                    (CpuSeconds() - cpu0) * 1e3 / (Now() - wall0));
    }

    {
        // Another process receives; this one reads the block.
        Child receiver(L"\"" + WideFromAnsi(BinPath("udp_child.exe")) + L"\" read " + std::to_wstring(kPort) + L" 120");
        if (!receiver.WaitForOutput("ready", 20000) ||
            !WaitUntil([&] { return Receiving(kPort, receiver.pid()); }, 5000)) {
            std::printf("bench_udp: udp_child did not become the receiver\n");
            return 1;
        }
        Module udp(BinPath(kUdpFile));
        auto get = udp.Get<AurxGetHMDData>("GetHMDData");
        Latency("latency, reader of the shared block:", get, kPort);
        receiver.Kill();
    }

    // Read cost through Aurx: Udp (fresh pose) and Emulation, alternately.
    Refresher refresher{kPort + 1};
    SetDword(aurx::udp::kPortValue, kPort + 1);
    HANDLE thread = CreateThread(nullptr, 0, Refresher::Run, &refresher, 0, nullptr);
    double viaUdp = 1e30, viaEmulation = 1e30;
    for (int round = 0; round < 2; ++round) {
        ConfigureBuiltDriver(kUdpFile);
        {
            aurx::test::Aurx aurx;
            HMDData h;
            if (!aurx.GetHMDData || !WaitUntil([&] { return aurx.GetHMDData(&h) == AURX_OK; }, 5000)) {
                std::printf("bench_udp: no fresh pose through Aurx\n");
                break;
            }
            viaUdp = std::min(viaUdp, NsPerRead(aurx.GetHMDData));
        }
        ConfigureBuiltDriver(DriverFile("Emulation"));
        {
            aurx::test::Aurx aurx;
            viaEmulation = std::min(viaEmulation, NsPerRead(aurx.GetHMDData));
        }
    }
    refresher.stop = 1;
    WaitForSingleObject(thread, 5000);
    CloseHandle(thread);
    std::printf("GetHMDData through Aurx, Udp:       %.2f ns/call\n", viaUdp);
    std::printf("GetHMDData through Aurx, Emulation: %.2f ns/call\n", viaEmulation);
    std::printf("ratio Udp / Emulation:              %.2f (goal <= 2)\n", viaUdp / viaEmulation);
    return 0;
}
