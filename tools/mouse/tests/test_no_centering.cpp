// An API library that lacks SetCentering: Cursorlook must refuse it even
// though GetHMDData is there.
#include "aurx.h"
#include "records.h"

extern "C" int32_t AURX_CALL GetHMDData(HMDData* hmd)
{
    ZeroHMD(hmd);
    return AURX_OK;
}
