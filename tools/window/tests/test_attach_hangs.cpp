// A driver whose DllMain waits for a thread of its own at load: the thread
// cannot start while the loader lock is held, so LoadLibrary never returns.
#include <windows.h>

#include "records.h"

namespace {

DWORD WINAPI Nothing(LPVOID)
{
    return 0;
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        HANDLE t = CreateThread(nullptr, 0, Nothing, nullptr, 0, nullptr);
        if (t)
            WaitForSingleObject(t, INFINITE);
    }
    return TRUE;
}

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
    return AURX_OK;
}

}  // extern "C"
