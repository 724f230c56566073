// FTGetData of our client library against a plain copy of the 92-byte
// frame out of the same mapping, side by side; and how long a frame takes
// from the publisher's write to a game's read (p50, p99), with a game that
// polls without pause and one that polls every millisecond.
//
// The publisher here is a thread of this program that writes as Aurxconf
// freetrack does (under the mutex, 250 frames a second); the game calls the
// real library's export. Then end to end: the real Aurxconf freetrack reads
// the TestFeed driver, and the time from a pose change in the driver to the
// game's read of it, which includes the publisher's pacing.
#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "bench_clock.h"
#include "ft_frame.h"
#include "ft_shared_win.h"
#include "test_feed.h"
#include "wine_test.h"

using namespace aurx::freetrack;
using winetest::BestNs;
using winetest::Now;

namespace {

#ifdef _WIN64
const char* const kClient = "FreeTrackClient64.dll";
#else
const char* const kClient = "FreeTrackClient.dll";
#endif

typedef BOOL(__stdcall* GetDataFn)(FTData*);

volatile uint32_t g_sink;

// A new frame before every read: both loops pay the same store, so the
// ratio is that of the reads.
double PlainCopyNs(FTHeap* heap)
{
    FTData out;
    uint32_t id = 1;
    return BestNs(2000000, 7, [&](int) {
        heap->Data.DataID.store(id = NextDataId(id), std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        std::memcpy(&out, static_cast<const void*>(&heap->Data), sizeof out);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        g_sink = out.DataID;
    });
}

double GetDataNs(FTHeap* heap, GetDataFn getData, bool newFrames)
{
    FTData out;
    uint32_t id = 1;
    return BestNs(2000000, 7, [&](int) {
        if (newFrames)
            heap->Data.DataID.store(id = NextDataId(id), std::memory_order_relaxed);
        g_sink = getData(&out);
    });
}

// What each read costs a client that takes the mutex, as other FreeTrack
// clients do.
double MutexReadNs(const SharedHeap& shared)
{
    FTData out;
    return BestNs(20000, 5, [&](int) {
        MutexHold hold(shared.Mutex, 16);
        CopyFrame(shared.Heap, &out);
        g_sink = out.DataID;
    });
}

struct Latency {
    double p50Us, p99Us;
    size_t frames;
};

Latency PublishToRead(const SharedHeap& shared, GetDataFn getData, DWORD pollSleepMs, double seconds)
{
    const int frames = static_cast<int>(seconds * 250);
    std::vector<double> written(static_cast<size_t>(kDataIdLimit > 100000 ? 100000 : kDataIdLimit), 0.0);
    std::atomic<bool> done{false};
    uint32_t first = LoadDataId(shared.Heap);
    std::thread publisher([&] {
        uint32_t id = first;
        double due = Now();
        for (int i = 0; i < frames; ++i) {
            due += 1.0 / 250;
            while (Now() < due)
                Sleep(due - Now() > 0.002 ? 1 : 0);
            MutexHold hold(shared.Mutex, 5);
            id = NextDataId(id);
            written[id % written.size()] = Now();
            WriteFrame(shared.Heap, FramePose{1, 2, 3, 4, 5, 6}, FramePose{1, 2, 3, 4, 5, 6}, id);
        }
        done = true;
    });
    std::vector<double> delays;
    FTData out;
    const double deadline = Now() + seconds + 5;
    while (!done && Now() < deadline) {
        if (getData(&out)) {
            const double seen = Now();
            const double at = written[out.DataID % written.size()];
            if (at > 0)
                delays.push_back((seen - at) * 1e6);
        }
        Sleep(pollSleepMs);
    }
    publisher.join();
    std::sort(delays.begin(), delays.end());
    if (delays.empty())
        return {0, 0, 0};
    return {delays[delays.size() / 2], delays[delays.size() * 99 / 100], delays.size()};
}

void PrintEndToEnd(GetDataFn getData)
{
    HKEY existing;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Aurivex", 0, KEY_READ, &existing) == ERROR_SUCCESS) {
        RegCloseKey(existing);
        std::printf("end to end: left out, HKCU\\Software\\Aurivex is in use in this prefix\n");
        return;
    }
    winetest::ConfigureBuiltDriver("TestFeed.dll");
    HANDLE mapping =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(FeedRecord), kFeedName);
    auto* feed = static_cast<FeedRecord*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(FeedRecord)));
    feed->Hmd = HMDData{};
    feed->Result = AURX_OK;
    std::vector<double> delays;
    {
        winetest::Child publisher(L"\"" + winetest::WideFromAnsi(winetest::BinPath("Aurxconf.exe")) +
                                  L"\" freetrack --rate 250");
        FTData frame;
        if (publisher.WaitForOutput("Publishing", 20000)) {
            for (int i = 1; i <= 300; ++i) {
                HMDData hmd = {};
                hmd.Pitch = static_cast<double>(i % 170);
                const float want = FromHmd(hmd).Yaw;
                const double start = Now();
                InterlockedExchange(reinterpret_cast<volatile LONG*>(&feed->Result), AURX_NO_DEVICE);
                feed->Hmd = hmd;
                InterlockedExchange(reinterpret_cast<volatile LONG*>(&feed->Result), AURX_OK);
                bool seen = false;
                while (!seen && Now() - start < 1.0) {
                    seen = getData(&frame) && frame.Yaw == want;
                    if (!seen)
                        Sleep(0);
                }
                if (seen)
                    delays.push_back((Now() - start) * 1e6);
                Sleep(static_cast<DWORD>(i % 4));
            }
        }
    }
    UnmapViewOfFile(feed);
    CloseHandle(mapping);
    winetest::DeleteConfig();
    std::sort(delays.begin(), delays.end());
    if (delays.empty()) {
        std::printf("end to end: Aurxconf freetrack published nothing\n");
        return;
    }
    std::printf("driver pose to game, Aurxconf freetrack at 250 Hz: p50 %8.1f us, p99 %8.1f us (%zu changes)\n",
                delays[delays.size() / 2], delays[delays.size() * 99 / 100], delays.size());
}

}  // namespace

int main()
{
    SharedHeap shared;
    if (OpenSharedHeap(OpenMode::kCreate, &shared) != ERROR_SUCCESS) {
        std::printf("bench_freetrack: cannot create the FreeTrack mapping\n");
        return 1;
    }
    winetest::Module client(winetest::BinPath(kClient));
    auto getData = client.Get<GetDataFn>("FTGetData");
    FTData probe;
    WriteFrame(shared.Heap, FramePose{1, 2, 3, 4, 5, 6}, FramePose{1, 2, 3, 4, 5, 6}, 1);
    if (!getData || !getData(&probe)) {
        std::printf("bench_freetrack: %s does not read the mapping\n", kClient);
        return 1;
    }
    timeBeginPeriod(1);
    double plain = PlainCopyNs(shared.Heap);
    const double fresh = GetDataNs(shared.Heap, getData, true);
    plain = std::min(plain, PlainCopyNs(shared.Heap));
    const double same = GetDataNs(shared.Heap, getData, false);
    const double mutex = MutexReadNs(shared);
    std::printf("plain copy of the 92-byte frame:      %8.2f ns\n", plain);
    std::printf("FTGetData, a new frame each call:     %8.2f ns\n", fresh);
    std::printf("ratio FTGetData / plain copy:         %8.2f (target <= 3)\n", fresh / plain);
    std::printf("FTGetData, no new frame (FALSE):      %8.2f ns\n", same);
    std::printf("a read under the mutex instead:       %8.2f ns (%.0f x the plain copy)\n", mutex, mutex / plain);
    for (DWORD pause : {0u, 1u}) {
        const Latency l = PublishToRead(shared, getData, pause, 3.0);
        std::printf("publish to read, game polling %s: p50 %8.1f us, p99 %8.1f us (%zu frames at 250 Hz)\n",
                    pause ? "every 1 ms" : "non-stop  ", l.p50Us, l.p99Us, l.frames);
    }
    PrintEndToEnd(getData);
    timeEndPeriod(1);
    client.Free();
    CloseSharedHeap(&shared);
    return 0;
}
