// The record behind the TestFeed driver, shared by the tests that set it.
#pragma once
#include "aurx.h"

constexpr const char* kFeedName = "AurivexTestHmdFeed";

struct FeedRecord {
    int32_t Result;  // what GetHMDData answers; anything but 0 is "no HMD"
    int32_t Padding;
    HMDData Hmd;
};
