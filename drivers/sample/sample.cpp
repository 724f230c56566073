// Sample: the driver for "no device". Every call answers 1 with empty records.
#include "aurx.h"
#include "records.h"

extern "C" {

int32_t AURX_CALL GetHMDData(HMDData* hmd)
{
    ZeroHMD(hmd);
    return AURX_NO_DEVICE;
}

int32_t AURX_CALL GetControllersData(ControllerData* first, ControllerData* second)
{
    ZeroController(first);
    ZeroController(second);
    return AURX_NO_DEVICE;
}

int32_t AURX_CALL SetControllerData(int32_t, uint8_t)
{
    return AURX_NO_DEVICE;
}

}  // extern "C"
