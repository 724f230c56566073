// What Aurx does on each call, apart from the platform: forwarding to the
// driver's entries and re-centring the angles that come back.
#pragma once
#include "aurx.h"
#include "records.h"

namespace aurx {

struct Angles {
    double Yaw, Pitch, Roll;
};

// The loaded driver. Module is null when there is no driver; the entries
// are only used while it is set. The x86 hand-over of SetControllerData
// reads Module and SetControllerData by offset.
struct DriverEntries {
    void* Module;
    AurxGetHMDData GetHMDData;
    AurxGetControllersData GetControllersData;
    AurxSetControllerData SetControllerData;
};
static_assert(offsetof(DriverEntries, SetControllerData) == 3 * sizeof(void*), "hand-over reads this offset");

struct Centering {
    Angles hmdOffset, controller1Offset, controller2Offset;
    Angles hmdLastAngles, controller1LastAngles, controller2LastAngles;
};

// One correction of 360 towards [-180, 180]; exactly +-180 and NaN pass.
inline double Recenter(double angle, double offset)
{
    double v = angle - offset;
    if (v < -180.0)
        v += 360.0;
    else if (v > 180.0)
        v -= 360.0;
    return v;
}

// Remembers the driver's angles in last, then re-centres them in place.
template <class Record>
inline void RecenterRecord(Record* r, Angles& last, const Angles& offset)
{
    last.Yaw = r->Yaw;
    last.Pitch = r->Pitch;
    last.Roll = r->Roll;
    r->Yaw = Recenter(last.Yaw, offset.Yaw);
    r->Pitch = Recenter(last.Pitch, offset.Pitch);
    r->Roll = Recenter(last.Roll, offset.Roll);
}

inline int32_t ReadHMD(const DriverEntries& d, Centering& c, HMDData* hmd)
{
    if (!d.Module) {
        ZeroHMD(hmd);
        return AURX_NO_DEVICE;
    }
    int32_t result = d.GetHMDData(hmd);
    // Also on result 1: the client then sees the negated offsets.
    RecenterRecord(hmd, c.hmdLastAngles, c.hmdOffset);
    return result;
}

inline int32_t ReadControllers(const DriverEntries& d, Centering& c, ControllerData* first, ControllerData* second)
{
    if (!d.Module) {
        ZeroController(first);
        ZeroController(second);
        return AURX_NO_DEVICE;
    }
    int32_t result = d.GetControllersData(first, second);
    RecenterRecord(first, c.controller1LastAngles, c.controller1Offset);
    RecenterRecord(second, c.controller2LastAngles, c.controller2Offset);
    return result;
}

inline int32_t Rumble(const DriverEntries& d, int32_t index, uint8_t speed)
{
    return d.Module ? d.SetControllerData(index, speed) : AURX_NO_DEVICE;
}

// The latest angles the driver delivered for the device become its zero.
inline int32_t Center(const DriverEntries& d, Centering& c, int32_t device)
{
    if (!d.Module)
        return AURX_NO_DEVICE;
    switch (device) {
    case AURX_HMD:
        c.hmdOffset = c.hmdLastAngles;
        break;
    case AURX_CONTROLLER1:
        c.controller1Offset = c.controller1LastAngles;
        break;
    case AURX_CONTROLLER2:
        c.controller2Offset = c.controller2LastAngles;
        break;
    default:
        break;
    }
    return AURX_OK;
}

}  // namespace aurx
