// Drivers that break the contract in one way each, for the checker to
// reject. Each is this file built with one BROKEN_* definition; everything
// else is a correct "no device" driver (CheckerSound, with none).
#define AURX_NO_PROTOTYPES
#include <windows.h>

#include <cstring>

#include "aurx.h"
#include "records.h"

#ifdef BROKEN_CDECL
#define CALL __cdecl  // the caller, not the driver, would have to clean up
#else
#define CALL AURX_CALL
#endif

extern "C" {

#ifdef BROKEN_NEEDS_GONE
int AurxGoneValue();
#endif

int32_t CALL GetHMDData(HMDData* hmd)
{
#ifdef BROKEN_READ_HANGS
    Sleep(INFINITE);  // waits for a device that never answers
#endif
#ifdef BROKEN_NEEDS_GONE
    if (AurxGoneValue() != 1)
        return 0;
#endif
#ifdef BROKEN_OVERRUN
    std::memset(hmd, 0, sizeof(ControllerData));  // the wrong record's size
#else
    ZeroHMD(hmd);
#endif
#ifdef BROKEN_RESULT2
    return 2;
#else
    return AURX_NO_DEVICE;
#endif
}

int32_t CALL GetControllersData(ControllerData* first, ControllerData* second)
{
#if defined(BROKEN_CRASH)
    *static_cast<volatile int*>(nullptr) = 0;
#endif
#if defined(BROKEN_GAP)
    std::memset(first, 0, sizeof *first);
    std::memset(second, 0, sizeof *second);
#elif defined(BROKEN_NOZERO)
    // The floats are forgotten.
    first->X = first->Y = first->Z = first->Yaw = first->Pitch = first->Roll = 0.0;
    second->X = second->Y = second->Z = second->Yaw = second->Pitch = second->Roll = 0.0;
    first->Buttons = second->Buttons = 0;
#else
    ZeroController(first);
    ZeroController(second);
#endif
    return AURX_NO_DEVICE;
}

#ifndef BROKEN_MISSING
int32_t CALL SetControllerData(int32_t, uint8_t)
{
    return AURX_NO_DEVICE;
}
#endif

}  // extern "C"

#ifdef BROKEN_HANGS
// Waits in its detach code for something that never happens, as a driver
// does that joins its own thread there.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        WaitForSingleObject(never, INFINITE);
    }
    return TRUE;
}
#endif

#ifdef BROKEN_ATTACH_HANGS
DWORD WINAPI Nothing(LPVOID)
{
    return 0;
}

// Joins a thread of its own while the loader lock is held: the thread can
// never start, so LoadLibrary never returns.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        HANDLE t = CreateThread(nullptr, 0, Nothing, nullptr, 0, nullptr);
        WaitForSingleObject(t, INFINITE);
    }
    return TRUE;
}
#endif
