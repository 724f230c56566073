// The paced loop's wait under Wine's real clock and timers: either kind of
// wait keeps the rate, the Sleep fallback included, which the tool itself
// only takes where the high-resolution timer is missing.
#include <gtest/gtest.h>

#include <cmath>

#include "pass_timer_win.h"

using namespace aurx::cursorlook;

namespace {

// Passes per second over about a second of waits.
double MeasureRate(PassTimer& timer)
{
    double start = Seconds();
    int passes = 0;
    while (Seconds() - start < 1.0 && passes < 100000) {
        timer.WaitForNextPass();
        ++passes;
    }
    return passes / (Seconds() - start);
}

TEST(PassTimer, EitherWaitKeepsTheRate)
{
    const struct {
        PassTimer::Wait wait;
        double rate;
    } cases[] = {
        {PassTimer::Wait::Best, 250},   {PassTimer::Wait::Sleep, 250},  {PassTimer::Wait::Best, 1000},
        {PassTimer::Wait::Sleep, 1000}, {PassTimer::Wait::Sleep, 60.5},  // a period of no whole milliseconds
    };
    for (const auto& c : cases) {
        PassTimer timer(c.rate, c.wait);
        if (c.wait == PassTimer::Wait::Sleep) {
            EXPECT_FALSE(timer.UsesTimer());
        }
        // A loaded machine can stall any one second: the best of three.
        double best = 0;
        for (int attempt = 0; attempt < 3 && std::fabs(best - c.rate) > 0.05 * c.rate; ++attempt) {
            double measured = MeasureRate(timer);
            if (std::fabs(measured - c.rate) < std::fabs(best - c.rate))
                best = measured;
        }
        EXPECT_NEAR(best, c.rate, 0.05 * c.rate) << c.rate << (timer.UsesTimer() ? " on the timer" : " by Sleep");
    }
}

}  // namespace
