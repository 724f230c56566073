// Orbsense's read path through Aurx, with the stand-in client library:
//  - ns per read while the polling thread spins flat out, against the same
//    with the polling thread asleep inside PSM_Update (side by side);
//  - the latency of single reads while PSM_Update takes 20 ms;
//  - polling cycles per second.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_clock.h"
#include "standin_module.h"

using namespace winetest;

namespace {

struct Reads {
    const Aurx& aurx;
    double Hmd(int calls) const
    {
        HMDData hmd;
        double start = Now();
        for (int i = 0; i < calls; ++i)
            aurx.GetHMDData(&hmd);
        return (Now() - start) * 1e9 / calls;
    }
    double Controllers(int calls) const
    {
        ControllerData c[2];
        double start = Now();
        for (int i = 0; i < calls; ++i)
            aurx.GetControllersData(&c[0], &c[1]);
        return (Now() - start) * 1e9 / calls;
    }
};

// Best of several rounds, so a descheduled round does not count.
template <class F>
double Best(F f)
{
    double best = 1e30;
    for (int round = 0; round < 5; ++round)
        best = std::min(best, f());
    return best;
}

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
    ConfigureBuiltDriver("Orbsense.dll");
    Aurx aurx;
    HMDData probe;
    if (!aurx.GetHMDData || aurx.GetHMDData(&probe) != AURX_OK || !standin.WaitCycles(10)) {
        std::printf("bench_tracking: Aurx did not load Orbsense, or it does not poll\n");
        return 1;
    }
    Reads reads{aurx};
    const int calls = 200000;
    std::printf("Orbsense read cost through Aurx, ns/call (best of 5 x %d)\n", calls);
    std::printf("%-44s %12s %20s\n", "", "GetHMDData", "GetControllersData");
    struct Mode {
        const char* name;
        bool idle, animate;
    } modes[] = {
        {"polling thread asleep in PSM_Update", true, false},
        {"flat out, samples unchanged", false, false},
        {"flat out, every cycle a new sample", false, true},
    };
    double idleHmd = 0, idleControllers = 0;
    for (const auto& m : modes) {
        standin.SetAnimate(m.animate ? 1 : 0);
        Idle(standin, m.idle);
        const double hmd = Best([&] { return reads.Hmd(calls); });
        const double controllers = Best([&] { return reads.Controllers(calls); });
        if (m.idle) {
            idleHmd = hmd;
            idleControllers = controllers;
            std::printf("%-44s %12.1f %20.1f\n", m.name, hmd, controllers);
        } else {
            std::printf("%-44s %12.1f %20.1f   ratio to asleep %.2f / %.2f (target <= 2)\n", m.name, hmd,
                        controllers, hmd / idleHmd, controllers / idleControllers);
        }
    }

    std::printf("polling cycles per second, flat out: %.0f\n", CyclesPerSecond(standin, 1000));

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
