// One pass of Cursorlook's loop, shared by the tool and its benchmark so the
// benchmark measures the code that runs. Windows only (GetAsyncKeyState).
#pragma once
#include <windows.h>

#define AURX_NO_PROTOTYPES
#include "aurx.h"
#include "comfort.h"
#include "pacer.h"
#include "steady_clock.h"

namespace aurx::cursorlook {

struct AurxEntries {
    AurxGetHMDData getHMDData;
    AurxSetCentering setCentering;
};

inline bool KeyDown(int vk)
{
    return (GetAsyncKeyState(vk) & 0x8000) != 0;
}

// What a pass remembers of the keys: holding Ctrl+Alt+P toggles once.
struct HotKeys {
    bool pauseHeld = false;
};

enum class PassEvent {
    None,
    Paused,
    Resumed
};

struct PassResult {
    PassEvent event;
    bool present;  // GetHMDData answered that an HMD is there
};

// Reads the HMD (the record is used as the call left it, whatever the
// result, which is only reported), steers the pointer by the negated Pitch
// and Roll, re-centres while Ctrl+Alt+R is held and toggles the pause when
// Ctrl+Alt+P goes down. Each key is tested only while the earlier ones are
// down: Ctrl, Alt, R, then P.
template <class Send>
inline PassResult LoopPass(const AurxEntries& aurx, HMDData& hmd, Steering& steering, HotKeys& keys, Send&& send)
{
    bool present = aurx.getHMDData(&hmd) == AURX_OK;
    steering.Pass(hmd.Pitch * -1.0, hmd.Roll * -1.0, steering.UsesTime() ? aurx::win32::SteadySeconds() : 0.0, send);
    bool pause = false;
    if (KeyDown(VK_CONTROL) && KeyDown(VK_MENU)) {
        if (KeyDown('R'))
            aurx.setCentering(0);
        pause = KeyDown('P');
    }
    PassEvent event = PassEvent::None;
    if (pause && !keys.pauseHeld)
        event = steering.TogglePause() ? PassEvent::Paused : PassEvent::Resumed;
    keys.pauseHeld = pause;
    return {event, present};
}

}  // namespace aurx::cursorlook
