// FTGetData of our client library against a plain copy of the 92-byte
// frame out of the same mapping, side by side; and how long a frame takes
// from the publisher's write to a game's read (p50, p99), with a game that
// polls without pause and one that polls every millisecond.
//
// The publisher here is a thread of this program that writes as Aurxconf
// freetrack does (under the mutex, 250 frames a second); the game calls the
// real library's export. Then end to end: the real Aurxconf freetrack reads
// the TestFeed driver, and the time from a pose change in the driver to the
// game's read of it, which includes the publisher's pacing, read at 250 Hz
// as the publisher once did beside today's default, side by side in one
// run; and the publisher's CPU, Wine's server's beside it, with the driver's
// pose changing 250 times a second and at rest.
#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "bench_clock.h"
#include "bench_cpu.h"
#include "ft_frame.h"
#include "ft_shared_win.h"
#include "test_feed.h"
#include "wine_test.h"

using namespace aurx::freetrack;
using aurx::test::BestNs;
using aurx::test::Now;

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
        MutexHold hold(shared.mutex, 16);
        CopyFrame(shared.heap, &out);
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
    uint32_t first = LoadDataId(shared.heap);
    std::thread publisher([&] {
        uint32_t id = first;
        double due = Now();
        for (int i = 0; i < frames; ++i) {
            due += 1.0 / 250;
            while (Now() < due)
                Sleep(due - Now() > 0.002 ? 1 : 0);
            MutexHold hold(shared.mutex, 5);
            id = NextDataId(id);
            written[id % written.size()] = Now();
            WriteFrame(shared.heap, FramePose{1, 2, 3, 4, 5, 6}, FramePose{1, 2, 3, 4, 5, 6}, id);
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

// The TestFeed driver's record, set from here.
class Feed {
public:
    Feed()
        : mapping_(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(FeedRecord), kFeedName)),
          feed_(static_cast<FeedRecord*>(MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, sizeof(FeedRecord))))
    {
        Set(HMDData{});
    }
    ~Feed()
    {
        UnmapViewOfFile(feed_);
        CloseHandle(mapping_);
    }
    void Set(const HMDData& hmd) { SetFeed(feed_, AURX_OK, hmd); }

private:
    HANDLE mapping_;
    FeedRecord* feed_;
};

struct EndToEnd {
    bool ok = false;
    Latency latency = {0, 0, 0};
    double restCpu = -1, restServer = -1, movingCpu = -1, movingServer = -1;  // shares of a core
    bool fromWindows = false;
};

// Under Wine from Linux's figures (GetProcessTimes of another process
// answers wrongly there), else from Windows.
double PublisherSeconds(aurx::test::Child& publisher, bool* fromWindows)
{
    // Its command line, as Linux keeps it: the arguments end in zeros.
    const double host = aurx::test::LinuxProcessSeconds(
        "cmdline", aurx::test::BinPath("Aurxconf.exe") + std::string(1, '\0') + "freetrack", "Aurxconf");
    *fromWindows = host < 0;
    bool perThread = false;
    return host >= 0 ? host : aurx::test::CpuSeconds(publisher.process(), publisher.pid(), &perThread);
}

// CPU share of the publisher and of Wine's server over seconds, with the
// driver's pose changing rate times a second (0: at rest).
void MeasureCpu(aurx::test::Child& publisher, Feed& feed, double rate, double seconds, bool* perThread, double* cpu,
                double* server)
{
    HMDData hmd = {};
    const double server0 = aurx::test::WineServerSeconds();
    const double cpu0 = PublisherSeconds(publisher, perThread), start = Now();
    double due = start;
    for (int i = 0; Now() - start < seconds && i < 1000000; ++i) {
        if (rate > 0) {
            hmd.Pitch = static_cast<double>(i % 170);
            feed.Set(hmd);
            due += 1.0 / rate;
        } else {
            due += 0.01;
        }
        while (Now() < due)
            Sleep(due - Now() > 0.002 ? 1 : 0);
    }
    const double wall = Now() - start;
    const double cpu1 = PublisherSeconds(publisher, perThread);
    const double server1 = aurx::test::WineServerSeconds();
    *cpu = (cpu1 - cpu0) / wall;
    *server = server0 >= 0 && server1 >= 0 ? (server1 - server0) / wall : -1;
}

// The real Aurxconf freetrack with these options, reading TestFeed: the
// time from a pose change in the driver to a game's read of it, then its
// CPU with the driver at 250 Hz and at rest.
EndToEnd MeasurePublisher(GetDataFn getData, Feed& feed, const char* options)
{
    EndToEnd e;
    feed.Set(HMDData{});
    aurx::test::Child publisher(L"\"" + aurx::test::WideFromAnsi(aurx::test::BinPath("Aurxconf.exe")) +
                                L"\" freetrack " + aurx::test::WideFromAnsi(options));
    if (!publisher.WaitForOutput("Publishing", 20000))
        return e;
    std::vector<double> delays;
    FTData frame;
    for (int i = 1; i <= 400; ++i) {
        HMDData hmd = {};
        hmd.Pitch = static_cast<double>(i % 170);
        const float want = FromHmd(hmd).Yaw;
        const double start = Now();
        feed.Set(hmd);
        bool seen = false;
        while (!seen && Now() - start < 1.0) {
            seen = getData(&frame) && frame.Yaw == want;
            if (!seen)
                Sleep(0);
        }
        if (seen)
            delays.push_back((Now() - start) * 1e6);
        // Changes at no fixed phase to the publisher's reads.
        Sleep(static_cast<DWORD>(i % 4));
    }
    std::sort(delays.begin(), delays.end());
    if (delays.empty())
        return e;
    e.ok = true;
    e.latency = {delays[delays.size() / 2], delays[delays.size() * 99 / 100], delays.size()};
    MeasureCpu(publisher, feed, 250, 3.0, &e.fromWindows, &e.movingCpu, &e.movingServer);
    // At rest once the publisher has found it so (after a second unchanged).
    Sleep(1500);
    MeasureCpu(publisher, feed, 0, 3.0, &e.fromWindows, &e.restCpu, &e.restServer);
    return e;
}

void PrintShares(const char* what, double cpu, double server)
{
    std::printf("    %-22s publisher %6.2f %% of a core", what, cpu * 100);
    if (server >= 0)
        std::printf(", wineserver meanwhile %6.2f %%", server * 100);
    std::printf("\n");
}

void PrintEndToEnd(GetDataFn getData)
{
    HKEY existing;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Aurivex", 0, KEY_READ, &existing) == ERROR_SUCCESS) {
        RegCloseKey(existing);
        std::printf("end to end: left out, HKCU\\Software\\Aurivex is in use in this prefix\n");
        return;
    }
    aurx::test::ConfigureBuiltDriver("TestFeed.dll");
    {
        Feed feed;
        struct Run {
            const char* name;
            const char* options;
            EndToEnd figures;
        } runs[] = {
            {"reading 250 times a second (the fixed 250 Hz publisher's pace)", "--rate 250", {}},
            {"reading up to 1000 times a second, writing each change (the default)", "", {}},
        };
        std::printf("driver pose to game, the real Aurxconf freetrack (game polling non-stop):\n");
        for (Run& r : runs) {
            r.figures = MeasurePublisher(getData, feed, r.options);
            if (!r.figures.ok) {
                std::printf("  %s: published nothing\n", r.name);
                continue;
            }
            std::printf("  %s:\n    p50 %8.1f us, p99 %8.1f us (%zu changes)\n", r.name, r.figures.latency.p50Us,
                        r.figures.latency.p99Us, r.figures.latency.frames);
            PrintShares("driver at 250 Hz:", r.figures.movingCpu, r.figures.movingServer);
            PrintShares("driver at rest:", r.figures.restCpu, r.figures.restServer);
        }
        if (runs[0].figures.ok && runs[1].figures.ok)
            std::printf("  p99 ratio, default / 250 Hz: %.2f (goal <= 0.33)\n",
                        runs[1].figures.latency.p99Us / runs[0].figures.latency.p99Us);
        std::printf("  (the publisher's CPU from %s)\n",
                    runs[1].figures.fromWindows ? "GetProcessTimes"
                                                : "Linux's /proc: Wine's own figures for another process are wrong");
    }
    aurx::test::DeleteConfig();
}

}  // namespace

int main()
{
    SharedHeap shared;
    if (OpenSharedHeap(OpenMode::Create, &shared) != ERROR_SUCCESS) {
        std::printf("bench_freetrack: cannot create the FreeTrack mapping\n");
        return 1;
    }
    aurx::test::Module client(aurx::test::BinPath(kClient));
    auto getData = client.Get<GetDataFn>("FTGetData");
    FTData probe;
    WriteFrame(shared.heap, FramePose{1, 2, 3, 4, 5, 6}, FramePose{1, 2, 3, 4, 5, 6}, 1);
    if (!getData || !getData(&probe)) {
        std::printf("bench_freetrack: %s does not read the mapping\n", kClient);
        return 1;
    }
    timeBeginPeriod(1);
    double plain = PlainCopyNs(shared.heap);
    const double fresh = GetDataNs(shared.heap, getData, true);
    plain = std::min(plain, PlainCopyNs(shared.heap));
    const double same = GetDataNs(shared.heap, getData, false);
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
