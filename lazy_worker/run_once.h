// A set-up run exactly once, by the first caller, while concurrent first
// callers wait until it is done; afterwards a check is one acquire load.
// Portable: a driver's first read call runs it on whatever thread it comes.
#pragma once
#include <atomic>
#include <thread>

namespace aurx::lazy {

class RunOnce {
public:
    bool Done() const { return state_.load(std::memory_order_acquire) == kDone; }

    // Runs setUp unless it has run; returns once it has.
    template <class F>
    void Run(F&& setUp)
    {
        if (Done())
            return;
        int expected = kNotRun;
        if (state_.compare_exchange_strong(expected, kRunning, std::memory_order_acquire)) {
            setUp();
            state_.store(kDone, std::memory_order_release);
            return;
        }
        // Only the first calls of a load come here, while the winner runs it.
        while (!Done())
            std::this_thread::yield();
    }

private:
    static constexpr int kNotRun = 0, kRunning = 1, kDone = 2;
    std::atomic<int> state_{kNotRun};
};

}  // namespace aurx::lazy
