// Fake's Windows binding: the system-wide key state, the C runtime's
// generator (never seeded here) and the three exports.
#include <windows.h>

#include <stdlib.h>

#include "fake.h"

namespace {

int16_t KeyState(int vk)
{
    return GetAsyncKeyState(vk);
}

int Draw()
{
    return rand();
}

const aurx::fake::Sources kSources = {KeyState, Draw};
aurx::fake::State g_state;  // zero at load; one client thread at a time

}  // namespace

extern "C" {

int32_t AURX_CALL GetHMDData(HMDData* hmd)
{
    return aurx::fake::ReadHMD(g_state, kSources, hmd);
}

int32_t AURX_CALL GetControllersData(ControllerData* first, ControllerData* second)
{
    return aurx::fake::ReadControllers(g_state, kSources, first, second);
}

int32_t AURX_CALL SetControllerData(int32_t, uint8_t)
{
    return AURX_NO_DEVICE;
}

}  // extern "C"
