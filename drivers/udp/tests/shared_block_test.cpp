// The shared block, in plain memory: what readers make of unknown blocks,
// and (under ThreadSanitizer) that a reader racing the writer never sees a
// mixture of two poses.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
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

    // Another build's block: another version or size means no device. A
    // receiver of version 1 writes its own header (1, 320 bytes) into it.
    Publish(m.b, pose, true);
    for (std::uint32_t version : {1u, 3u}) {
        m.b.version.store(version);
        EXPECT_EQ(ReadPose(m.b, &h), BlockRead::Unknown) << version;
    }
    m.b.version.store(kBlockVersion);
    for (std::uint32_t size : {320u, 512u}) {
        m.b.size.store(size);
        EXPECT_EQ(ReadPose(m.b, &h), BlockRead::Unknown) << size;
    }
    BlockStatus s;
    EXPECT_FALSE(ReadStatus(m.b, 0, &s));
    m.b.size.store(sizeof(SharedBlock));
    m.b.magic.store(1);
    EXPECT_EQ(ReadPose(m.b, &h), BlockRead::Unknown);
}

// A writer that died in the middle of a slot (or a damaged block) cannot
// hold a reader: it gives up.
TEST(SharedBlock, AReaderNeverWaitsForAnOddSequence)
{
    Block m;
    InitBlock(m.b, 1);
    for (auto& slot : m.b.slots)
        slot.sequence.store(1);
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
    SetReceiverState(m.b, ReceiverState::PortInUse, 10048, 1000);
    BlockStatus s;
    ASSERT_TRUE(ReadStatus(m.b, 1000, &s));
    EXPECT_EQ(s.lastFormat, DatagramFormat::None);
    EXPECT_EQ(s.acceptedAgeMs, BlockStatus::kNever);
    EXPECT_EQ(s.rejectedAgeMs, BlockStatus::kNever);
    EXPECT_EQ(s.QuietMs(), BlockStatus::kNever);  // not receiving: nothing can have come
    SetReceiverState(m.b, ReceiverState::Receiving, 0, 2000);
    SetReceiverState(m.b, ReceiverState::Receiving, 0, 2100);  // unchanged: still since 2000
    ASSERT_TRUE(ReadStatus(m.b, 2500, &s));
    EXPECT_EQ(s.stateAgeMs, 500u);
    EXPECT_EQ(s.QuietMs(), 500u);  // since it bound

    CountDatagram(m.b, {DatagramVerdict::Accepted, DatagramFormat::FreePie}, 3000);
    CountDatagram(m.b, {DatagramVerdict::WrongSize, DatagramFormat::None}, 3100);
    CountDatagram(m.b, {DatagramVerdict::WrongSize, DatagramFormat::None}, 3200);
    CountDatagram(m.b, {DatagramVerdict::NotFinite, DatagramFormat::Opentrack}, 3300);
    CountDatagram(m.b, {DatagramVerdict::NoOrientation, DatagramFormat::FreePie}, 3400);
    ASSERT_TRUE(ReadStatus(m.b, 4000, &s));
    EXPECT_EQ(s.state, ReceiverState::Receiving);
    EXPECT_EQ(s.receiverProcess, 77u);
    EXPECT_EQ(s.accepted, 1u);
    EXPECT_EQ(s.wrongSize, 2u);
    EXPECT_EQ(s.notFinite, 1u);
    EXPECT_EQ(s.noOrientation, 1u);
    EXPECT_EQ(s.Received(), 5u);
    EXPECT_EQ(s.lastFormat, DatagramFormat::FreePie);  // of the newest accepted one
    EXPECT_EQ(s.acceptedAgeMs, 1000u);
    EXPECT_EQ(s.rejectedAgeMs, 600u);
    EXPECT_EQ(s.QuietMs(), 600u);
    CountDatagram(m.b, {DatagramVerdict::Accepted, DatagramFormat::Opentrack}, 4100);
    ASSERT_TRUE(ReadStatus(m.b, 4000, &s));  // a reader whose clock was taken just before
    EXPECT_EQ(s.lastFormat, DatagramFormat::Opentrack);
    EXPECT_EQ(s.acceptedAgeMs, 0u);
    // The clock wraps every 49.7 days; ages do not notice.
    CountDatagram(m.b, {DatagramVerdict::Accepted, DatagramFormat::Opentrack}, 0xFFFFFF00u);
    ASSERT_TRUE(ReadStatus(m.b, 0x100, &s));
    EXPECT_EQ(s.acceptedAgeMs, 0x200u);
}

// The rate of accepted datagrams over whole seconds: a steady 250 a second
// reads 250, whatever the clock's start; a gap of two seconds forgets it.
TEST(SharedBlock, PosesPerSecondOverWholeWindows)
{
    for (std::uint32_t start : {0u, 123456u, 0xFFFFF000u}) {
        Block m;
        InitBlock(m.b, 1);
        std::uint32_t t = start;
        BlockStatus s;
        for (int i = 0; i < 250; ++i, t += 4)
            CountDatagram(m.b, {DatagramVerdict::Accepted, DatagramFormat::Opentrack}, t);
        ASSERT_TRUE(ReadStatus(m.b, t, &s));
        EXPECT_EQ(s.posesPerSecond, 0.0) << "no whole window yet";
        for (int i = 0; i < 500; ++i, t += 4)
            CountDatagram(m.b, {DatagramVerdict::Accepted, DatagramFormat::Opentrack}, t);
        ASSERT_TRUE(ReadStatus(m.b, t, &s));
        EXPECT_EQ(s.posesPerSecond, 250.0) << start;
        // Rejected datagrams are not poses.
        for (int i = 0; i < 1000; ++i)
            CountDatagram(m.b, {DatagramVerdict::WrongSize, DatagramFormat::None}, t);
        ASSERT_TRUE(ReadStatus(m.b, t, &s));
        EXPECT_EQ(s.posesPerSecond, 250.0);
        // Nothing for two seconds: the old rate is not the rate now.
        ASSERT_TRUE(ReadStatus(m.b, t + 2000, &s));
        EXPECT_EQ(s.posesPerSecond, 0.0);
        // Coming back after a gap: counted afresh.
        t += 5000;
        for (int i = 0; i < 400; ++i, t += 10)
            CountDatagram(m.b, {DatagramVerdict::Accepted, DatagramFormat::FreePie}, t);
        ASSERT_TRUE(ReadStatus(m.b, t, &s));
        EXPECT_EQ(s.posesPerSecond, 100.0) << start;
    }
}

// Every pose the writer publishes has six equal fields; a torn read would
// show two values. A reader held up while the writer laps the ring still
// never goes back to an older pose (two busy loops on two cores showed it).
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
