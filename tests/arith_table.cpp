// Prints, as hex bit patterns, what Aurx's re-centring and Cursorlook's
// pointer steps give for one fixed table of inputs. Built in both Windows
// trees; arith_parity.sh runs the x64 and the x86 program and compares
// their output line by line, so any difference in how the two builds round
// a double shows as a differing line.
//
// The inputs sit where 80-bit intermediates would decide differently from
// doubles: differences a hair beyond +-180 that round back onto it, and
// products that round onto a halfway case of the pointer scaling. The
// comfort shaping (jitter filter, dead zone) runs on fixed times, and a
// profile's curves through a wrap. Orbsense's
// conversion (quaternion to angles, the position scale, the trigger) runs in
// the driver of each build, fed by the stand-in client library.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "cursorlook_loop.h"
#include "wine_test.h"

using namespace aurx::test;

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
        // A whole turn that is not whole in pixels, wrapped both ways.
        {1.23f, 0.3f, {{179.9, -179.9}, {-179.9, 179.9}, {-179.9, 179.9}, {179.9, -179.9}}},
    };
    int i = 0;
    for (const MouseRun& run : runs) {
        aurx::cursorlook::MouseAxes axes;
        axes.sensX = run.sensX;
        axes.sensY = run.sensY;
        aurx::cursorlook::Steering steering(axes, aurx::cursorlook::ComfortSettings());
        aurx::cursorlook::HotKeys keys;
        aurx::cursorlook::AurxEntries entries = {s.aurx.GetHMDData, s.aurx.SetCentering};
        HMDData hmd = {};
        for (const MouseRun::Pass& pass : run.passes) {
            HMDData pose = {0, 0, 0, 0, pass.pitch, pass.roll};
            ControllerData c = {};
            s.script(&pose, &c, &c, AURX_OK, AURX_OK);
            int32_t dx = 0, dy = 0, sends = 0;
            aurx::cursorlook::LoopPass(entries, hmd, steering, keys, [&](int32_t x, int32_t y) {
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
    aurx::cursorlook::MouseAxes axes;
    axes.sensX = 4.5f;
    axes.sensY = 3.5f;
    aurx::cursorlook::ComfortSettings settings;
    settings.minCutoff = 1.0;
    settings.beta = 0.007;
    settings.deadzone = 0.5;
    aurx::cursorlook::Steering steering(axes, settings);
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

// The stand-in PSMoveClient_CAPI's controls, as its header in the tracking
// driver's tests declares them (cdecl in both builds).
using StandInResetFn = void (*)();
using StandInSetDevicesFn = void (*)(int32_t, const int32_t*, int32_t, const int32_t*);
using StandInSetPoseFn = void (*)(int32_t, int32_t, const float*, const float*);
using StandInSetStateFn = void (*)(int32_t, int32_t, const void*, int32_t);
using StandInCountFn = int64_t (*)(int32_t, int32_t);
constexpr int32_t kStandInUpdate = 8;  // the operation PSM_Update
constexpr int32_t kStateTrigger = 900;

struct OrbsenseRow {
    float orientation[4];  // w, x, y, z
    float position[3];
    unsigned char trigger;
};

// Every field Orbsense reports, for poses where single and double rounding,
// the clamp of asin and atan2's quadrants decide. The first reading, at the
// identity, takes each device's base, so the angles are the conversion's own.
bool PrintOrbsense()
{
    Module standin(BinPath("PSMoveClient_CAPI.dll"));  // first, so Orbsense binds to this one
    Module orbsense(BinPath(DriverFile("Orbsense")));
    auto reset = standin.Get<StandInResetFn>("StandIn_Reset");
    auto devices = standin.Get<StandInSetDevicesFn>("StandIn_SetDevices");
    auto setPose = standin.Get<StandInSetPoseFn>("StandIn_SetPose");
    auto setState = standin.Get<StandInSetStateFn>("StandIn_SetState");
    auto count = standin.Get<StandInCountFn>("StandIn_Count");
    auto getHmd = orbsense.Get<AurxGetHMDData>("GetHMDData");
    auto getControllers = orbsense.Get<AurxGetControllersData>("GetControllersData");
    if (!reset || !devices || !setPose || !setState || !count || !getHmd || !getControllers)
        return false;
    reset();
    const int32_t hmds[] = {7}, controllers[] = {1, 2};
    devices(1, hmds, 2, controllers);
    const float huge = std::numeric_limits<float>::max(), nan = std::numeric_limits<float>::quiet_NaN();
    const OrbsenseRow rows[] = {
        {{1, 0, 0, 0}, {0, 0, 0}, 0},  // the base
        {{0, 0, 0, 1}, {150, -50, 1}, 1},
        {{1, 0, 1, 0}, {0.1f, -0.3f, 1e-3f}, 128},
        {{1, 0, -1, 0}, {12345.678f, -0.007f, 3}, 255},
        {{0.70710677f, 0, 0.70710677f, 0}, {33.3f, 66.6f, 99.9f}, 7},
        {{0.70710677f, 0, -0.70710683f, 0}, {-1e-6f, 1e6f, 7.77f}, 200},
        {{0.5f, 0.5f, 0.5f, 0.5f}, {1, 2, 3}, 64},
        {{0.9238795f, 0.1f, 0.3826834f, -0.2f}, {-150, 50, -1}, 3},
        {{1e-4f, 0, 0, 0.99999994f}, {0, 0, 0}, 0},
        {{1e-4f, 0, 0, -0.99999994f}, {0, 0, 0}, 0},
        {{-0.0001f, 0.99999994f, 0, 0}, {0, 0, 0}, 0},
        {{0.3f, -0.4f, 0.5f, -0.6f}, {2.5f, -2.5f, 0.5f}, 99},
        {{2, 3, 4, 5}, {huge, -huge, 0}, 1},
        {{nan, 0, 0, 0}, {nan, 0, 0}, 2},
    };
    int i = 0;
    for (const OrbsenseRow& row : rows) {
        setPose(1, 7, row.position, row.orientation);
        for (int32_t id : controllers) {
            setPose(0, id, row.position, row.orientation);
            setState(id, kStateTrigger, &row.trigger, 1);
        }
        HMDData hmd;
        ControllerData first, second;
        if (i == 0) {
            getHmd(&hmd);  // connects; the poll starts
            getControllers(&first, &second);
        }
        // Two polling cycles begun: the pose set before is published.
        const int64_t target = count(kStandInUpdate, -1) + 2;
        const ULONGLONG end = GetTickCount64() + 5000;
        while (count(kStandInUpdate, -1) < target && GetTickCount64() < end)
            Sleep(1);
        const int32_t r1 = getHmd(&hmd);
        const int32_t r2 = getControllers(&first, &second);
        std::printf("orbsense %2d result %d %d hmd", i, r1, r2);
        for (double v : {hmd.X, hmd.Y, hmd.Z, hmd.Yaw, hmd.Pitch, hmd.Roll})
            std::printf(" %016" PRIx64, Bits(v));
        for (const ControllerData* c : {&first, &second}) {
            std::printf(" controller");
            for (double v : {c->X, c->Y, c->Z, c->Yaw, c->Pitch, c->Roll})
                std::printf(" %016" PRIx64, Bits(v));
            uint32_t trigger;
            std::memcpy(&trigger, &c->Trigger, sizeof trigger);
            std::printf(" %08" PRIx32 " %u", trigger, static_cast<unsigned>(c->Buttons));
        }
        std::printf("\n");
        ++i;
    }
    return true;
}

// A profile's curves between the angles Aurx returns and the scaling,
// through a wrap.
void PrintCurvedSteps(const Scripted& s)
{
    aurx::pipeline::CurvePoints pitch, roll, rollDown;
    pitch.count = 3;
    pitch.points[0] = {10, 5};
    pitch.points[1] = {30, 40};
    pitch.points[2] = {90, 120.3};
    roll.count = 1;
    roll.points[0] = {20, 33.3};
    rollDown.count = 2;
    rollDown.points[0] = {1.7, 0};
    rollDown.points[1] = {45, 20};
    aurx::cursorlook::PointerCurves curves;
    curves.pitch = aurx::pipeline::AxisCurve(pitch, aurx::pipeline::CurvePoints());
    curves.roll = aurx::pipeline::AxisCurve(roll, rollDown);
    aurx::cursorlook::MouseAxes axes;
    axes.sensX = 4.4f;
    axes.sensY = 1.7f;
    aurx::cursorlook::Steering steering(axes, aurx::cursorlook::ComfortSettings(), curves);
    const double angles[] = {3.3, 17.7, 29.9, 61.1, 179.9, -179.9, -45.5, -2.2, 0.7};
    for (int i = 0; i < 9; ++i) {
        HMDData pose = {0, 0, 0, 0, angles[i], -angles[i] / 2};
        ControllerData c = {};
        s.script(&pose, &c, &c, AURX_OK, AURX_OK);
        HMDData hmd;
        s.aurx.GetHMDData(&hmd);
        int32_t dx = 0, dy = 0;
        steering.Pass(hmd.Pitch * -1.0, hmd.Roll * -1.0, 0, [&](int32_t x, int32_t y) {
            dx = x;
            dy = y;
        });
        std::printf("curved %d step %d %d last %d %d\n", i, dx, dy, steering.Axes().lastX, steering.Axes().lastY);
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
    PrintCurvedSteps(s);
    if (!PrintOrbsense()) {
        std::printf("setup failed: %s or the stand-in PSMoveClient_CAPI.dll is missing or incomplete\n",
                    DriverFile("Orbsense").c_str());
        return 1;
    }
    std::printf("end\n");
    return 0;
}
