// The core's threads under ThreadSanitizer: readers hammering while the
// polling thread publishes, and concurrent first calls.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "direct_report.h"
#include "orbsense.h"
#include "standin.h"

using namespace aurx::orbsense;

namespace {

std::thread g_pollThread;

bool StartThread(Service& s)
{
    g_pollThread = std::thread([&s] { PollService(s); });
    return true;
}

void JoinThread(Service&)
{
    g_pollThread.join();
}

void RunReaders(int count, const std::function<void()>& read)
{
    std::vector<std::thread> readers;
    for (int i = 0; i < count; ++i)
        readers.emplace_back(read);
    for (auto& r : readers)
        r.join();
}

// Fields tied together by a checksum; a copy that mixes two publications
// does not add up.
struct Payload {
    uint32_t serial;
    uint32_t fields[26];
    uint32_t sum;
};

Payload MakePayload(uint32_t serial)
{
    Payload p;
    p.serial = serial;
    p.sum = serial;
    for (uint32_t i = 0; i < 26; ++i) {
        p.fields[i] = serial * 2654435761u + i;
        p.sum += p.fields[i] * (i + 1);
    }
    return p;
}

bool AddsUp(const Payload& p)
{
    uint32_t sum = p.serial;
    for (uint32_t i = 0; i < 26; ++i)
        sum += p.fields[i] * (i + 1);
    return sum == p.sum && p.fields[25] == p.serial * 2654435761u + 25;
}

TEST(OrbsenseSampleRing, ReadersNeverSeeATornPayload)
{
    static SampleRing<Payload> ring;
    std::atomic<bool> done{false};
    std::atomic<int> torn{0}, backwards{0};
    std::thread writer([&] {
        for (uint32_t serial = 1; serial <= 300000; ++serial)
            ring.Publish(MakePayload(serial));
        done = true;
    });
    RunReaders(4, [&] {
        uint32_t last = 0;
        Payload p;
        while (!done) {
            ring.Read(p);
            if (p.serial == 0 && p.sum == 0)
                continue;  // before the first publication: all zero
            torn += !AddsUp(p);
            backwards += p.serial < last;
            last = p.serial;
        }
    });
    writer.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(backwards.load(), 0);
    Payload p;
    ring.Read(p);
    EXPECT_EQ(p.serial, 300000u);
}

// Every field a reader gets for one device comes from one polling cycle:
// the stand-in moves each device to (n, n, n) and derives the controller's
// inputs from n.
TEST(OrbsenseService, ReadersGetOneCycleWhilePolling)
{
    static Service service;
    StandIn_Reset();
    const int32_t hmd[] = {7}, controllers[] = {1, 2};
    StandIn_SetDevices(1, hmd, 2, controllers);
    StandIn_SetAnimate(1);
    EnsureConnected(service, StartThread);

    std::atomic<int> mixed{0}, reads{0};
    // At least 1.5 s and 100 reads, however few a busy machine gives.
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::milliseconds(1500), latest = start + std::chrono::seconds(30);
    RunReaders(4, [&] {
        HMDData h;
        ControllerData c[2];
        for (auto now = start; now < end || (reads <= 100 && now < latest); now = std::chrono::steady_clock::now()) {
            ASSERT_EQ(ReadHMD(service, &h), AURX_OK);
            mixed += h.X != h.Y || h.Y != h.Z;
            ASSERT_EQ(ReadControllers(service, &c[0], &c[1]), AURX_OK);
            for (int i = 0; i < 2; ++i) {
                const long n = std::lround(c[i].X * 100);
                const uint16_t bit = i == 0 ? 1 : 16;  // the state at 880
                mixed += c[i].X != c[i].Y || c[i].Y != c[i].Z;
                mixed += c[i].Trigger != static_cast<float>((n & 255) * 0.003921568627451);
                mixed += c[i].Buttons != ((n & 1) ? bit : 0);
            }
            ++reads;
        }
    });
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_GT(StandIn_Count(StandIn_Update, -1), 100);
    EXPECT_GT(reads.load(), 100);

    StopService(service, JoinThread);
    StandInCall log[StandIn_LogSize];
    const int32_t n = StandIn_Calls(log, StandIn_LogSize);
    ASSERT_GE(n, 7);
    const int32_t expected[][2] = {{StandIn_StopHmdDataStream, 7},
                                   {StandIn_FreeHmdListener, 7},
                                   {StandIn_StopControllerDataStream, 1},
                                   {StandIn_FreeControllerListener, 1},
                                   {StandIn_StopControllerDataStream, 2},
                                   {StandIn_FreeControllerListener, 2},
                                   {StandIn_Shutdown, -1}};
    ASSERT_EQ(n, 9 + 7) << "the connection, then the unload steps only";
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(log[n - 7 + i].op, expected[i][0]) << i;
        EXPECT_EQ(log[n - 7 + i].id, expected[i][1]) << i;
    }
}

// Waits until `cycles` more polling cycles have begun (bounded in time), so
// that whatever was scripted before has been polled and published.
bool WaitCycles(int64_t cycles)
{
    const int64_t target = StandIn_Count(StandIn_Update, -1) + cycles;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (StandIn_Count(StandIn_Update, -1) < target)
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        else
            std::this_thread::yield();
    return true;
}

// The whole read path, the polling thread's conversion and re-basing
// included, against converting on every read: the first reads take the
// bases and re-base themselves; later ones find samples the polling thread
// re-based. Poses are random, unit or not, with exact components at times.
TEST(OrbsenseService, ReadsReportWhatTheDirectConversionGives)
{
    static Service service;
    StandIn_Reset();
    const int32_t hmd[] = {7}, controllers[] = {1, 2};
    StandIn_SetDevices(1, hmd, 2, controllers);
    std::mt19937 random(12);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), wide(-300.0f, 300.0f);
    const float kExact[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 2.0f};
    auto next = [&] {
        DevicePose p;
        for (float& v : p.position)
            v = wide(random);
        for (float& v : p.orientation)
            v = random() % 4 == 0 ? kExact[random() % 6] : unit(random);
        return p;
    };
    auto script = [](const DevicePose* p) {
        StandIn_SetPose(1, 7, p[0].position, p[0].orientation);
        StandIn_SetPose(0, 1, p[1].position, p[1].orientation);
        StandIn_SetPose(0, 2, p[2].position, p[2].orientation);
    };
    const DevicePose first[3] = {next(), next(), next()};  // HMD, controllers 1 and 2
    script(first);
    EnsureConnected(service, StartThread);
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(testing::Message() << "reading " << i);
        DevicePose now[3] = {first[0], first[1], first[2]};
        if (i > 0) {
            for (DevicePose& p : now)
                p = next();
            script(now);
        }
        ASSERT_TRUE(WaitCycles(3));
        HMDData h;
        ControllerData c[2];
        ASSERT_EQ(ReadHMD(service, &h), AURX_OK);
        ASSERT_EQ(ReadControllers(service, &c[0], &c[1]), AURX_OK);
        const HMDData expectedHmd = DirectReport(now[0], first[0]);
        EXPECT_TRUE(SamePose(expectedHmd, h)) << PoseText(expectedHmd) << " against " << PoseText(h);
        for (int k = 0; k < 2; ++k) {
            ControllerData expected;
            DirectReport(now[k + 1], first[k + 1], &expected);
            EXPECT_TRUE(SamePose(expected, c[k]))
                << "controller " << k + 1 << ": " << PoseText(expected) << " against " << PoseText(c[k]);
        }
    }
    StopService(service, JoinThread);
}

TEST(OrbsenseService, ConcurrentFirstCallsConnectOnce)
{
    static Service service;
    StandIn_Reset();
    const int32_t hmd[] = {3};
    StandIn_SetDevices(1, hmd, 0, nullptr);
    StandIn_SetInitializeDelay(50);
    std::atomic<bool> go{false};
    std::atomic<int> present{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < 8; ++i)
        callers.emplace_back([&] {
            while (!go)
                std::this_thread::yield();
            HMDData h;
            EnsureConnected(service, StartThread);
            present += ReadHMD(service, &h) == AURX_OK;
        });
    go = true;  // all at once
    for (auto& c : callers)
        c.join();
    EXPECT_EQ(StandIn_Count(StandIn_Initialize, -1), 1);
    EXPECT_EQ(StandIn_Count(StandIn_StartHmdDataStream, 3), 1);
    EXPECT_EQ(present.load(), 8) << "later first callers wait for the connection";
    StopService(service, JoinThread);
    EXPECT_EQ(StandIn_Count(StandIn_Shutdown, -1), 1);
}

}  // namespace
