// TestNoRumble: a driver that lacks SetControllerData, so Aurx must not use it.
#include "aurx.h"
#include "records.h"

extern "C" {

int32_t AURX_CALL GetHMDData(HMDData* hmd)
{
    ZeroHMD(hmd);
    hmd->Yaw = 12.0;
    return AURX_OK;
}

int32_t AURX_CALL GetControllersData(ControllerData* first, ControllerData* second)
{
    ZeroController(first);
    ZeroController(second);
    return AURX_OK;
}

}  // extern "C"
