/*
 * client: a minimal Aurivex application. It loads Aurx by the path in the
 * registry, reads the HMD ten times a second and prints its pose, and
 * re-centres the HMD when Ctrl+Alt+R is pressed (the key Cursorlook uses).
 *
 *   client          read until the window is closed or Ctrl+C
 *   client COUNT    stop after COUNT readings
 *
 * An application needs nothing else: aurx.h for the records and the
 * function types, and the four exports of Aurx resolved by name.
 */
#define AURX_NO_PROTOTYPES
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include "aurx.h"

/* Each build reads the Aurx of its own architecture. */
#ifdef _WIN64
#define LIBRARY_VALUE L"Library64"
#else
#define LIBRARY_VALUE L"Library"
#endif

static BOOL KeyDown(int key)
{
    return (GetAsyncKeyState(key) & 0x8000) != 0;
}

/* The full path of Aurx from HKEY_CURRENT_USER\Software\Aurivex; FALSE with
 * a message saying what to do when it is not there. */
static BOOL ReadLibraryPath(wchar_t *path, DWORD size)
{
    HKEY key;
    DWORD type = 0;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Aurivex", 0, KEY_READ, &key) != ERROR_SUCCESS) {
        printf(
            "Aurivex is not installed: the key HKEY_CURRENT_USER\\Software\\Aurivex is missing.\n"
            "Run the Aurivex setup program, or create the key by hand.\n");
        return FALSE;
    }
    LONG status = RegQueryValueExW(key, LIBRARY_VALUE, NULL, &type, (BYTE *)path, &size);
    RegCloseKey(key);
    /* The registry does not promise a terminated string: check for one. */
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || size < sizeof(wchar_t) ||
        size % sizeof(wchar_t) != 0 || path[size / sizeof(wchar_t) - 1] != L'\0') {
        printf(
            "The value %ls under HKEY_CURRENT_USER\\Software\\Aurivex is missing or not a path:\n"
            "set it to the full path of Aurx.dll, or run the Aurivex setup program again.\n",
            LIBRARY_VALUE);
        return FALSE;
    }
    return TRUE;
}

int main(int argc, char **argv)
{
    long count = 0; /* 0: for ever */
    if (argc > 2 || (argc == 2 && ((count = strtol(argv[1], NULL, 10)) <= 0))) {
        printf("usage: client [COUNT]   (COUNT readings, then exit; without it, until Ctrl+C)\n");
        return 2;
    }

    wchar_t path[MAX_PATH];
    if (!ReadLibraryPath(path, sizeof path))
        return 1;
    HMODULE aurx = LoadLibraryW(path);
    if (!aurx) {
        printf("Cannot load %ls (error %lu): reinstall Aurivex or correct %ls.\n", path, GetLastError(), LIBRARY_VALUE);
        return 1;
    }
    AurxGetHMDData getHMD = (AurxGetHMDData)(void *)GetProcAddress(aurx, "GetHMDData");
    AurxSetCentering setCentering = (AurxSetCentering)(void *)GetProcAddress(aurx, "SetCentering");
    if (!getHMD || !setCentering) {
        printf("%ls is not Aurx: it lacks GetHMDData or SetCentering.\n", path);
        return 1;
    }
    printf("Reading the HMD through %ls. Ctrl+Alt+R re-centres.\n", path);

    BOOL wasDown = FALSE;
    for (long n = 0; count == 0 || n < count; ++n) {
        HMDData hmd;
        /* Any result but 0 means no HMD (or no driver); the record is zeroed. */
        if (getHMD(&hmd) == AURX_OK)
            printf("HMD  yaw %7.2f  pitch %7.2f  roll %7.2f  position (%.3f, %.3f, %.3f) m\n", hmd.Yaw, hmd.Pitch,
                   hmd.Roll, hmd.X, hmd.Y, hmd.Z);
        else
            printf("HMD  not present\n");
        fflush(stdout);

        /* Once per press: the current orientation becomes the new zero. */
        BOOL down = KeyDown(VK_CONTROL) && KeyDown(VK_MENU) && KeyDown('R');
        if (down && !wasDown && setCentering(AURX_HMD) == AURX_OK) {
            printf("re-centred\n");
            fflush(stdout);
        }
        wasDown = down;
        Sleep(100);
    }
    FreeLibrary(aurx);
    return 0;
}
