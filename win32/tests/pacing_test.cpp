// The paced loops' pieces: the slots' arithmetic, the pacer under Wine's real
// clock and timers (either wait, and its stop), the console stop.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "console_stop.h"
#include "owners.h"
#include "pacer.h"
#include "steady_clock.h"

using namespace aurx::win32;

namespace {

TEST(Win32PacerSlots, PassesKeepTheirSlotsAndGiveUpOnlyWholeMissedOnes)
{
    // 1000 ticks per second at 250 passes per second: a slot every 4 ticks.
    PacerSlots slots(4, 100);
    struct {
        int64_t now, due;
    } calls[] = {
        {101, 104}, {104, 108},  // passes shorter than a slot
        {109, 112},              // a pass that overran: the next slot keeps its time
        {115, 116}, {125, 124},  // 120 missed by a whole period: the slot of 124, at once
        {124, 128},
    };
    for (const auto& c : calls)
        EXPECT_EQ(slots.Next(c.now), c.due) << "at " << c.now;

    // A period of 3.33 ticks does not drift: 300 passes end exactly 1 s later.
    PacerSlots third(1000.0 / 300, 0);
    int64_t due = 0;
    for (int i = 0; i < 300; ++i)
        due = third.Next(due);
    EXPECT_EQ(due, 1000);
}

TEST(Win32PacerSlots, ANewPeriodStartsFromTheLastSlot)
{
    PacerSlots slots(4, 0);
    EXPECT_EQ(slots.Next(1), 4);
    slots.SetPeriod(10);  // at rest: slower from here
    EXPECT_EQ(slots.Next(5), 14);
    EXPECT_EQ(slots.Next(15), 24);
    slots.SetPeriod(10);  // the same period keeps the slots
    EXPECT_EQ(slots.Next(25), 34);
    slots.SetPeriod(4);  // moving again
    EXPECT_EQ(slots.Next(35), 38);
    slots.SetPeriod(0);  // never below one tick
    EXPECT_EQ(slots.Period(), 1);
}

// Passes per second over about a second of waits.
double MeasureRate(Pacer& pacer)
{
    const double start = SteadySeconds();
    int passes = 0;
    while (SteadySeconds() - start < 1.0 && passes < 100000) {
        pacer.WaitForNextPass();
        ++passes;
    }
    return passes / (SteadySeconds() - start);
}

TEST(Win32Pacer, EitherWaitKeepsTheRate)
{
    const struct {
        Pacer::Wait wait;
        double rate;
    } cases[] = {
        {Pacer::Wait::Best, 250},   {Pacer::Wait::Sleep, 250},  {Pacer::Wait::Best, 1000},
        {Pacer::Wait::Sleep, 1000}, {Pacer::Wait::Sleep, 60.5},  // a period of no whole milliseconds
    };
    for (const auto& c : cases) {
        Pacer pacer(c.rate, c.wait);
        if (c.wait == Pacer::Wait::Sleep) {
            EXPECT_FALSE(pacer.UsesTimer());
        }
        // A loaded machine can stall any one second: the best of three.
        double best = 0;
        for (int attempt = 0; attempt < 3 && std::fabs(best - c.rate) > 0.05 * c.rate; ++attempt) {
            const double measured = MeasureRate(pacer);
            if (std::fabs(measured - c.rate) < std::fabs(best - c.rate))
                best = measured;
        }
        EXPECT_NEAR(best, c.rate, 0.05 * c.rate) << c.rate << (pacer.UsesTimer() ? " on the timer" : " by Sleep");
    }
}

TEST(Win32Pacer, AStopEndsTheWaitLongBeforeTheSlot)
{
    for (const Pacer::Wait wait : {Pacer::Wait::Best, Pacer::Wait::Sleep}) {
        SCOPED_TRACE(wait == Pacer::Wait::Best ? "best" : "sleep");
        UniqueHandle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        ASSERT_TRUE(stop);
        // A slot every 20 s: only the stop ends the wait in time.
        Pacer pacer(0.05, wait);
        const double start = SteadySeconds();
        std::thread stopper([&] { SetEvent(stop.Get()); });
        EXPECT_FALSE(pacer.WaitForNextPass(stop.Get()));
        stopper.join();
        EXPECT_LT(SteadySeconds() - start, 10.0);
        // Set already: false at once, also when the slot is due.
        Pacer fast(1000, wait);
        EXPECT_FALSE(fast.WaitForNextPass(stop.Get()));
        ResetEvent(stop.Get());
        EXPECT_TRUE(fast.WaitForNextPass(stop.Get()));
    }
}

TEST(Win32SteadyClock, TicksAndSecondsAgreeAndNeverGoBack)
{
    ASSERT_GT(SteadyTicksPerSecond(), 0);
    int64_t last = SteadyTicks();
    for (int i = 0; i < 1000; ++i) {
        const int64_t now = SteadyTicks();
        EXPECT_GE(now, last);
        last = now;
    }
    const double seconds = SteadySeconds();
    EXPECT_NEAR(seconds, static_cast<double>(SteadyTicks()) / static_cast<double>(SteadyTicksPerSecond()), 0.5);
}

}  // namespace
