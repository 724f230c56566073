// Aurx on Windows: loads the configured driver in the process-attach
// notification, frees it at detach, and exports the four functions.
#include <windows.h>

#include "driver_load_win.h"
#include "runtime.h"

using namespace aurx;

// Process-wide, zero at load. Used from one client thread at a time.
// C linkage: the x86 SetControllerData reads the driver by its symbol.
extern "C" {
DriverEntries g_activeDriver = {};
}
static Centering g_centering = {};

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        // Why no driver loaded is the tools' business; Aurx then answers 1.
        LoadConfiguredDriver(instance, &g_activeDriver);
    } else if (reason == DLL_PROCESS_DETACH && g_activeDriver.Module) {
        FreeLibrary(static_cast<HMODULE>(g_activeDriver.Module));
        g_activeDriver = DriverEntries{};
    }
    return TRUE;
}

extern "C" {

int32_t AURX_CALL GetHMDData(HMDData* hmd)
{
    return ReadHMD(g_activeDriver, g_centering, hmd);
}

int32_t AURX_CALL GetControllersData(ControllerData* first, ControllerData* second)
{
    return ReadControllers(g_activeDriver, g_centering, first, second);
}

int32_t AURX_CALL SetCentering(int32_t device)
{
    return Center(g_activeDriver, g_centering, device);
}

}  // extern "C"

#if defined(_WIN64) || !defined(_M_IX86) && !defined(__i386__)
extern "C" int32_t AURX_CALL SetControllerData(int32_t index, uint8_t speed)
{
    return Rumble(g_activeDriver, index, speed);
}
#elif defined(_MSC_VER)
// x86: jump into the driver with the client's frame untouched, so the
// driver's own "ret 8" returns straight to the client.
extern "C" __declspec(naked) int32_t AURX_CALL SetControllerData(int32_t, uint8_t)
{
    __asm {
        cmp dword ptr [g_activeDriver], 0
        je no_driver
        jmp dword ptr [g_activeDriver + 12]
    no_driver:
        mov eax, 1
        ret 8
    }
}
#else
extern "C" __attribute__((naked)) int32_t AURX_CALL SetControllerData(int32_t, uint8_t)
{
    __asm__(
        "cmpl $0, _g_activeDriver\n\t"
        "je 1f\n\t"
        "jmp *_g_activeDriver+12\n"
        "1:\n\t"
        "movl $1, %eax\n\t"
        "ret $8\n\t");
}
#endif
