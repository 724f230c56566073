// XInput on Windows: loads XInput 1.3 by absolute path on the first
// controller read, resolves its two functions, frees it at detach, and
// exports the three driver functions.
#include <windows.h>

#include "gamepad.h"
#include "proc_address.h"
#include "records.h"

using namespace aurx::gamepad;

// Process-wide, zero at load. Used from one client thread at a time.
static Pad g_pad = {};

// Only the system's own copy, never one found along the search path. An x86
// build on 64-bit Windows reaches the x86 copy by this same path: the system
// redirects System32 to the x86 system folder for it.
static const char kXInputPath[] = "C:\\Windows\\System32\\xinput1_3.dll";

static void FirstCallSetUp()
{
    g_pad.loadAttempted = true;
    HMODULE module = LoadLibraryA(kXInputPath);
    g_pad.module = module;
    if (module) {
        g_pad.getState = aurx::win32::ProcAddress<XInputGetStateFn>(module, "XInputGetState");
        g_pad.setState = aurx::win32::ProcAddress<XInputSetStateFn>(module, "XInputSetState");
    }
    // A library missing a function stays loaded until detach, unused.
    Connect(g_pad);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    // At process exit (reserved non-null) the system reclaims the library;
    // calling into the loader then is unsafe, so only an unload frees it.
    if (reason == DLL_PROCESS_DETACH && g_pad.module && !reserved) {
        FreeLibrary(static_cast<HMODULE>(g_pad.module));
        g_pad.module = nullptr;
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
    if (!g_pad.loadAttempted)
        FirstCallSetUp();
    return ReadControllers(g_pad, first, second);
}

int32_t AURX_CALL SetControllerData(int32_t index, uint8_t speed)
{
    return Rumble(g_pad, index, speed);
}

}  // extern "C"
