// The shared block, in plain memory: what readers make of unknown blocks,
// and (under ThreadSanitizer) that a reader racing the writer never sees a
// mixture of two poses.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "shared_block.h"

using namespace aurx::udp;

namespace {

struct Block {
    Block() { std::memset(static_cast<void*>(&b), 0, sizeof b); }
    alignas(64) SharedBlock b;
};

}  // namespace

TEST(SharedBlock, ReadersAnswerByHeaderAndFreshness)
{
    Block m;
    HMDData h = {};
    EXPECT_EQ(ReadPose(m.b, &h), BlockRead::Unknown);  // all zero: not yet made
    InitBlock(m.b, 42);
    EXPECT_EQ(ReadPose(m.b, &h), BlockRead::Stale);  // no datagram yet
    const HMDData pose = {1, 2, 3, 4, 5, 6};
    Publish(m.b, pose, true);
    ASSERT_EQ(ReadPose(m.b, &h), BlockRead::Fresh);
    EXPECT_EQ(std::memcmp(&h, &pose, sizeof h), 0);
    Publish(m.b, HMDData{}, false);
    EXPECT_EQ(ReadPose(m.b, &h), BlockRead::Stale);

    // Another build's block: another version or size means no device.
    Publish(m.b, pose, true);
    m.b.Version.store(2);
    EXPECT_EQ(ReadPose(m.b, &h), BlockRead::Unknown);
    m.b.Version.store(kBlockVersion);
    m.b.Size.store(512);
    EXPECT_EQ(ReadPose(m.b, &h), BlockRead::Unknown);
    BlockStatus s;
    EXPECT_FALSE(ReadStatus(m.b, &s));
    m.b.Size.store(sizeof(SharedBlock));
    m.b.Magic.store(1);
    EXPECT_EQ(ReadPose(m.b, &h), BlockRead::Unknown);
}

// A writer that died in the middle of a slot (or a damaged block) cannot
// hold a reader: it gives up.
TEST(SharedBlock, AReaderNeverWaitsForAnOddSequence)
{
    Block m;
    InitBlock(m.b, 1);
    for (auto& slot : m.b.Slots)
        slot.Sequence.store(1);
    HMDData h;
    EXPECT_EQ(ReadPose(m.b, &h), BlockRead::Busy);

    // The next receiver's publications make every slot readable again.
    for (int i = 1; i <= 4; ++i) {
        const double v = i;
        Publish(m.b, HMDData{v, v, v, v, v, v}, true);
        ASSERT_EQ(ReadPose(m.b, &h), BlockRead::Fresh) << i;
        EXPECT_EQ(h.X, v);
    }
}

TEST(SharedBlock, CountsAndStateForStatus)
{
    Block m;
    InitBlock(m.b, 77);
    SetReceiverState(m.b, ReceiverState::PortInUse, 10048);
    CountDatagram(m.b, DatagramVerdict::Accepted);
    CountDatagram(m.b, DatagramVerdict::WrongSize);
    CountDatagram(m.b, DatagramVerdict::WrongSize);
    CountDatagram(m.b, DatagramVerdict::NotFinite);
    BlockStatus s;
    ASSERT_TRUE(ReadStatus(m.b, &s));
    EXPECT_EQ(s.State, ReceiverState::PortInUse);
    EXPECT_EQ(s.ReceiverProcess, 77u);
    EXPECT_EQ(s.SocketError, 10048u);
    EXPECT_EQ(s.Accepted, 1u);
    EXPECT_EQ(s.WrongSize, 2u);
    EXPECT_EQ(s.NotFinite, 1u);
}

// Every pose the writer publishes has six equal fields; a torn read would
// show two values.
TEST(SharedBlock, ReadsAreNeverTornWhileTheWriterRuns)
{
    Block m;
    InitBlock(m.b, 1);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 1; i <= 200000; ++i) {
            const double v = i;
            Publish(m.b, HMDData{v, v, v, v, v, v}, true);
        }
        done = true;
    });
    long reads = 0, torn = 0;
    double last = 0;
    bool backwards = false;
    while (!done && reads < 50000000) {
        HMDData h;
        if (ReadPose(m.b, &h) != BlockRead::Fresh)
            continue;
        ++reads;
        torn += !(h.X == h.Y && h.Y == h.Z && h.Z == h.Yaw && h.Yaw == h.Pitch && h.Pitch == h.Roll);
        backwards = backwards || h.X < last;
        last = h.X;
    }
    writer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_FALSE(backwards);
}
