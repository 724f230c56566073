// Cursorlook's loop as it runs: passes per second through Aurx with
// Emulation behind it (with and without the hot-key poll), and ns per
// MoveMouse call on angles that change every pass. Moves are counted, not
// injected, so the pointer stays where it is.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cursorlook_loop.h"
#include "bench_clock.h"
#include "wine_test.h"

using namespace winetest;
using namespace cursorlook;

namespace {

volatile int32_t g_sink;

void CountMove(int32_t dx, int32_t dy)
{
    g_sink = g_sink + dx + dy;
}

}  // namespace

int main()
{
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
    double move = BestNs(5000000, 5, [&](int i) { MoveMouse(axes, angles[i & 1023], angles[(i + 512) & 1023], CountMove); });

    std::printf("Loop pass, Aurx + Emulation, with the Ctrl poll: %10.0f passes/s (%.1f ns/pass)\n", 1e9 / pass, pass);
    std::printf("Loop pass, Aurx + Emulation, no key poll:       %10.0f passes/s (%.1f ns/pass)\n", 1e9 / noKeys,
                noKeys);
    std::printf("MoveMouse, angles changing every call:          %10.2f ns/call\n", move);
    return 0;
}
