// The record behind the TestFeed driver, shared by the tests that set it.
// Windows only: the processes share it through a named mapping.
#pragma once
#include <windows.h>

#include "aurx.h"

constexpr const char* kFeedName = "AurivexTestHmdFeed";

struct FeedRecord {
    int32_t Result;  // what GetHMDData answers; anything but 0 is "no HMD"
    LONG Sequence;   // odd while the writer changes the record
    HMDData Hmd;
};

// The writer's side: the driver never keeps half of a change.
inline void SetFeed(FeedRecord* feed, int32_t result, const HMDData& hmd)
{
    InterlockedIncrement(&feed->Sequence);
    volatile double* to = &feed->Hmd.X;
    const double from[6] = {hmd.X, hmd.Y, hmd.Z, hmd.Yaw, hmd.Pitch, hmd.Roll};
    for (int i = 0; i < 6; ++i)
        to[i] = from[i];
    *static_cast<volatile int32_t*>(&feed->Result) = result;
    InterlockedIncrement(&feed->Sequence);
}

// The driver's side, through a read-only view: false when the writer kept
// overtaking it.
inline bool ReadFeed(const FeedRecord* feed, int32_t* result, HMDData* hmd)
{
    const volatile LONG* sequence = &feed->Sequence;
    for (int tries = 0; tries < 1000; ++tries) {
        const LONG before = *sequence;
        if (before & 1)
            continue;
        MemoryBarrier();
        const volatile double* from = &feed->Hmd.X;
        double* to[6] = {&hmd->X, &hmd->Y, &hmd->Z, &hmd->Yaw, &hmd->Pitch, &hmd->Roll};
        for (int i = 0; i < 6; ++i)
            *to[i] = from[i];
        *result = *static_cast<const volatile int32_t*>(&feed->Result);
        MemoryBarrier();
        if (*sequence == before)
            return true;
    }
    return false;
}
