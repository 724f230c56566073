// Aurx on Windows: loads the configured driver in the process-attach
// notification, frees it at detach, and exports the four functions.
#include <windows.h>
#include <shlwapi.h>

#include <string>

#include "registry_win.h"
#include "runtime.h"

using namespace aurx;

// Process-wide, zero at load. Used from one client thread at a time.
extern "C" Driver ActiveDriver = {};
static Centering TheCentering = {};

static void LoadDriver(HMODULE self)
{
    std::string path;
    if (!ReadDriverPath(path) || !PathFileExistsA(path.c_str()))
        return;
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module)
        return;
    // Aurx named as its own driver would forward every call to itself until
    // the stack overflows; it is no driver, and the extra reference goes.
    if (module == self) {
        FreeLibrary(module);
        return;
    }
    auto hmd = reinterpret_cast<AurxGetHMDData>(GetProcAddress(module, "GetHMDData"));
    auto controllers = reinterpret_cast<AurxGetControllersData>(GetProcAddress(module, "GetControllersData"));
    auto rumble = reinterpret_cast<AurxSetControllerData>(GetProcAddress(module, "SetControllerData"));
    // An incomplete driver stays loaded until the process ends, never called.
    if (!hmd || !controllers || !rumble)
        return;
    ActiveDriver = Driver{module, hmd, controllers, rumble};
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        LoadDriver(instance);
    } else if (reason == DLL_PROCESS_DETACH && ActiveDriver.Module) {
        FreeLibrary(static_cast<HMODULE>(ActiveDriver.Module));
        ActiveDriver = Driver{};
    }
    return TRUE;
}

extern "C" {

int32_t AURX_CALL GetHMDData(HMDData* hmd)
{
    return ReadHMD(ActiveDriver, TheCentering, hmd);
}

int32_t AURX_CALL GetControllersData(ControllerData* first, ControllerData* second)
{
    return ReadControllers(ActiveDriver, TheCentering, first, second);
}

int32_t AURX_CALL SetCentering(int32_t device)
{
    return Center(ActiveDriver, TheCentering, device);
}

}  // extern "C"

#if defined(_WIN64) || !defined(_M_IX86) && !defined(__i386__)
extern "C" int32_t AURX_CALL SetControllerData(int32_t index, uint8_t speed)
{
    return Rumble(ActiveDriver, index, speed);
}
#elif defined(_MSC_VER)
// x86: jump into the driver with the client's frame untouched, so the
// driver's own "ret 8" returns straight to the client.
extern "C" __declspec(naked) int32_t AURX_CALL SetControllerData(int32_t, uint8_t)
{
    __asm {
        cmp dword ptr [ActiveDriver], 0
        je no_driver
        jmp dword ptr [ActiveDriver + 12]
    no_driver:
        mov eax, 1
        ret 8
    }
}
#else
extern "C" __attribute__((naked)) int32_t AURX_CALL SetControllerData(int32_t, uint8_t)
{
    __asm__(
        "cmpl $0, _ActiveDriver\n\t"
        "je 1f\n\t"
        "jmp *_ActiveDriver+12\n"
        "1:\n\t"
        "movl $1, %eax\n\t"
        "ret $8\n\t");
}
#endif
