// One pass of Cursorlook's loop, shared by the tool and its benchmark so the
// benchmark measures the code that runs. Windows only (the pacer).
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

// What the keys ask of one pass (Keys.ini's actions, keys_win.h).
struct HotKeys {
    bool centre = false;  // re-centre after the read
    bool zero = false;    // steer as if the head were at the centre
};

struct PassResult {
    bool present;  // GetHMDData answered that an HMD is there
};

// Reads the HMD (the record is used as the call left it, whatever the
// result, which is only reported), steers the pointer by the negated Pitch
// and Roll, or by none while Zero is held, and re-centres when asked.
template <class Send>
inline PassResult LoopPass(const AurxEntries& aurx, HMDData& hmd, Steering& steering, const HotKeys& keys, Send&& send)
{
    bool present = aurx.getHMDData(&hmd) == AURX_OK;
    const double x = keys.zero ? 0.0 : hmd.Pitch * -1.0, y = keys.zero ? 0.0 : hmd.Roll * -1.0;
    steering.Pass(x, y, steering.UsesTime() ? aurx::win32::SteadySeconds() : 0.0, send);
    if (keys.centre) {
        aurx.setCentering(0);
        steering.Centred();
    }
    return {present};
}

}  // namespace aurx::cursorlook
