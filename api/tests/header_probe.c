/* aurx.h on its own, as a driver or client compiles it, in any C or C++
 * mode. With AURX_PROBE_FALSE a false layout assertion must stop the
 * compiler, so the assertions cannot silently turn into nothing. */
#include "aurx.h"

#ifdef AURX_PROBE_FALSE
AURX_STATIC_ASSERT(sizeof(HMDData) == 47, "a false assertion must not compile");
#endif

int32_t AURX_CALL ProbeRead(AurxGetHMDData read, HMDData *hmd);

int32_t AURX_CALL ProbeRead(AurxGetHMDData read, HMDData *hmd)
{
    ControllerData c;
    c.Buttons = 1;
    c.Trigger = 0.5f;
    return read(hmd) == AURX_OK && c.Buttons == AURX_CONTROLLER1 ? AURX_OK : AURX_NO_DEVICE;
}
