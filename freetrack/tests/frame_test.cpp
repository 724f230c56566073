#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "ft_frame.h"

using namespace aurx::freetrack;

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;

TEST(FreeTrackPose, RadiansMillimetresAndOpentrackSigns)
{
    struct Case {
        double pose[6];  // TX, TY, TZ cm; Yaw, Pitch, Roll degrees
        float yaw, pitch, roll, x, y, z;
    } cases[] = {
        {{1.5, -6, 3.7, 25, 10, 45}, float(-25 * kDeg), float(-10 * kDeg), float(45 * kDeg), 15, -60, 37},
        {{0, 0, 0, -180, -90, 180}, float(180 * kDeg), float(90 * kDeg), float(180 * kDeg), 0, 0, 0},
        // Just short of a right angle up, as games tuned to opentrack expect.
        {{0, 0, 0, 0, 90, 0}, 0, float(-89.86 * kDeg), 0, 0, 0, 0},
        {{0, 0, 0, 0, 89.9, 0}, 0, float(-89.86 * kDeg), 0, 0, 0, 0},
        {{0, 0, 0, 0, 89.8, 0}, 0, float(-89.8 * kDeg), 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const FramePose p = FromOpentrackPose(c.pose);
        EXPECT_FLOAT_EQ(p.Yaw, c.yaw);
        EXPECT_FLOAT_EQ(p.Pitch, c.pitch);
        EXPECT_FLOAT_EQ(p.Roll, c.roll);
        EXPECT_FLOAT_EQ(p.X, c.x);
        EXPECT_FLOAT_EQ(p.Y, c.y);
        EXPECT_FLOAT_EQ(p.Z, c.z);
    }
}

TEST(FreeTrackFrame, DataIdNeverZeroNorBusyAndBelowTheLimitOthersReset)
{
    EXPECT_EQ(NextDataId(0), 1u);
    EXPECT_EQ(NextDataId(41), 42u);
    EXPECT_EQ(NextDataId(kDataIdLimit - 2), kDataIdLimit - 1);
    EXPECT_EQ(NextDataId(kDataIdLimit - 1), 1u);
    EXPECT_EQ(NextDataId(7 | kBusyBit), 8u);             // a writer that died mid-frame
    EXPECT_EQ(NextDataId(0xFFFFFFFFu & ~kBusyBit), 1u);  // left huge by another tracker
}

TEST(FreeTrackFrame, WriteThenReadLeavesTheRestOfTheRecordAlone)
{
    FTHeap heap;
    std::memset(&heap, 0x5A, sizeof heap);
    heap.Data.DataID = 6;
    WriteFrame(&heap, FramePose{1, 2, 3, 4, 5, 6}, 7);
    EXPECT_EQ(heap.Data.DataID, 7u);
    const float raw[] = {heap.Data.RawYaw, heap.Data.RawPitch, heap.Data.RawRoll,
                         heap.Data.RawX,   heap.Data.RawY,     heap.Data.RawZ};
    const float pose[] = {heap.Data.Yaw, heap.Data.Pitch, heap.Data.Roll, heap.Data.X, heap.Data.Y, heap.Data.Z};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(pose[i], float(i + 1));
        EXPECT_EQ(raw[i], float(i + 1));
    }
    // Camera size, points and the game's fields are not the writer's.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&heap);
    for (size_t i = 4; i < 12; ++i)
        EXPECT_EQ(bytes[i], 0x5A) << i;
    for (size_t i = 60; i < sizeof heap; ++i)
        EXPECT_EQ(bytes[i], 0x5A) << i;

    FTData out;
    std::memset(&out, 0, sizeof out);
    EXPECT_EQ(TryReadFrame(&heap, 7, &out), ReadResult::kSame);
    EXPECT_EQ(out.DataID, 0u);  // untouched
    ASSERT_EQ(TryReadFrame(&heap, 6, &out), ReadResult::kCopied);
    EXPECT_EQ(std::memcmp(&out, &heap.Data, sizeof out), 0);
    heap.Data.DataID = 8 | kBusyBit;
    EXPECT_EQ(TryReadFrame(&heap, 7, &out), ReadResult::kContended);
}

// A writer thread rewrites the frame as fast as it can, each frame's six
// values equal to its id; a reader must never keep a mixed frame.
TEST(FreeTrackFrame, ReaderNeverKeepsAHalfWrittenFrame)
{
    FTHeap heap = {};
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        uint32_t id = 0;
        while (!stop.load(std::memory_order_relaxed)) {
            id = NextDataId(id);
            const float v = float(id % 4096);
            WriteFrame(&heap, FramePose{v, v, v, v, v, v}, id);
        }
    });
    int copied = 0, torn = 0;
    uint32_t last = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int i = 0; i < 2000000 && copied < 20000 && std::chrono::steady_clock::now() < deadline; ++i) {
        FTData out;
        if (TryReadFrame(&heap, last, &out) != ReadResult::kCopied)
            continue;
        ++copied;
        last = out.DataID;
        const float v = float(out.DataID % 4096);
        const float all[] = {out.Yaw,    out.Pitch,    out.Roll,    out.X,    out.Y,    out.Z,
                             out.RawYaw, out.RawPitch, out.RawRoll, out.RawX, out.RawY, out.RawZ};
        for (float f : all)
            torn += f != v;
    }
    stop = true;
    writer.join();
    EXPECT_GT(copied, 0);
    EXPECT_EQ(torn, 0);
}

}  // namespace
