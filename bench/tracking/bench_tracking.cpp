// Orbsense's read path through Aurx, with the stand-in client library,
// measured side by side with Emulation through a second copy of Aurx in
// the same process:
//  - ns per read with the polling thread asleep inside PSM_Update, flat
//    out with unchanged samples, and flat out with a new sample on every
//    cycle; against Emulation (goal: at most 2x while the samples do not
//    change);
//  - the floor of a read whose sample changed on another core: one cache
//    line handed between two threads and back, per hand-over;
//  - the latency of single reads while PSM_Update takes 20 ms;
//  - polling cycles per second.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench_clock.h"
#include "standin_module.h"

using namespace winetest;

namespace {

struct Reads {
    AurxGetHMDData hmd;
    AurxGetControllersData controllers;
    double Hmd(int calls) const
    {
        HMDData r;
        return BestNs(calls, 1, [&](int) { hmd(&r); });
    }
    double Controllers(int calls) const
    {
        ControllerData c[2];
        return BestNs(calls, 1, [&](int) { controllers(&c[0], &c[1]); });
    }
};

// Aurx.dll copied under another name, so that it loads as a second module
// with its own driver: Emulation beside Orbsense.
struct SecondAurx {
    std::string path;
    HMODULE module = nullptr;
    Reads reads{nullptr, nullptr};
    explicit SecondAurx(const std::string& driver)
    {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        path = std::string(temp) + "bench_aurx_" + std::to_string(GetCurrentProcessId()) + ".dll";
        ConfigureBuiltDriver(driver);
        if (CopyFileA(BinPath("Aurx.dll").c_str(), path.c_str(), FALSE))
            module = LoadLibraryA(path.c_str());
        if (module)
            reads = Reads{reinterpret_cast<AurxGetHMDData>(GetProcAddress(module, "GetHMDData")),
                          reinterpret_cast<AurxGetControllersData>(GetProcAddress(module, "GetControllersData"))};
    }
    ~SecondAurx()
    {
        if (module)
            FreeLibrary(module);
        DeleteFileA(path.c_str());
    }
    bool ok() const { return reads.hmd && reads.controllers; }
};

// Puts the polling thread to sleep inside PSM_Update (or wakes it).
void Idle(const StandInModule& standin, bool idle)
{
    standin.SetUpdateDelay(idle ? 60000 : 0);
    standin.WaitCycles(1);  // the cycle that has begun finishes; the next one sleeps
    Sleep(20);
}

double CyclesPerSecond(const StandInModule& standin, DWORD ms)
{
    const int64_t before = standin.Count(StandIn_Update, -1);
    const double start = Now();
    Sleep(ms);
    return static_cast<double>(standin.Count(StandIn_Update, -1) - before) / (Now() - start);
}

// ns per hand-over of one cache line between two threads: each waits for
// the other's last write and answers with its own, so every hand-over
// brings the line, changed, from the other core. Bounded in count and time.
double LineHandOverNs(int handOvers)
{
    struct alignas(64) Line {
        std::atomic<int> value{0};
    };
    static Line line;
    line.value.store(0);
    const double deadline = Now() + 5.0;
    std::atomic<bool> late{false};
    auto play = [&](int parity) {
        for (int i = parity; i < handOvers; i += 2) {
            int spins = 0;
            while (line.value.load(std::memory_order_acquire) != i) {
                if (++spins == 1 << 16) {
                    spins = 0;
                    if (late || Now() > deadline) {
                        late = true;
                        return;
                    }
                }
            }
            line.value.store(i + 1, std::memory_order_release);
        }
    };
    const double start = Now();
    std::thread other(play, 1);
    play(0);
    other.join();
    return late ? -1.0 : (Now() - start) * 1e9 / handOvers;
}

}  // namespace

int main()
{
    PrivateHKCU hkcu;
    StandInModule standin;
    if (!standin.ok()) {
        std::printf("bench_tracking: the stand-in PSMoveClient_CAPI.dll is not in %s\n", BinDir().c_str());
        return 1;
    }
    standin.Reset();
    standin.Devices({7}, {1, 2});
    SecondAurx emulation("Emulation.dll");
    ConfigureBuiltDriver("Orbsense.dll");
    Aurx aurx;
    HMDData probe;
    if (!emulation.ok() || emulation.reads.hmd(&probe) != AURX_OK) {
        std::printf("bench_tracking: a copy of Aurx did not load Emulation\n");
        return 1;
    }
    // The first reads take the bases; the polling thread then publishes
    // re-based samples, which is what every later read finds.
    ControllerData probes[2];
    if (!aurx.GetHMDData || aurx.GetHMDData(&probe) != AURX_OK ||
        aurx.GetControllersData(&probes[0], &probes[1]) != AURX_OK || !standin.WaitCycles(10)) {
        std::printf("bench_tracking: Aurx did not load Orbsense, or it does not poll\n");
        return 1;
    }
    const Reads orbsense{aurx.GetHMDData, aurx.GetControllersData};
    const int calls = 100000, rounds = 15;
    std::printf("Reads through Aurx, ns/call, Orbsense against Emulation (best of %d x %d, interleaved)\n", rounds,
                calls);
    std::printf("%-38s %22s %22s\n", "", "GetHMDData", "GetControllersData");
    std::printf("%-38s %22s %22s\n", "", "Orbsense Emul. ratio", "Orbsense Emul. ratio");
    struct Mode {
        const char* name;
        bool idle, animate;
    } modes[] = {
        {"polling thread asleep in PSM_Update", true, false},
        {"flat out, samples unchanged", false, false},
        {"flat out, a new sample every cycle", false, true},
    };
    double changedHmd = 0, changedControllers = 0, emulationHmd = 0, emulationControllers = 0;
    for (const auto& m : modes) {
        standin.SetAnimate(m.animate ? 1 : 0);
        Idle(standin, m.idle);
        double best[4] = {1e30, 1e30, 1e30, 1e30};
        for (int round = 0; round < rounds; ++round) {
            best[0] = std::min(best[0], orbsense.Hmd(calls));
            best[1] = std::min(best[1], emulation.reads.Hmd(calls));
            best[2] = std::min(best[2], orbsense.Controllers(calls));
            best[3] = std::min(best[3], emulation.reads.Controllers(calls));
        }
        std::printf("%-38s %8.1f %6.1f %6.2f %8.1f %6.1f %6.2f%s\n", m.name, best[0], best[1], best[0] / best[1],
                    best[2], best[3], best[2] / best[3], m.animate ? "" : "   (goal <= 2)");
        if (m.animate) {
            changedHmd = best[0];
            changedControllers = best[2];
            emulationHmd = best[1];
            emulationControllers = best[3];
        }
    }
    std::printf("polling cycles per second, flat out, a new sample every cycle: %.0f\n",
                CyclesPerSecond(standin, 1000));
    standin.SetAnimate(0);
    std::printf("polling cycles per second, flat out, samples unchanged: %.0f\n", CyclesPerSecond(standin, 1000));

    // The floor of a read that finds a changed sample: the lines the
    // polling thread wrote come over from its core.
    double line = 1e30;
    for (int round = 0; round < 5; ++round) {
        const double ns = LineHandOverNs(200000);
        if (ns > 0)
            line = std::min(line, ns);
    }
    if (line < 1e30)
        std::printf("one changed cache line from another core: %.1f ns (hand-over between two threads); a new "
                    "sample every cycle costs Orbsense %.1f / %.1f ns above Emulation, %.1f / %.1f lines\n",
                    line, changedHmd - emulationHmd, changedControllers - emulationControllers,
                    (changedHmd - emulationHmd) / line, (changedControllers - emulationControllers) / line);
    else
        std::printf("one changed cache line from another core: not measured (a thread was held up)\n");

    // Single reads, each timed, while the service takes 20 ms per update.
    standin.SetAnimate(1);
    standin.SetUpdateDelay(20);
    standin.WaitCycles(2);
    std::vector<double> us;
    const double end = Now() + 1.0;
    ControllerData c[2];
    while (Now() < end) {
        const double start = Now();
        aurx.GetControllersData(&c[0], &c[1]);
        us.push_back((Now() - start) * 1e6);
    }
    std::sort(us.begin(), us.end());
    LARGE_INTEGER freq;
    QueryPerformanceFrequency(&freq);
    std::printf("GetControllersData latency with PSM_Update at 20 ms, %zu reads: p50 %.2f us, p99 %.2f us, "
                "max %.2f us (clock step %.2f us; target p99 far below 1000 us)\n",
                us.size(), us[us.size() / 2], us[us.size() * 99 / 100], us.back(), 1e6 / freq.QuadPart);
    std::printf("polling cycles per second, PSM_Update at 20 ms: %.1f\n", CyclesPerSecond(standin, 1000));
    standin.SetUpdateDelay(0);  // unload without waiting out a long update
    return 0;
}
