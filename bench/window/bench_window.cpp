// The window program as a player leaves it open: Aurivex.exe with its live
// view shown, TestScripted behind Aurx. Its CPU per second of wall time
// with the head at rest (after the plot has filled) and with the pose
// moving 250 times a second, side by side; wineserver's beside it.
#include <windows.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>

#include "bench_clock.h"
#include "bench_cpu.h"
#include "shared_script.h"
#include "wine_test.h"
#include "window_ids.h"

using namespace aurx::test;

namespace {

struct Figures {
    double cpuShare = -1, serverShare = -1;
};

// The window's own CPU: Linux's figure under Wine, where another process's
// Windows figures are stale; the Windows one elsewhere.
double WindowSeconds(const Child& window, bool* perThread)
{
    const double linux = LinuxProcessSeconds("cmdline", "bench-window\\Aurivex.exe");
    if (linux >= 0)
        return linux;
    return CpuSeconds(window.process(), window.pid(), perThread);
}

Figures Measure(const Child& window, double seconds)
{
    Figures f;
    bool perThread = false;
    const double server0 = WineServerSeconds(), cpu0 = WindowSeconds(window, &perThread), wall0 = Now();
    Sleep(static_cast<DWORD>(seconds * 1000));
    const double cpu1 = WindowSeconds(window, &perThread), wall1 = Now(), server1 = WineServerSeconds();
    f.cpuShare = (cpu1 - cpu0) / (wall1 - wall0);
    if (server0 >= 0 && server1 >= 0)
        f.serverShare = (server1 - server0) / (wall1 - wall0);
    return f;
}

HWND MainWindowOf(DWORD pid)
{
    HWND h = nullptr;
    while ((h = FindWindowExW(nullptr, h, aurx::window::kMainClass, nullptr)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(h, &owner);
        if (owner == pid && IsWindowVisible(h))
            return h;
    }
    return nullptr;
}

}  // namespace

int main()
{
    const std::string dir = BinPath("bench-window") + "\\";
    CreateDirectoryA(dir.c_str(), nullptr);
    for (const char* file : {"Aurivex.exe", "Aurxconf.exe", "Aurx.dll", "TestScripted.dll"})
        if (!CopyFileA(BinPath(file).c_str(), (dir + file).c_str(), FALSE)) {
            std::printf("bench_window: %s is not built\n", file);
            return 1;
        }
    DeleteConfig();
    ConfigureDriver(dir, "TestScripted.dll");
    SetString("Library64", dir + "Aurx.dll");

    ScriptBlock script;
    script.SetPose(12.5, -4);
    Figures rest, moving;
    {
        Child window(WideFromAnsi("\"" + dir + "Aurivex.exe\""), {script.Variable()});
        HWND main = nullptr;
        for (int i = 0; i < 400 && !(main = MainWindowOf(window.pid())); ++i)
            Sleep(50);
        if (!main) {
            std::printf("bench_window: the window did not show (is there a display?)\n");
            return 1;
        }
        // Past the start-up checks, and the plot's ten seconds filled.
        Sleep(12000);
        rest = Measure(window, 6);

        std::atomic<bool> stop{false};
        std::thread mover([&] {
            const double start = Now();
            while (!stop.load()) {
                const double t = Now() - start;
                script.SetPose(30 * std::sin(t * 1.7), 10 * std::sin(t * 1.1));
                Sleep(4);
            }
        });
        Sleep(1000);
        moving = Measure(window, 6);
        stop = true;
        mover.join();
        PostMessageW(main, WM_CLOSE, 0, 0);
        if (!window.Wait(10000))
            window.Kill();
    }
    DeleteConfig();
    for (const char* file : {"Aurivex.exe", "Aurxconf.exe", "Aurx.dll", "TestScripted.dll", "Config.ini"})
        DeleteFileA((dir + file).c_str());
    RemoveDirectoryA(dir.c_str());

    std::printf("Aurivex window, live view shown, TestScripted behind Aurx (6 s each):\n");
    std::printf("  head at rest       CPU %6.2f %% of one core (goal 2 %%)\n", rest.cpuShare * 100);
    std::printf("  pose moving        CPU %6.2f %% of one core (goal 5 %%), %.1f times at rest\n",
                moving.cpuShare * 100, rest.cpuShare > 0 ? moving.cpuShare / rest.cpuShare : 0.0);
    if (rest.serverShare >= 0)
        std::printf("  wineserver meanwhile: at rest %.2f %%, moving %.2f %%\n", rest.serverShare * 100,
                    moving.serverShare * 100);
    std::printf("  (CPU times advance in steps of about 10 ms: below 0.2 %% reads as 0)\n");
    return 0;
}
