/*
 * Splits one XInput gamepad into two controller records and turns rumble commands into motor
 * speeds. Connect asks pad 0 and notes success in the shared Pad; until then ReadControllers and
 * Rumble answer AURX_NO_DEVICE, so it has to run first. ReadControllers refreshes the state in the
 * Pad and hands it to MapPad, which gives the left-hand controls to one record and the right-hand
 * ones to the other.
 */
#include "gamepad.h"

#include "names.h"
#include "records.h"

namespace aurx::gamepad {

namespace {

using aurx::kTriggerScale;
constexpr double kStickScale = 3.051758e-05;  // 1 / 32768, a hair above

// In double, lower bound first, then stored as float: 255 and -32768 land
// exactly on 1 and -1, 32767 just below 1.
float Scaled(double value, double scale)
{
    double v = value * scale;
    if (v < -1.0)
        v = -1.0;
    if (v > 1.0)
        v = 1.0;
    return static_cast<float>(v);
}

struct ButtonBit {
    uint16_t mask;
    uint16_t bit;
};

// Both tables give matching controls the same bit: Y sits where up does (16), X left (4), B right
// (8). D-pad down and A are in neither, so they report nothing.
const ButtonBit kFirstButtons[] = {
    {XINPUT_GAMEPAD_BACK, 32},    {XINPUT_GAMEPAD_LEFT_SHOULDER, 1}, {XINPUT_GAMEPAD_LEFT_THUMB, 2},
    {XINPUT_GAMEPAD_DPAD_UP, 16}, {XINPUT_GAMEPAD_DPAD_LEFT, 4},     {XINPUT_GAMEPAD_DPAD_RIGHT, 8},
};

const ButtonBit kSecondButtons[] = {
    {XINPUT_GAMEPAD_START, 32},      {XINPUT_GAMEPAD_RIGHT_SHOULDER, 1},
    {XINPUT_GAMEPAD_RIGHT_THUMB, 2}, {XINPUT_GAMEPAD_Y, 16},
    {XINPUT_GAMEPAD_X, 4},           {XINPUT_GAMEPAD_B, 8},
};

template <size_t N>
uint16_t Buttons(uint16_t held, const ButtonBit (&table)[N])
{
    // Adding equals OR here because no bit occurs twice in a table: shoulder and up give 1 + 16 =
    // 17.
    uint16_t sum = 0;
    for (const ButtonBit& b : table)
        if (held & b.mask)
            sum = static_cast<uint16_t>(sum + b.bit);
    return sum;
}

void Fill(ControllerData* r, uint16_t buttons, uint8_t trigger, int16_t x, int16_t y)
{
    // Only four fields are set below; the pose stays zero.
    ZeroController(r);
    r->Buttons = buttons;
    r->Trigger = Scaled(trigger, kTriggerScale);
    r->AxisX = Scaled(x, kStickScale);
    r->AxisY = Scaled(y, kStickScale);
}

}  // namespace

void MapPad(const XInputGamepad& pad, ControllerData* first, ControllerData* second)
{
    Fill(first, Buttons(pad.wButtons, kFirstButtons), pad.bLeftTrigger, pad.sThumbLX, pad.sThumbLY);
    Fill(second, Buttons(pad.wButtons, kSecondButtons), pad.bRightTrigger, pad.sThumbRX, pad.sThumbRY);
}

XInputVibration VibrationFor(int32_t index, uint8_t speed)
{
    XInputVibration v = {0, 0};
    // Multiplying by 257 repeats the byte in both halves: 128 (0x80) becomes 32896 (0x8080).
    const uint16_t motor = static_cast<uint16_t>(speed * 257u);  // 255 -> 65535
    if (index == AURX_CONTROLLER1)
        v.wLeftMotorSpeed = motor;
    else if (index == AURX_CONTROLLER2)
        v.wRightMotorSpeed = motor;
    return v;
}

void Connect(Pad& pad)
{
    // The pointers are tested first, so a missing function is never called.
    if (pad.getState && pad.setState && pad.getState(0, &pad.state) == kXInputSuccess)
        pad.connected = true;
}

int32_t ReadControllers(Pad& pad, ControllerData* first, ControllerData* second)
{
    // Cleared before the connection test, so a caller told AURX_NO_DEVICE still gets zeroed
    // records.
    ZeroController(first);
    ZeroController(second);
    if (!pad.connected)
        return AURX_NO_DEVICE;
    // A pad that stops answering leaves the state as XInput leaves it; the
    // decision made at the first read stands.
    pad.getState(0, &pad.state);
    MapPad(pad.state.Gamepad, first, second);
    return AURX_OK;
}

int32_t Rumble(Pad& pad, int32_t index, uint8_t speed)
{
    if (!pad.connected)
        return AURX_NO_DEVICE;
    XInputVibration v = VibrationFor(index, speed);
    pad.setState(0, &v);  // a failure changes nothing for the caller
    return AURX_OK;
}

}  // namespace aurx::gamepad
