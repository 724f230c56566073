// The centre request's counting, and its use from other threads as other
// processes use it (run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "centre_request.h"

using namespace aurx::centre;

namespace {

TEST(CentreRequest, EachListenerAnswersOnlyTheRequestsMadeAfterItStarted)
{
    RequestBlock block{};
    Follower early(&block);
    EXPECT_FALSE(early.Pending()) << "nothing asked yet";

    Raise(block);
    Follower late(&block);  // started after the request
    EXPECT_TRUE(early.Pending());
    EXPECT_FALSE(early.Pending()) << "answered once";
    EXPECT_FALSE(late.Pending()) << "a request from before its start is not its own";

    Raise(block);
    Raise(block);  // two before the next pass: one centring
    EXPECT_TRUE(early.Pending());
    EXPECT_TRUE(late.Pending());
    EXPECT_FALSE(early.Pending());
    EXPECT_FALSE(late.Pending());
}

TEST(CentreRequest, TheCountWrapsWithoutLosingARequest)
{
    RequestBlock block{};
    block.requests.store(0xFFFFFFFFu);
    Follower f(&block);
    Raise(block);
    EXPECT_EQ(block.requests.load(), 0u);
    EXPECT_TRUE(f.Pending());
    EXPECT_FALSE(f.Pending());
}

TEST(CentreRequest, WithoutABlockNothingIsEverPending)
{
    Follower none;
    EXPECT_FALSE(none.Pending());
    Follower null(nullptr);
    EXPECT_FALSE(null.Pending());
}

// Requests from two threads while a third polls: every one is counted, and
// the poller sees the last one.
TEST(CentreRequest, RequestsFromOtherThreadsReachAPollingListener)
{
    RequestBlock block{};
    Follower f(&block);
    constexpr int kEach = 2000;
    std::atomic<bool> done{false};
    int answered = 0;
    std::thread poller([&] {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done.load() && std::chrono::steady_clock::now() < limit)
            answered += f.Pending();
    });
    std::thread a([&] {
        for (int i = 0; i < kEach; ++i)
            Raise(block);
    });
    std::thread b([&] {
        for (int i = 0; i < kEach; ++i)
            Raise(block);
    });
    a.join();
    b.join();
    done = true;
    poller.join();
    EXPECT_EQ(block.requests.load(), 2u * kEach);
    answered += f.Pending();  // the last one, if the poller stopped first
    EXPECT_GE(answered, 1);
    EXPECT_LE(answered, 2 * kEach);
    EXPECT_FALSE(f.Pending());
}

}  // namespace
