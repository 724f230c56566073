// One pass of Cursorlook's loop, shared by the tool and its benchmark so the
// benchmark measures the code that runs. Windows only (GetAsyncKeyState).
#pragma once
#include <windows.h>

#define AURX_NO_PROTOTYPES
#include "aurx.h"
#include "mouse_move.h"

namespace cursorlook {

struct AurxEntries {
    AurxGetHMDData getHMDData;
    AurxSetCentering setCentering;
};

inline bool KeyDown(int vk)
{
    return (GetAsyncKeyState(vk) & 0x8000) != 0;
}

// Reads the HMD (its result is ignored: the record is used as the call left
// it), moves the pointer by the negated Pitch and Roll, and re-centres while
// Ctrl+Alt+R is held. Each key is tested only while the earlier ones are down.
template <class Send>
inline void LoopPass(const AurxEntries& aurx, HMDData& hmd, MouseAxes& axes, Send&& send)
{
    aurx.getHMDData(&hmd);
    MoveMouse(axes, hmd.Pitch * -1.0, hmd.Roll * -1.0, send);
    if (KeyDown(VK_CONTROL) && KeyDown(VK_MENU) && KeyDown('R'))
        aurx.setCentering(0);
}

}  // namespace cursorlook
