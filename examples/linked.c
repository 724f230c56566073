/*
 * linked: a client that links Aurx's import library instead of loading Aurx
 * by the path in the registry. Windows loads Aurx.dll when the program
 * starts, from the program's folder or PATH, so either put the program
 * beside Aurx.dll or add Aurx.dll's folder (x64\ or x86\ of the installed
 * tree) to PATH. It reads every device once, re-centres the HMD, and reads
 * the HMD again.
 *
 * Build it with AURX_IMPORT defined and the import library of its own
 * bitness: lib/x64 or lib/x86 of the installed tree (libAurx.dll.a for
 * MinGW-w64, Aurx.lib for Visual C++).
 */
#include <stdio.h>

#include "aurx.h"

static void PrintAngles(const char *what, int32_t result, double yaw, double pitch, double roll)
{
    printf("%s: result %d  yaw %.2f pitch %.2f roll %.2f deg\n", what, (int)result, yaw, pitch, roll);
}

int main(void)
{
    HMDData hmd;
    ControllerData first, second;
    int32_t hmdResult, controllersResult, centred;

    /* Any result but 0 means "absent": the records are then zeroed. */
    hmdResult = GetHMDData(&hmd);
    PrintAngles("HMD", hmdResult, hmd.Yaw, hmd.Pitch, hmd.Roll);
    controllersResult = GetControllersData(&first, &second);
    PrintAngles("Controller 1", controllersResult, first.Yaw, first.Pitch, first.Roll);
    PrintAngles("Controller 2", controllersResult, second.Yaw, second.Pitch, second.Roll);

    /* 0 with a driver, 1 without; the zero belongs to this process only. */
    centred = SetCentering(AURX_HMD);
    printf("SetCentering(AURX_HMD): %d\n", (int)centred);
    hmdResult = GetHMDData(&hmd);
    PrintAngles("HMD after centring", hmdResult, hmd.Yaw, hmd.Pitch, hmd.Roll);
    return 0;
}
