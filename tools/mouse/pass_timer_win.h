// The wait of Cursorlook's paced loop. Windows binding of Pacer.
#pragma once
#include <windows.h>

#include <cstdint>

#include "comfort.h"

namespace aurx::cursorlook {

// The performance counter: the loop's steady clock.
int64_t Ticks();
int64_t TicksPerSecond();
// The same in seconds, for the filter.
double Seconds();

// Waits until the next pass is due, on a high-resolution waitable timer
// where Windows has one, otherwise in Sleep calls at a 1 ms system timer
// period; either way against the deadlines of a Pacer, so an early or late
// wake never shifts later passes.
class PassTimer {
public:
    // Best: the high-resolution timer where there is one. Sleep: the
    // fallback, whatever the system has.
    enum class Wait {
        Best,
        Sleep
    };

    explicit PassTimer(double rate, Wait wait = Wait::Best);
    ~PassTimer();
    PassTimer(const PassTimer&) = delete;
    PassTimer& operator=(const PassTimer&) = delete;

    // Called after each pass.
    void WaitForNextPass();
    bool UsesTimer() const { return timer_ != nullptr; }

private:
    Pacer pacer_;
    HANDLE timer_;
};

}  // namespace aurx::cursorlook
