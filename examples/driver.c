/*
 * driver: the smallest driver with a moving device. Its HMD stands at eye
 * height and turns slowly to the left, 10 degrees a second, round and round;
 * it has no controllers.
 *
 * A driver is a DLL with exactly three undecorated exports (ordinals 1-3,
 * see api/driver.def): GetHMDData, GetControllersData, SetControllerData.
 * Aurx loads it from the registry (Drivers + Driver64, or Driver for x86)
 * and calls it on the client's thread. The rules every driver keeps:
 *   - fill the caller's records in place and keep no pointer to them;
 *   - answer 0 when the device is there, 1 when it is not, and then zero
 *     every field (never the two gap bytes after Buttons);
 *   - do nothing in DllMain that waits for a thread, and set up anything
 *     expensive on the first call instead;
 *   - stay silent: no windows, no console output.
 * Check a new driver with the settings program's driver checker.
 */
#include <windows.h>

#include <math.h>

#include "aurx.h"

static const double kDegreesPerMillisecond = 0.010;
static const double kEyeHeight = 1.70; /* metres */

/* Process-wide state, zero at load: the time of the first reading. */
static BOOL g_started;
static ULONGLONG g_startTime;

int32_t AURX_CALL GetHMDData(HMDData *hmd)
{
    ULONGLONG now = GetTickCount64();
    if (!g_started) {
        g_started = TRUE;
        g_startTime = now;
    }
    /* Angles stay in [-180, 180], as clients expect. */
    double yaw = fmod((double)(now - g_startTime) * kDegreesPerMillisecond, 360.0);
    if (yaw > 180.0)
        yaw -= 360.0;
    hmd->X = 0.0;
    hmd->Y = kEyeHeight;
    hmd->Z = 0.0;
    hmd->Yaw = yaw;
    hmd->Pitch = 0.0;
    hmd->Roll = 0.0;
    return AURX_OK;
}

static void ZeroController(ControllerData *c)
{
    /* Field by field: the gap at bytes 50-51 belongs to nobody. */
    c->X = c->Y = c->Z = 0.0;
    c->Yaw = c->Pitch = c->Roll = 0.0;
    c->Buttons = 0;
    c->Trigger = c->AxisX = c->AxisY = 0.0f;
}

int32_t AURX_CALL GetControllersData(ControllerData *first, ControllerData *second)
{
    ZeroController(first);
    ZeroController(second);
    return AURX_NO_DEVICE;
}

int32_t AURX_CALL SetControllerData(int32_t index, uint8_t speed)
{
    (void)index;
    (void)speed;
    return AURX_NO_DEVICE; /* no controllers, so no rumble */
}
