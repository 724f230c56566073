// Cursorlook as it runs. The real tool as a process, with the scripted
// driver behind Aurx: CPU time per second of wall time (GetProcessTimes)
// and passes per second flat out and at Rate 250 and 1000, and the time
// from a pose change in the driver to the pointer's move (p50, p99). The
// paced loop's two kinds of wait side by side. Then the loop in this
// process, through Aurx with Emulation behind it: passes
// per second with and without the hot-key poll, and ns per MoveMouse call
// on angles that change every pass (moves counted, not injected).
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "bench_cpu.h"
#include "cursorlook_loop.h"
#include "shared_script.h"
#include "wine_test.h"

using namespace aurx::test;
using namespace aurx::cursorlook;

namespace {

volatile int32_t g_sink;

void CountMove(int32_t dx, int32_t dy)
{
    g_sink = g_sink + dx + dy;
}

struct ProcessFigures {
    bool ok, perThread;
    double passesPerSecond, cpuShare, serverShare, p50Ms, p99Ms;
};

POINT Cursor()
{
    POINT p = {0, 0};
    GetCursorPos(&p);
    return p;
}

// One run of a copy of Cursorlook with this Config.ini beside it.
ProcessFigures MeasureTool(const std::string& name, const char* config, int latencySamples)
{
    ProcessFigures figures = {false, false, 0, 0, -1, 0, 0};
    std::string dir = BinPath(name) + "\\";
    std::string exe = dir + "Cursorlook.exe", ini = dir + "Config.ini";
    CreateDirectoryA(dir.c_str(), nullptr);
    CopyFileA(BinPath("Cursorlook.exe").c_str(), exe.c_str(), FALSE);
    HANDLE f = CreateFileA(ini.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n;
    WriteFile(f, config, static_cast<DWORD>(strlen(config)), &n, nullptr);
    CloseHandle(f);

    ScriptBlock script;
    script.SetPose(0, 0);
    SetCursorPos(400, 300);
    {
        Child tool(WideFromAnsi("\"" + exe + "\""), {script.Variable()}, ErrorStream::Separate);
        if (tool.WaitForOutput("HMD found", 20000)) {
            Sleep(500);  // past start-up
            LARGE_INTEGER frequency;
            QueryPerformanceFrequency(&frequency);
            double server0 = WineServerSeconds();
            double cpu0 = CpuSeconds(tool.process(), tool.pid(), &figures.perThread), wall0 = Now();
            LONG64 calls0 = script.Calls(), ticks0 = script.LastCallTicks();
            Sleep(5000);
            double cpu1 = CpuSeconds(tool.process(), tool.pid(), &figures.perThread), wall1 = Now();
            double server1 = WineServerSeconds();
            if (server0 >= 0 && server1 >= 0)
                figures.serverShare = (server1 - server0) / (wall1 - wall0);
            LONG64 calls1 = script.Calls(), ticks1 = script.LastCallTicks();
            figures.cpuShare = (cpu1 - cpu0) / (wall1 - wall0);
            if (ticks1 > ticks0)
                figures.passesPerSecond = static_cast<double>(calls1 - calls0) *
                                          static_cast<double>(frequency.QuadPart) /
                                          static_cast<double>(ticks1 - ticks0);

            // Pose changes at random phases of the pass grid; the pointer's
            // move is seen by polling it.
            // A sleep ends on the system's timer tick, as the tool's waits
            // do: a spin of random length after it makes the phase random.
            std::mt19937 random(1);
            std::uniform_real_distribution<double> spin(0, 0.008);
            std::vector<double> latencies;
            for (int i = 0; i < latencySamples; ++i) {
                Sleep(3);
                for (double until = Now() + spin(random); Now() < until;) {
                }
                POINT before = Cursor();
                double start = Now();
                script.SetPose(i % 2 ? 0.0 : -5.0, 0);
                for (;;) {
                    POINT now = Cursor();
                    if (now.x != before.x || now.y != before.y) {
                        latencies.push_back((Now() - start) * 1e3);
                        break;
                    }
                    if (Now() - start > 0.5)
                        break;  // lost: counted as missing
                }
            }
            if (latencies.size() == static_cast<size_t>(latencySamples)) {
                std::sort(latencies.begin(), latencies.end());
                figures.p50Ms = latencies[latencies.size() / 2];
                figures.p99Ms = latencies[latencies.size() * 99 / 100];
                figures.ok = true;
            }
        }
        tool.Kill();
    }
    DeleteFileA(exe.c_str());
    DeleteFileA(ini.c_str());
    RemoveDirectoryA(dir.c_str());
    return figures;
}

// Cursorlook reads the prefix's real HKCU in its own process.
bool MeasureTools()
{
    DeleteConfig();
    ConfigureBuiltDriver("TestScripted.dll");
#ifdef _WIN64
    SetString("Library64", BinPath("Aurx.dll"));
#else
    SetString("Library", BinPath("Aurx.dll"));
#endif
    const struct {
        const char* name;
        const char* config;
    } modes[] = {
        {"flat out", "[Main]\nSensX=4.5\nSensY=3.5\n"},
        {"Rate 250", "[Main]\nSensX=4.5\nSensY=3.5\nRate=250\n"},
        {"Rate 1000", "[Main]\nSensX=4.5\nSensY=3.5\nRate=1000\n"},
    };
    ProcessFigures figures[3];
    bool ok = true;
    for (int i = 0; i < 3; ++i) {
        figures[i] = MeasureTool("bench-cursorlook", modes[i].config, 200);
        ok = ok && figures[i].ok;
    }
    DeleteConfig();
    if (!ok) {
        std::printf("bench_mouse: Cursorlook did not start or did not move the pointer\n");
        return false;
    }
    std::printf("Cursorlook process, TestScripted behind Aurx (pose change -> pointer move over 200 changes):\n");
    for (int i = 0; i < 3; ++i)
        std::printf(
            "  %-9s %9.0f passes/s  CPU %6.2f %% of one core (%5.3f of flat out)  latency p50 %6.3f ms  "
            "p99 %6.3f ms\n",
            modes[i].name, figures[i].passesPerSecond, figures[i].cpuShare * 100,
            figures[i].cpuShare / figures[0].cpuShare, figures[i].p50Ms, figures[i].p99Ms);
    if (figures[0].serverShare >= 0) {
        std::printf("  wineserver meanwhile (serves the waits and input calls under Wine):");
        for (int i = 0; i < 3; ++i)
            std::printf("  %s %.2f %%", modes[i].name, figures[i].serverShare * 100);
        std::printf("\n");
    }
    std::printf("  (CPU times advance in steps of about 10 ms: below 0.2 %% reads as 0)\n");
    if (figures[0].perThread)
        std::printf("  (CPU summed over the process's threads: GetProcessTimes of another process is stale here)\n");
    std::printf("  latency added by the rate, p50: Rate 250 %+.3f ms, Rate 1000 %+.3f ms\n",
                figures[1].p50Ms - figures[0].p50Ms, figures[2].p50Ms - figures[0].p50Ms);
    return true;
}

// The two waits of the paced loop side by side, in this thread.
void MeasureWaits()
{
    std::printf("The paced loop's wait alone, 3 s each (this thread's CPU; wineserver's under Wine):\n");
    const aurx::win32::Pacer::Wait waits[] = {aurx::win32::Pacer::Wait::Best, aurx::win32::Pacer::Wait::Sleep};
    for (double rate : {250.0, 1000.0}) {
        for (aurx::win32::Pacer::Wait wait : waits) {
            aurx::win32::Pacer timer(rate, wait);
            FILETIME created, exited, kernel0, user0, kernel1, user1;
            GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel0, &user0);
            double server0 = WineServerSeconds(), start = Now();
            int passes = 0;
            while (Now() - start < 3.0) {
                timer.WaitForNextPass();
                ++passes;
            }
            double wall = Now() - start, server1 = WineServerSeconds();
            GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel1, &user1);
            double cpu = Seconds(kernel1) + Seconds(user1) - Seconds(kernel0) - Seconds(user0);
            std::printf("  %6.0f passes/s asked, %-26s %7.1f passes/s  CPU %5.2f %%", rate,
                        timer.UsesTimer() ? "high-resolution timer:" : "Sleep at a 1 ms period:", passes / wall,
                        cpu / wall * 100);
            if (server0 >= 0 && server1 >= 0)
                std::printf("  wineserver %5.2f %%", (server1 - server0) / wall * 100);
            std::printf("\n");
        }
    }
}

}  // namespace

int main()
{
    if (!MeasureTools())
        return 1;
    MeasureWaits();

    PrivateHKCU hkcu;
    ConfigureBuiltDriver("Emulation.dll");
    Aurx aurx;
    HMDData hmd = {};
    if (!aurx.GetHMDData || !aurx.SetCentering || aurx.GetHMDData(&hmd) != AURX_OK) {
        std::printf("bench_mouse: Aurx did not load Emulation\n");
        return 1;
    }
    const AurxEntries entries = {aurx.GetHMDData, aurx.SetCentering};
    MouseAxes axes;
    axes.sensX = 4.5;
    axes.sensY = 3.5;

    Steering steering(axes, ComfortSettings());
    HotKeys keys;
    double pass = BestNs(200000, 5, [&](int) { LoopPass(entries, hmd, steering, keys, CountMove); });
    double noKeys = BestNs(2000000, 5, [&](int) {
        entries.getHMDData(&hmd);
        MoveMouse(axes, hmd.Pitch * -1.0, hmd.Roll * -1.0, CountMove);
    });

    // Angles that move every call, sweeping through the wrap at +-180.
    static double angles[1024];
    for (int i = 0; i < 1024; ++i)
        angles[i] = std::fmod(i * 0.7, 360.0) - 180.0;
    double move =
        BestNs(5000000, 5, [&](int i) { MoveMouse(axes, angles[i & 1023], angles[(i + 512) & 1023], CountMove); });
    // The same through the filter and the dead zone.
    ComfortSettings shaped;
    shaped.minCutoff = 1;
    shaped.beta = 0.5;
    shaped.deadzone = 0.5;
    Steering shapedSteering(axes, shaped);
    double shapedMove = BestNs(5000000, 5, [&](int i) {
        shapedSteering.Pass(angles[i & 1023], angles[(i + 512) & 1023], i * 1e-3, CountMove);
    });

    std::printf("Loop pass, Aurx + Emulation, with the Ctrl poll: %10.0f passes/s (%.1f ns/pass)\n", 1e9 / pass, pass);
    std::printf("Loop pass, Aurx + Emulation, no key poll:       %10.0f passes/s (%.1f ns/pass)\n", 1e9 / noKeys,
                noKeys);
    std::printf("MoveMouse, angles changing every call:          %10.2f ns/call\n", move);
    std::printf("The same through filter and dead zone:          %10.2f ns/call (%.1f x MoveMouse alone)\n", shapedMove,
                shapedMove / move);
    return 0;
}
