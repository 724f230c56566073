#include "fake.h"

namespace aurx::fake {
namespace {

bool Held(const Sources& src, int vk)
{
    return (src.KeyState(vk) & 0x8000) != 0;
}

// Ctrl, then Alt, then the digit; stops at the first key not held, so a
// call with no modifier down queries only Ctrl.
bool HotKey(const Sources& src, int digit)
{
    return Held(src, kVkControl) && Held(src, kVkMenu) && Held(src, kVkDigit1 + digit - 1);
}

// 0.001 .. 1.0 in steps of 0.001.
double DrawPosition(const Sources& src)
{
    return (src.Draw() % 1000 + 1) / 1000.0;
}

// Whole degrees from -179 to 179. Two statements: the order of the draws
// is part of the behaviour, and the operands of '-' have none.
double DrawAngle(const Sources& src)
{
    int r1 = src.Draw() % 180;
    int r2 = src.Draw() % 180;
    return r1 - r2;
}

// -0.99 .. 0.99, computed in double.
double DrawAxis(const Sources& src)
{
    double a = (src.Draw() % 100) * 0.01;
    double b = (src.Draw() % 100) * 0.01;
    return a - b;
}

void Sweep(State& s, HMDData* hmd)
{
    // One step of one accumulator per call; the strict tests and repeated
    // additions decide where each run ends (just above 0.1 and 20).
    if (s.sweepX < 0.1)
        s.sweepX += 0.001;
    else if (s.sweepY < 0.1)
        s.sweepY += 0.001;
    else if (s.sweepZ < 0.1)
        s.sweepZ += 0.001;
    else if (s.sweepYaw < 20.0)
        s.sweepYaw += 0.1;
    else if (s.sweepPitch < 20.0)
        s.sweepPitch += 0.1;
    else if (s.sweepRoll < 20.0)
        s.sweepRoll += 0.1;
    else
        s.sweepX = s.sweepY = s.sweepZ = s.sweepYaw = s.sweepPitch = s.sweepRoll = 0.0;

    hmd->X = s.sweepX;
    hmd->Y = s.sweepY;
    hmd->Z = s.sweepZ;
    hmd->Yaw = s.sweepYaw;
    hmd->Pitch = s.sweepPitch - 25.0;
    hmd->Roll = s.sweepRoll - 10.0;
}

void RandomController(const Sources& src, ControllerData* c)
{
    static const uint16_t kButtons[5] = {1, 2, 4, 8, 0};
    c->X = DrawPosition(src);
    c->Y = DrawPosition(src);
    c->Z = DrawPosition(src);
    c->Yaw = DrawAngle(src);
    c->Pitch = DrawAngle(src);
    c->Roll = DrawAngle(src);
    c->Buttons = kButtons[src.Draw() % 5];
    c->Trigger = static_cast<float>((src.Draw() % 100) * 0.01);
    c->AxisX = static_cast<float>(DrawAxis(src));
    c->AxisY = static_cast<float>(DrawAxis(src));
}

void SetController(ControllerData* c, double x, double y, double z, double yaw, double pitch, double roll,
                   uint16_t buttons, float trigger, float axisX, float axisY)
{
    c->X = x;
    c->Y = y;
    c->Z = z;
    c->Yaw = yaw;
    c->Pitch = pitch;
    c->Roll = roll;
    c->Buttons = buttons;
    c->Trigger = trigger;
    c->AxisX = axisX;
    c->AxisY = axisY;
}

}  // namespace

int32_t ReadHMD(State& s, const Sources& src, HMDData* hmd)
{
    // Every test runs on every call; a later one overrides an earlier one.
    if (HotKey(src, 1))
        s.hmdMode = kHMDSweep;
    if (HotKey(src, 2))
        s.hmdMode = kHMDRandom;
    if (HotKey(src, 3))
        s.hmdMode = kHMDFixed;

    switch (s.hmdMode) {
    case kHMDSweep:
        Sweep(s, hmd);
        break;
    case kHMDRandom:
        hmd->X = DrawPosition(src);
        hmd->Y = DrawPosition(src);
        hmd->Z = DrawPosition(src);
        hmd->Yaw = DrawAngle(src);
        hmd->Pitch = DrawAngle(src);
        hmd->Roll = DrawAngle(src);
        break;
    default:
        hmd->X = 0.015;
        hmd->Y = 0.06;
        hmd->Z = 0.037;
        hmd->Yaw = 45.0;
        hmd->Pitch = -25.0;
        hmd->Roll = -10.0;
        break;
    }
    return AURX_OK;
}

int32_t ReadControllers(State& s, const Sources& src, ControllerData* first, ControllerData* second)
{
    if (HotKey(src, 4))
        s.controllerMode = kControllersRandom;
    if (HotKey(src, 5))
        s.controllerMode = kControllersFixed;

    if (s.controllerMode == kControllersRandom) {
        RandomController(src, first);
        RandomController(src, second);
    } else {
        SetController(first, 0.24, -0.83, 0.71, 15.0, 32.0, -10.0, 1, 0.78f, -0.35f, 0.61f);
        SetController(second, 0.25, 0.83, 0.74, 31.0, 12.0, -24.0, 2, 0.94f, -0.25f, 1.0f);
    }
    return AURX_NO_DEVICE;
}

}  // namespace aurx::fake
