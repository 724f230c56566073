// The record behind the TestFeed driver, shared by the tests that set it.
// Windows only: the processes share it through a named mapping.
#pragma once
#include <windows.h>

#include "aurx.h"

constexpr const char* kFeedName = "AurivexTestHmdFeed";

struct FeedRecord {
    int32_t result;  // what GetHMDData answers; anything but 0 is "no HMD"
    LONG sequence;   // odd while the writer changes the record
    HMDData hmd;
};

// The writer's side: the driver never keeps half of a change.
inline void SetFeed(FeedRecord* feed, int32_t result, const HMDData& hmd)
{
    InterlockedIncrement(&feed->sequence);
    volatile double* to = &feed->hmd.X;
    const double from[6] = {hmd.X, hmd.Y, hmd.Z, hmd.Yaw, hmd.Pitch, hmd.Roll};
    for (int i = 0; i < 6; ++i)
        to[i] = from[i];
    *static_cast<volatile int32_t*>(&feed->result) = result;
    InterlockedIncrement(&feed->sequence);
}

// The driver's side, through a read-only view: false when the writer kept
// overtaking it.
inline bool ReadFeed(const FeedRecord* feed, int32_t* result, HMDData* hmd)
{
    const volatile LONG* sequence = &feed->sequence;
    for (int tries = 0; tries < 1000; ++tries) {
        const LONG before = *sequence;
        if (before & 1)
            continue;
        MemoryBarrier();
        const volatile double* from = &feed->hmd.X;
        double* to[6] = {&hmd->X, &hmd->Y, &hmd->Z, &hmd->Yaw, &hmd->Pitch, &hmd->Roll};
        for (int i = 0; i < 6; ++i)
            *to[i] = from[i];
        *result = *static_cast<const volatile int32_t*>(&feed->result);
        MemoryBarrier();
        if (*sequence == before)
            return true;
    }
    return false;
}
