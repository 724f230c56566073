// When a changed file is read again, on the caller's clock: once the writer
// has been quiet for 0.1 s (a file written in two halves is read once,
// whole), at the latest 0.4 s after the first change, and after a failed
// read again 0.1 s later, a bounded number of times.
#include <gtest/gtest.h>

#include "reload_schedule.h"

using aurx::pipeline::ReloadSchedule;

namespace {

TEST(ReloadSchedule, WaitsForTheWriterToFinish)
{
    ReloadSchedule s;
    EXPECT_FALSE(s.Due(0));
    s.Changed(10.0);  // the first half
    EXPECT_FALSE(s.Due(10.05));
    s.Changed(10.06);  // the second half
    EXPECT_FALSE(s.Due(10.12));
    EXPECT_TRUE(s.Due(10.17));
    s.Read(10.17, true);
    EXPECT_FALSE(s.Pending());
    EXPECT_FALSE(s.Due(11));
}

TEST(ReloadSchedule, AWriterThatNeverStopsIsReadWithinTheLimit)
{
    ReloadSchedule s;
    double t = 0;
    for (; t < 1 && !s.Due(t); t += 0.01)
        s.Changed(t);
    EXPECT_NEAR(t, 0.4, 0.011);
}

TEST(ReloadSchedule, AFailedReadIsTriedAgainABoundedNumberOfTimes)
{
    ReloadSchedule s(0.1, 0.4, 0.1, 2);
    s.Changed(0);
    ASSERT_TRUE(s.Due(0.125));
    s.Read(0.125, false);  // half-written: keep the old, try again
    EXPECT_FALSE(s.Due(0.2));
    ASSERT_TRUE(s.Due(0.25));
    s.Read(0.25, false);
    ASSERT_TRUE(s.Due(0.375));
    s.Read(0.375, false);  // the third failure: wait for the next change
    EXPECT_FALSE(s.Due(5));
    s.Changed(6);
    ASSERT_TRUE(s.Due(6.125));
    s.Read(6.125, false);
    ASSERT_TRUE(s.Due(6.25));  // the count starts again with each change
    s.Read(6.25, true);
    EXPECT_FALSE(s.Due(7));
}

}  // namespace
