// Zeroing of the shared records, field by field.
//
// A party that answers "no device" zeroes every field it owns and never the
// 2-byte gap after Buttons, so the record is never cleared with memset.
#pragma once
#include "aurx.h"

inline void ZeroHMD(HMDData* r)
{
    r->X = 0.0;
    r->Y = 0.0;
    r->Z = 0.0;
    r->Yaw = 0.0;
    r->Pitch = 0.0;
    r->Roll = 0.0;
}

inline void ZeroController(ControllerData* r)
{
    r->X = 0.0;
    r->Y = 0.0;
    r->Z = 0.0;
    r->Yaw = 0.0;
    r->Pitch = 0.0;
    r->Roll = 0.0;
    r->Buttons = 0;
    r->Trigger = 0.0f;
    r->AxisX = 0.0f;
    r->AxisY = 0.0f;
}
