// Emulation: an HMD and two controllers, present and at rest. Every call
// answers 0 with records in which every field is zero.
#include "aurx.h"
#include "records.h"

extern "C" {

int32_t AURX_CALL GetHMDData(HMDData* hmd)
{
    ZeroHMD(hmd);
    return AURX_OK;
}

int32_t AURX_CALL GetControllersData(ControllerData* first, ControllerData* second)
{
    ZeroController(first);
    ZeroController(second);
    return AURX_OK;
}

int32_t AURX_CALL SetControllerData(int32_t, uint8_t)
{
    return AURX_OK;
}

}  // extern "C"
