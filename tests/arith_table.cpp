// Prints, as hex bit patterns, what Aurx's re-centring and Cursorlook's
// pointer steps give for one fixed table of inputs. Built in both Windows
// trees; arith_parity.sh runs the x64 and the x86 program and compares
// their output line by line, so any difference in how the two builds round
// a double shows as a differing line.
//
// The inputs sit where 80-bit intermediates would decide differently from
// doubles: differences a hair beyond +-180 that round back onto it, and
// products that round onto a halfway case of the pointer scaling. The
// comfort shaping (jitter filter, dead zone) runs on fixed times.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "cursorlook_loop.h"
#include "wine_test.h"

using namespace winetest;

namespace {

using TestScriptFn = void(AURX_CALL*)(const HMDData*, const ControllerData*, const ControllerData*, int32_t, int32_t);

uint64_t Bits(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

struct Scripted {
    TestScriptFn script;
    const Aurx& aurx;

    // Every angle of the HMD and both controllers set to angle.
    void Pose(double angle) const
    {
        HMDData hmd = {0, 0, 0, angle, angle, angle};
        ControllerData c = {};
        c.Yaw = c.Pitch = c.Roll = angle;
        script(&hmd, &c, &c, AURX_OK, AURX_OK);
    }
    // The driver reports offset on every angle, and every device is centred.
    void CenterAt(double offset) const
    {
        Pose(offset);
        HMDData hmd;
        ControllerData first, second;
        aurx.GetHMDData(&hmd);
        aurx.GetControllersData(&first, &second);
        for (int32_t device : {AURX_HMD, AURX_CONTROLLER1, AURX_CONTROLLER2})
            aurx.SetCentering(device);
    }
};

struct RecenterRow {
    double angle, offset;
};

void PrintRecentering(const Scripted& s)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const RecenterRow rows[] = {
        {170, -20},
        {-170, 20},
        {180, 0},
        {-180, 0},
        {600, 0},
        {nan, 10},
        {10, nan},
        // a - o lies just beyond +-180 and rounds onto it as a double.
        {179.9, -0.1},
        {-179.9, 0.1},
        {90, -90.00000000000001},
        {-90, 90.00000000000001},
        {-180, 1e-16},
        {180, -1e-16},
        {-180, 5e-15},
        // Just inside, and exactly on, as doubles.
        {180, -2e-14},
        {0.1, 180.1},
        {-0.1, -180.1},
        {359.99999999999994, 180},
    };
    int i = 0;
    for (const RecenterRow& row : rows) {
        s.CenterAt(row.offset);
        s.Pose(row.angle);
        HMDData hmd;
        ControllerData first, second;
        int32_t r1 = s.aurx.GetHMDData(&hmd);
        int32_t r2 = s.aurx.GetControllersData(&first, &second);
        std::printf("recenter %2d result %d %d hmd %016" PRIx64 " %016" PRIx64 " %016" PRIx64, i, r1, r2, Bits(hmd.Yaw),
                    Bits(hmd.Pitch), Bits(hmd.Roll));
        for (const ControllerData* c : {&first, &second})
            std::printf(" controller %016" PRIx64 " %016" PRIx64 " %016" PRIx64, Bits(c->Yaw), Bits(c->Pitch),
                        Bits(c->Roll));
        std::printf("\n");
        ++i;
    }
    s.CenterAt(0);
}

// One run of Cursorlook's loop: the sensitivities as Config.ini gives them
// (floats widened), then the Pitch and Roll the driver reports on each pass.
struct MouseRun {
    float sensX, sensY;
    struct Pass {
        double pitch, roll;
    } passes[4];
};

void PrintPointerSteps(const Scripted& s)
{
    const MouseRun runs[] = {
        // The halfway cases of 2 x 4.5 and 2 x 3.5: 0.5 -> -4.5 -> -5.
        {4.5f, 3.5f, {{0, 0}, {0.5, -0.5}, {179, 179}, {-179, -179}}},
        {4.5f, 3.5f, {{-0.5, 0.5}, {0.4, -0.4}, {0, 0}, {0, 0}}},
        // x * sens rounds up onto a halfway value in double; the exact
        // product lies just below it.
        {4.5f,
         3.5f,
         {{33.166666666666664, 42.785714285714285},
          {-33.166666666666664, -42.785714285714285},
          {32.944444444444443, 42.642857142857139},
          {32.722222222222221, 42.357142857142854}}},
        {1.7f,
         2.2f,
         {{88.088232823309255, 67.386362175803569},
          {87.499997545691159, 67.159089453456843},
          {-87.205879906882117, -66.931816731110118},
          {0, 0}}},
        {0.3f, 0.0f, {{179.9, 179.9}, {-179.9, -179.9}, {90.00000000000001, 1}, {0, 0}}},
    };
    int i = 0;
    for (const MouseRun& run : runs) {
        cursorlook::MouseAxes axes;
        axes.sensX = run.sensX;
        axes.sensY = run.sensY;
        cursorlook::Steering steering(axes, cursorlook::ComfortSettings());
        cursorlook::HotKeys keys;
        cursorlook::AurxEntries entries = {s.aurx.GetHMDData, s.aurx.SetCentering};
        HMDData hmd = {};
        for (const MouseRun::Pass& pass : run.passes) {
            HMDData pose = {0, 0, 0, 0, pass.pitch, pass.roll};
            ControllerData c = {};
            s.script(&pose, &c, &c, AURX_OK, AURX_OK);
            int32_t dx = 0, dy = 0, sends = 0;
            cursorlook::LoopPass(entries, hmd, steering, keys, [&](int32_t x, int32_t y) {
                dx = x;
                dy = y;
                ++sends;
            });
            std::printf("pointer %d sends %d step %d %d last %d %d\n", i, sends, dx, dy, steering.Axes().lastX,
                        steering.Axes().lastY);
        }
        ++i;
    }
}

// The jitter filter and the dead zone on a turn through the wrap, 10 ms a
// pass, from the angles Aurx returns.
void PrintShapedSteps(const Scripted& s)
{
    cursorlook::MouseAxes axes;
    axes.sensX = 4.5f;
    axes.sensY = 3.5f;
    cursorlook::ComfortSettings settings;
    settings.minCutoff = 1.0;
    settings.beta = 0.007;
    settings.deadzone = 0.5;
    cursorlook::Steering steering(axes, settings);
    const double pitches[] = {170, 172.5, 175.1, 177.9, 179.9, -179.7, -177.3, -174.9, -174.8, -174.9};
    for (int i = 0; i < 10; ++i) {
        HMDData pose = {0, 0, 0, 0, pitches[i], pitches[i] / 3};
        ControllerData c = {};
        s.script(&pose, &c, &c, AURX_OK, AURX_OK);
        HMDData hmd;
        s.aurx.GetHMDData(&hmd);
        int32_t dx = 0, dy = 0;
        steering.Pass(hmd.Pitch * -1.0, hmd.Roll * -1.0, 0.01 * i, [&](int32_t x, int32_t y) {
            dx = x;
            dy = y;
        });
        std::printf("shaped %d step %d %d last %d %d\n", i, dx, dy, steering.Axes().lastX, steering.Axes().lastY);
    }
}

}  // namespace

int main()
{
    PrivateHKCU hkcu;
    ConfigureBuiltDriver("TestScripted.dll");
    Aurx aurx;
    Module driver(BinPath("TestScripted.dll"));  // the very module Aurx loaded
    auto script = driver.Get<TestScriptFn>("TestScript");
    if (!aurx.GetHMDData || !script) {
        std::printf("setup failed: Aurx.dll or TestScripted.dll is missing or incomplete\n");
        return 1;
    }
    Scripted s = {script, aurx};
    s.Pose(0);
    HMDData hmd;
    if (aurx.GetHMDData(&hmd) != AURX_OK) {
        std::printf("setup failed: Aurx did not load TestScripted.dll\n");
        return 1;
    }
    PrintRecentering(s);
    PrintPointerSteps(s);
    PrintShapedSteps(s);
    std::printf("end\n");
    return 0;
}
