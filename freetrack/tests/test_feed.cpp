// TestFeed: a driver whose HMD answer another process sets through the
// mapping "AurivexTestHmdFeed", so a test can change what a publisher in
// another process reads. No feed: no HMD.
#include <windows.h>

#include "aurx.h"
#include "test_feed.h"
#include "records.h"

namespace {

const FeedRecord* g_feed = nullptr;

const FeedRecord* Feed()
{
    if (!g_feed) {
        HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, kFeedName);
        if (mapping) {
            g_feed = static_cast<const FeedRecord*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(FeedRecord)));
            CloseHandle(mapping);  // the view keeps it
        }
    }
    return g_feed;
}

}  // namespace

extern "C" {

int32_t AURX_CALL GetHMDData(HMDData* hmd)
{
    const FeedRecord* feed = Feed();
    int32_t result = AURX_NO_DEVICE;
    if (!feed || !ReadFeed(feed, &result, hmd) || result != AURX_OK) {
        ZeroHMD(hmd);
        return AURX_NO_DEVICE;
    }
    return AURX_OK;
}

int32_t AURX_CALL GetControllersData(ControllerData* first, ControllerData* second)
{
    ZeroController(first);
    ZeroController(second);
    return AURX_NO_DEVICE;
}

int32_t AURX_CALL SetControllerData(int32_t, uint8_t)
{
    return AURX_NO_DEVICE;
}

}  // extern "C"
