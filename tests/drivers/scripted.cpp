// TestScripted: a driver whose answers the test sets through extra exports.
// Tests load it by the same path as Aurx does, so both share one module.
#include "aurx.h"

static HMDData ScriptHMD;
static ControllerData ScriptFirst, ScriptSecond;
static int32_t ReadResult;
static int32_t RumbleResult;
static int32_t LastIndex = -1, LastSpeed = -1, RumbleCalls;

extern "C" {

void AURX_CALL TestScript(const HMDData* hmd, const ControllerData* first, const ControllerData* second,
                          int32_t readResult, int32_t rumbleResult)
{
    ScriptHMD = *hmd;
    ScriptFirst = *first;
    ScriptSecond = *second;
    ReadResult = readResult;
    RumbleResult = rumbleResult;
}

int32_t AURX_CALL TestRumbleLog(int32_t* index, int32_t* speed)
{
    *index = LastIndex;
    *speed = LastSpeed;
    return RumbleCalls;
}

int32_t AURX_CALL GetHMDData(HMDData* hmd)
{
    *hmd = ScriptHMD;
    return ReadResult;
}

// Field by field: a driver never writes the gap after Buttons.
static void CopyController(ControllerData* to, const ControllerData& from)
{
    to->X = from.X;
    to->Y = from.Y;
    to->Z = from.Z;
    to->Yaw = from.Yaw;
    to->Pitch = from.Pitch;
    to->Roll = from.Roll;
    to->Buttons = from.Buttons;
    to->Trigger = from.Trigger;
    to->AxisX = from.AxisX;
    to->AxisY = from.AxisY;
}

int32_t AURX_CALL GetControllersData(ControllerData* first, ControllerData* second)
{
    CopyController(first, ScriptFirst);
    CopyController(second, ScriptSecond);
    return ReadResult;
}

int32_t AURX_CALL SetControllerData(int32_t index, uint8_t speed)
{
    LastIndex = index;
    LastSpeed = speed;
    ++RumbleCalls;
    return RumbleResult;
}

}  // extern "C"
