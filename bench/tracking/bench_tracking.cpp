// Orbsense's read path through Aurx, with the stand-in client library,
// measured side by side with Emulation through a second copy of Aurx in
// the same process:
//  - ns per read with the polling thread asleep inside PSM_Update, flat
//    out with unchanged samples, and flat out with a new sample on every
//    cycle; against Emulation (goal: at most 2x while the samples do not
//    change);
//  - single reads that each find a new sample, against single reads that
//    find none, beside the floor: a single load of one cache line that the
//    polling thread changed, against one of the line left alone;
//  - the latency of single reads while PSM_Update takes 20 ms;
//  - polling cycles per second.
#include <windows.h>
#include <intrin.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench_clock.h"
#include "standin_module.h"

using namespace aurx::test;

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
    std::unique_ptr<Module> module;
    Reads reads{nullptr, nullptr};
    explicit SecondAurx(const std::string& driver)
    {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        path = std::string(temp) + "bench_aurx_" + std::to_string(GetCurrentProcessId()) + ".dll";
        ConfigureBuiltDriver(driver);
        if (!CopyFileA(BinPath("Aurx.dll").c_str(), path.c_str(), FALSE))
            return;
        module = std::make_unique<Module>(path);
        reads =
            Reads{module->Get<AurxGetHMDData>("GetHMDData"), module->Get<AurxGetControllersData>("GetControllersData")};
    }
    ~SecondAurx()
    {
        module.reset();
        DeleteFileA(path.c_str());
    }
    bool ok() const { return reads.hmd && reads.controllers; }
};

// Puts the polling thread to sleep inside PSM_Update (or wakes it).
void Idle(const StandInModule& standin, bool idle)
{
    standin.setUpdateDelay(idle ? 60000 : 0);
    standin.WaitCycles(1);  // the cycle that has begun finishes; the next one sleeps
    Sleep(20);
}

double CyclesPerSecond(const StandInModule& standin, DWORD ms)
{
    const int64_t before = standin.count(StandIn_Update, -1);
    const double start = Now();
    Sleep(ms);
    return static_cast<double>(standin.count(StandIn_Update, -1) - before) / (Now() - start);
}

// The time-stamp counter, for timing single reads (the performance
// counter's step is far too coarse); its rate from the performance counter.
double TicksPerNs()
{
    static const double rate = [] {
        const double start = Now();
        const uint64_t ticks = __rdtsc();
        Sleep(50);
        return static_cast<double>(__rdtsc() - ticks) / ((Now() - start) * 1e9);
    }();
    return rate;
}

// Mean ns of `count` single calls of read, each after a pause of pauseNs
// that touches no memory; the slowest tenth (interrupted) left out. The
// counter's own cost is in every figure and cancels in a difference.
template <class Read>
double MeanSingleNs(double pauseNs, int count, Read read)
{
    const uint64_t pause = static_cast<uint64_t>(pauseNs * TicksPerNs());
    std::vector<uint64_t> ticks(count);
    for (int i = 0; i < count; ++i) {
        const uint64_t until = __rdtsc() + pause;
        while (__rdtsc() < until) {
        }
        _mm_lfence();
        const uint64_t start = __rdtsc();
        _mm_lfence();
        read();
        _mm_lfence();
        ticks[i] = __rdtsc() - start;
    }
    std::sort(ticks.begin(), ticks.end());
    double sum = 0;
    const int kept = count - count / 10;
    for (int i = 0; i < kept; ++i)
        sum += static_cast<double>(ticks[i]);
    return sum / kept / TicksPerNs();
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
    standin.reset();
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
    for (const auto& m : modes) {
        standin.setAnimate(m.animate ? 1 : 0);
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
    }
    std::printf("polling cycles per second, flat out, a new sample every cycle: %.0f\n",
                CyclesPerSecond(standin, 1000));
    standin.setAnimate(0);
    std::printf("polling cycles per second, flat out, samples unchanged: %.0f\n", CyclesPerSecond(standin, 1000));

    // A read that finds a new sample brings the lines the polling thread
    // changed over from its core. Back to back, most reads above find the
    // sample the previous read found; here every read comes after a pause
    // longer than a polling cycle, so each one finds a new sample (or,
    // with the samples unchanged, none), and each is timed on its own.
    const double pauseNs = 4e9 / CyclesPerSecond(standin, 200);  // four cycles, samples unchanged
    // The floor, timed the same way: one load of a cache line that the
    // polling thread itself writes on every animated cycle.
    const auto* cycleLine = static_cast<const std::atomic<uint32_t>*>(standin.cycleLine());
    double fresh[3] = {1e30, 1e30, 1e30}, stale[3] = {1e30, 1e30, 1e30};
    for (int round = 0; round < 6; ++round) {
        const int animate = round % 2;
        standin.setAnimate(animate);
        standin.WaitCycles(2);
        double* out = animate ? fresh : stale;
        out[0] = std::min(out[0], MeanSingleNs(pauseNs, 20000, [&] { orbsense.hmd(&probe); }));
        out[1] = std::min(out[1], MeanSingleNs(pauseNs, 20000, [&] { orbsense.controllers(&probes[0], &probes[1]); }));
        // An atomic load is never left out, though its value is not used.
        out[2] =
            std::min(out[2], MeanSingleNs(pauseNs, 20000, [&] { (void)cycleLine->load(std::memory_order_acquire); }));
    }
    const double floor = fresh[2] - stale[2];
    std::printf(
        "single reads after a pause of %.0f ns, mean ns (timer included): GetHMDData %.1f with a new "
        "sample, %.1f without; GetControllersData %.1f with, %.1f without\n",
        pauseNs, fresh[0], stale[0], fresh[1], stale[1]);
    std::printf(
        "a new sample costs a read %.1f ns (HMD) / %.1f ns (controllers) more; the floor, one cache line "
        "changed on the polling thread's core: %.1f ns more (%.1f against %.1f), so %.1f / %.1f lines\n",
        fresh[0] - stale[0], fresh[1] - stale[1], floor, fresh[2], stale[2], (fresh[0] - stale[0]) / floor,
        (fresh[1] - stale[1]) / floor);

    // Single reads, each timed, while the service takes 20 ms per update.
    standin.setAnimate(1);
    standin.setUpdateDelay(20);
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
    std::printf(
        "GetControllersData latency with PSM_Update at 20 ms, %zu reads: p50 %.2f us, p99 %.2f us, "
        "max %.2f us (clock step %.2f us; target p99 far below 1000 us)\n",
        us.size(), us[us.size() / 2], us[us.size() * 99 / 100], us.back(), 1e6 / freq.QuadPart);
    std::printf("polling cycles per second, PSM_Update at 20 ms: %.1f\n", CyclesPerSecond(standin, 1000));
    standin.setUpdateDelay(0);  // unload without waiting out a long update
    return 0;
}
