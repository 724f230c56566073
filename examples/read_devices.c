/*
 * read_devices: the smallest Aurivex client. It finds Aurx through the
 * registry, loads it, and prints one reading of the HMD and both
 * controllers: what an application sees.
 */
#define AURX_NO_PROTOTYPES
#include <windows.h>

#include <stdio.h>

#include "aurx.h"

#ifdef _WIN64
/* A process can load only DLLs of its own bitness, so each build looks up its own value. */
#define LIBRARY_VALUE L"Library64"
#else
#define LIBRARY_VALUE L"Library"
#endif

/* Prints the record whatever the result is, so an absent controller shows the values left in it
   beside its non-zero result. */
static void PrintController(const char* name, int32_t result, const ControllerData* c)
{
    printf(
        "%s: result %d  position (%.3f, %.3f, %.3f) m  yaw %.2f pitch %.2f roll %.2f deg\n"
        "    buttons %u  trigger %.2f  axes (%.2f, %.2f)\n",
        name, (int)result, c->X, c->Y, c->Z, c->Yaw, c->Pitch, c->Roll, (unsigned)c->Buttons, c->Trigger, c->AxisX,
        c->AxisY);
}

int main(void)
{
    wchar_t path[260];
    /* size goes in as the buffer's capacity in bytes, not characters, and comes back as the number
       of bytes stored. A longer value makes the query fail. */
    DWORD size = sizeof path, type = 0;
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Aurivex", 0, KEY_READ, &key) != ERROR_SUCCESS) {
        printf("No key HKEY_CURRENT_USER\\Software\\Aurivex: install Aurivex or create the key.\n");
        return 1;
    }
    LONG status = RegQueryValueExW(key, LIBRARY_VALUE, NULL, &type, (BYTE*)path, &size);
    RegCloseKey(key);
    /* The order matters: size must be non-zero and a whole number of characters before it may
       index path. With 2-byte characters, 10 bytes are 5 characters, so path[4] must be the
       terminator that LoadLibraryW and %ls rely on. */
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || size < sizeof(wchar_t) ||
        size % sizeof(wchar_t) != 0 || path[size / sizeof(wchar_t) - 1] != L'\0') {
        printf("The value %ls under HKEY_CURRENT_USER\\Software\\Aurivex is missing or not a path.\n", LIBRARY_VALUE);
        return 1;
    }

    HMODULE aurx = LoadLibraryW(path);
    if (!aurx) {
        printf("Cannot load %ls (error %lu).\n", path, GetLastError());
        return 1;
    }
    AurxGetHMDData getHMD = (AurxGetHMDData)(void*)GetProcAddress(aurx, "GetHMDData");
    AurxGetControllersData getControllers = (AurxGetControllersData)(void*)GetProcAddress(aurx, "GetControllersData");
    /* Checked before either call, because GetProcAddress gives null for a name the DLL does not
       export. */
    if (!getHMD || !getControllers) {
        printf("%ls does not export GetHMDData and GetControllersData.\n", path);
        return 1;
    }

    HMDData hmd;
    ControllerData first, second;
    int32_t hmdResult = getHMD(&hmd);
    /* One call answers for both controllers, so both lines below print the same result. */
    int32_t controllersResult = getControllers(&first, &second);
    printf("Aurx: %ls\n", path);
    printf("HMD: result %d  position (%.3f, %.3f, %.3f) m  yaw %.2f pitch %.2f roll %.2f deg\n", (int)hmdResult, hmd.X,
           hmd.Y, hmd.Z, hmd.Yaw, hmd.Pitch, hmd.Roll);
    PrintController("Controller 1", controllersResult, &first);
    PrintController("Controller 2", controllersResult, &second);
    printf("(result 0: present; 1: no such device or no driver)\n");
    /* Comes after the last call through getHMD and getControllers, whose code may be unmapped
       here. */
    FreeLibrary(aurx);
    return 0;
}
