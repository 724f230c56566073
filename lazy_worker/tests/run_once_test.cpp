// The once-only set-up under ThreadSanitizer: first callers on many threads
// at once run it once, and each returns seeing what it wrote.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "run_once.h"

TEST(RunOnce, ConcurrentFirstCallersRunTheSetUpOnceAndSeeItDone)
{
    for (int round = 0; round < 50; ++round) {
        aurx::lazy::RunOnce once;
        int runs = 0;  // plain: the set-up's writes must be visible to every caller
        int value = 0;
        std::atomic<bool> go{false};
        std::atomic<int> seen{0};
        std::vector<std::thread> callers;
        for (int i = 0; i < 6; ++i) {
            callers.emplace_back([&] {
                while (!go.load())
                    std::this_thread::yield();
                once.Run([&] {
                    ++runs;
                    value = 42;
                });
                if (once.Done() && value == 42)
                    seen.fetch_add(1);
            });
        }
        go.store(true);
        for (std::thread& t : callers)
            t.join();
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(seen.load(), 6);
    }
}
