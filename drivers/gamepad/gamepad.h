// The gamepad driver apart from the platform: XInput's records, the driver's
// state, and how a pad state becomes the two controller records and a rumble
// command becomes a vibration record.
#pragma once
#include <stdint.h>

#include "aurx.h"

namespace aurx::gamepad {

// XInput 1.3's published records (XINPUT_GAMEPAD, XINPUT_STATE,
// XINPUT_VIBRATION), declared here so the core builds without Windows headers.
struct XInputGamepad {
    uint16_t wButtons;
    uint8_t bLeftTrigger;
    uint8_t bRightTrigger;
    int16_t sThumbLX;
    int16_t sThumbLY;
    int16_t sThumbRX;
    int16_t sThumbRY;
};

struct XInputState {
    uint32_t dwPacketNumber;
    XInputGamepad Gamepad;
};

struct XInputVibration {
    uint16_t wLeftMotorSpeed;
    uint16_t wRightMotorSpeed;
};

static_assert(sizeof(XInputGamepad) == 12, "XINPUT_GAMEPAD is 12 bytes");
static_assert(sizeof(XInputState) == 16, "XINPUT_STATE is 16 bytes");
static_assert(sizeof(XInputVibration) == 4, "XINPUT_VIBRATION is 4 bytes");

// wButtons masks, with XInput's names. <xinput.h> defines the same names as
// macros, so it is never included alongside this header.
constexpr uint16_t XINPUT_GAMEPAD_DPAD_UP = 0x0001;
constexpr uint16_t XINPUT_GAMEPAD_DPAD_DOWN = 0x0002;  // not mapped
constexpr uint16_t XINPUT_GAMEPAD_DPAD_LEFT = 0x0004;
constexpr uint16_t XINPUT_GAMEPAD_DPAD_RIGHT = 0x0008;
constexpr uint16_t XINPUT_GAMEPAD_START = 0x0010;
constexpr uint16_t XINPUT_GAMEPAD_BACK = 0x0020;
constexpr uint16_t XINPUT_GAMEPAD_LEFT_THUMB = 0x0040;
constexpr uint16_t XINPUT_GAMEPAD_RIGHT_THUMB = 0x0080;
constexpr uint16_t XINPUT_GAMEPAD_LEFT_SHOULDER = 0x0100;
constexpr uint16_t XINPUT_GAMEPAD_RIGHT_SHOULDER = 0x0200;
constexpr uint16_t XINPUT_GAMEPAD_A = 0x1000;  // not mapped
constexpr uint16_t XINPUT_GAMEPAD_B = 0x2000;
constexpr uint16_t XINPUT_GAMEPAD_X = 0x4000;
constexpr uint16_t XINPUT_GAMEPAD_Y = 0x8000;

// XInput's result for a pad that answered.
constexpr uint32_t kXInputSuccess = 0;  // ERROR_SUCCESS

// XInput's functions are WINAPI: stdcall on x86.
#if defined(_WIN32) && !defined(_WIN64)
#define GAMEPAD_XINPUT_CALL __stdcall
#else
#define GAMEPAD_XINPUT_CALL
#endif

typedef uint32_t(GAMEPAD_XINPUT_CALL* XInputGetStateFn)(uint32_t userIndex, XInputState* state);
typedef uint32_t(GAMEPAD_XINPUT_CALL* XInputSetStateFn)(uint32_t userIndex, XInputVibration* vibration);

// Process-wide driver state, zero at load. The connected/not-connected
// decision is made once, at the first read, and never revisited.
struct Pad {
    bool loadAttempted;
    void* module;  // the XInput library; null if it did not load
    XInputGetStateFn getState;
    XInputSetStateFn setState;
    bool connected;
    XInputState state;  // the last state read
};

// Fills both records from the left and the right half of the pad. The pose
// stays zero; every other field is overwritten.
void MapPad(const XInputGamepad& pad, ControllerData* first, ControllerData* second);

// The vibration for a rumble command: index 1 the left motor, 2 the right,
// at speed x 257; the other motor, or both for any other index, stopped.
XInputVibration VibrationFor(int32_t index, uint8_t speed);

// The end of the first-call set-up, once the library is loaded and both
// functions resolved (or not): the pad must answer now to be used at all.
void Connect(Pad& pad);

// GetControllersData after the set-up step.
int32_t ReadControllers(Pad& pad, ControllerData* first, ControllerData* second);

// SetControllerData.
int32_t Rumble(Pad& pad, int32_t index, uint8_t speed);

}  // namespace aurx::gamepad
