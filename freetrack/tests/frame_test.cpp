/*
 * Checks the frame functions in one process, without a second thread: the pose conversion against
 * written-out values, the DataID sequence at its ends, and writing, reading and starting on a
 * record prefilled with 0x5A. The fill makes stray writes visible, since the bytes a function does
 * not own must still hold it afterwards.
 */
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
    // First case traced: 1.5, -6, 3.7 cm become 15, -60, 37 mm; yaw 25 and pitch 10 change sign,
    // roll 45 does not.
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
    // 0x7FFFFFFF lies above kDataIdLimit without the busy bit, so the sequence starts again at 1.
    EXPECT_EQ(NextDataId(0xFFFFFFFFu & ~kBusyBit), 1u);  // left huge by another tracker
}

TEST(FreeTrackPose, TheRawPoseKeepsPitchsSignAndTheRightAngle)
{
    // Pitch is exactly 90 here: the raw pose gives it as it is, where the pose fields would stop
    // at 89.86 and turn the sign.
    const double pose[6] = {1.5, -6, 3.7, 25, 90, 45};
    const FramePose raw = RawFromOpentrackPose(pose);
    EXPECT_FLOAT_EQ(raw.Yaw, float(-25 * kDeg));
    EXPECT_FLOAT_EQ(raw.Pitch, float(90 * kDeg));
    EXPECT_FLOAT_EQ(raw.Roll, float(45 * kDeg));
    EXPECT_FLOAT_EQ(raw.X, 15);
    EXPECT_FLOAT_EQ(raw.Y, -60);
    EXPECT_FLOAT_EQ(raw.Z, 37);
}

// The mapping as other processes leave it: any bytes.
struct MappedHeap {
    explicit MappedHeap(unsigned char fill) { std::memset(bytes, fill, sizeof bytes); }
    FTHeap* heap() { return reinterpret_cast<FTHeap*>(bytes); }
    const unsigned char* begin() const { return bytes; }
    // Aligned as FTHeap, since the atomics seen through heap() need their own alignment, which a
    // plain byte array does not promise.
    alignas(FTHeap) unsigned char bytes[sizeof(FTHeap)];
};

TEST(FreeTrackFrame, WriteThenReadLeavesTheRestOfTheRecordAlone)
{
    MappedHeap mapped(0x5A);
    FTHeap* heap = mapped.heap();
    // The id before the written one, so that the reads below can ask with last as 6 (new) and as 7
    // (seen).
    heap->Data.DataID.store(6);
    WriteFrame(heap, FramePose{1, 2, 3, 4, 5, 6}, FramePose{-1, -2, -3, -4, -5, -6}, 7);
    EXPECT_EQ(heap->Data.DataID.load(), 7u);
    FTData plain;
    std::memcpy(&plain, mapped.begin(), sizeof plain);
    const float pose[] = {plain.Yaw, plain.Pitch, plain.Roll, plain.X, plain.Y, plain.Z};
    const float raw[] = {plain.RawYaw, plain.RawPitch, plain.RawRoll, plain.RawX, plain.RawY, plain.RawZ};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(pose[i], float(i + 1));
        EXPECT_EQ(raw[i], -float(i + 1));
    }
    // Camera size, points and the game's fields are not the writer's.
    for (size_t i = 4; i < 12; ++i)
        EXPECT_EQ(mapped.begin()[i], 0x5A) << i;
    // Bytes 60 to 107: the points, GameID, the table and GameID2.
    for (size_t i = 60; i < sizeof(FTHeap); ++i)
        EXPECT_EQ(mapped.begin()[i], 0x5A) << i;

    FTData out;
    std::memset(&out, 0, sizeof out);
    EXPECT_EQ(TryReadFrame(heap, 7, &out), ReadResult::Same);
    EXPECT_EQ(out.DataID, 0u);  // untouched
    ASSERT_EQ(TryReadFrame(heap, 6, &out), ReadResult::Copied);
    // Compares all 92 bytes, so the copy must bring the camera size and the points along although
    // WriteFrame left them alone.
    EXPECT_EQ(std::memcmp(&out, mapped.begin(), sizeof out), 0);
    // Id 8 is new to a reader that has 7, but the mark says its fields are still being stored, so
    // the answer is neither Same nor Copied.
    heap->Data.DataID.store(8 | kBusyBit);
    EXPECT_EQ(TryReadFrame(heap, 7, &out), ReadResult::Contended);
}

// The publisher's start carries DataID on (without a dead writer's busy
// mark), sets opentrack's camera size and clears the table and the
// acknowledgement; the game's number stays.
TEST(FreeTrackFrame, StartingToPublishPreparesTheRecordAsOpentrackDoes)
{
    // No frame yet, a frame left whole, and one left marked: the results are 0, 500 and 500. An id
    // of 0 stays 0, as starting writes no frame.
    for (uint32_t left : {0u, 500u, 500u | kBusyBit}) {
        MappedHeap mapped(0x5A);
        FTHeap* heap = mapped.heap();
        heap->Data.DataID.store(left);
        heap->GameID.store(4711);
        EXPECT_EQ(StartPublishing(heap), left & ~kBusyBit);
        EXPECT_EQ(heap->Data.DataID.load(), left & ~kBusyBit);
        EXPECT_EQ(heap->Data.CamWidth.load(), 100);
        EXPECT_EQ(heap->Data.CamHeight.load(), 250);
        EXPECT_EQ(heap->Table[0].load(), 0u);
        EXPECT_EQ(heap->Table[1].load(), 0u);
        EXPECT_EQ(heap->GameID2.load(), 0);
        EXPECT_EQ(heap->GameID.load(), 4711);
    }
}

}  // namespace
