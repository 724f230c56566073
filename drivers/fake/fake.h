// Fake: synthetic poses switched by global hot keys, for exercising Aurx and
// its clients without tracking hardware.
//
// The portable core. The platform hands in its key reader and its random
// source, so the same state machine runs on Windows (GetAsyncKeyState and
// the C runtime's rand) and in native tests (scripted keys, seeded draws).
#pragma once
#include "aurx.h"

namespace aurx::fake {

enum : int32_t {
    kHMDFixed = 0,
    kHMDSweep = 1,
    kHMDRandom = 2
};
enum : int32_t {
    kControllersFixed = 0,
    kControllersRandom = 1
};

// Virtual-key codes read by the hot keys: either Ctrl, either Alt and the
// digits of the main row (the numeric keypad has other codes).
enum : int {
    kVkControl = 0x11,
    kVkMenu = 0x12,
    kVkDigit1 = 0x31,  // digits 1..5 are 0x31..0x35
};

// Process-wide state; all zero at load.
struct State {
    int32_t hmdMode;
    int32_t controllerMode;
    // Sweep accumulators: advanced only by sweep-mode HMD calls and kept
    // while another mode is active.
    double sweepX, sweepY, sweepZ, sweepYaw, sweepPitch, sweepRoll;
};

struct Sources {
    // The 16-bit state of a virtual key as GetAsyncKeyState gives it; the
    // key is held when bit 0x8000 is set.
    int16_t (*KeyState)(int vk);
    // One draw of the pseudo-random generator, a value from 0 to its
    // maximum (at least 32767), as rand gives it.
    int (*Draw)();
};

// GetHMDData: reads Ctrl+Alt+1..3, then fills the record by the HMD mode.
// Returns 0 in every mode.
int32_t ReadHMD(State& s, const Sources& src, HMDData* hmd);

// GetControllersData: reads Ctrl+Alt+4..5, then fills both records by the
// controller mode. Returns 1 in every mode although both records are filled:
// that is what clients of this driver have always seen.
int32_t ReadControllers(State& s, const Sources& src, ControllerData* first, ControllerData* second);

}  // namespace aurx::fake
