// A writer thread rewrites the frame as fast as it can while this thread
// reads without the mutex, as a game does. Built with ThreadSanitizer: the
// record is touched only through atomics, and a reader never keeps a mixed
// frame.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ft_frame.h"

using namespace aurx::freetrack;

namespace {

TEST(FreeTrackFrameRace, ReaderNeverKeepsAHalfWrittenFrame)
{
    FTHeap heap = {};
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        uint32_t id = 0;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!stop.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < limit) {
            id = NextDataId(id);
            const float v = float(id % 4096);
            WriteFrame(&heap, FramePose{v, v, v, v, v, v}, FramePose{-v, -v, -v, -v, -v, -v}, id);
        }
    });
    int copied = 0, torn = 0;
    uint32_t last = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int i = 0; i < 2000000 && copied < 20000 && std::chrono::steady_clock::now() < deadline; ++i) {
        FTData out;
        if (TryReadFrame(&heap, last, &out) != ReadResult::Copied)
            continue;
        ++copied;
        last = out.DataID;
        const float v = float(out.DataID % 4096);
        const float pose[] = {out.Yaw, out.Pitch, out.Roll, out.X, out.Y, out.Z};
        const float raw[] = {out.RawYaw, out.RawPitch, out.RawRoll, out.RawX, out.RawY, out.RawZ};
        for (int k = 0; k < 6; ++k)
            torn += pose[k] != v || raw[k] != -v;
    }
    stop = true;
    writer.join();
    EXPECT_GT(copied, 0);
    EXPECT_EQ(torn, 0);
}

}  // namespace
