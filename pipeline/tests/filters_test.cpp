// The adaptive EWMA against its formulas worked step by step, both filters
// through the +-180 wrap, and the rules every filter keeps: the first
// sample passes, a sample that is not later changes nothing, Reset starts
// over, a value that is not finite passes and leaves the state alone.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "filters.h"
#include "pipeline.h"

using namespace aurx::pipeline;

namespace {

TEST(EwmaFilter, FollowsItsFormulasStepByStep)
{
    // MinSmoothing 0.02 s, MaxSmoothing 0.7 s, curve 1, at 256 Hz (a step
    // of time that is exact in binary); a step from 0 to 1.
    EwmaFilter f(0.02, 0.7, 1);
    const double dt = 1.0 / 256, deltaRc = 1.0 / 60;
    EXPECT_EQ(f.Filter(0, 10.0), 0);

    // Pass 1: change 1; averaged change dt/(dt+1/60); the noise is a plain
    // mean so far of the deviation from the averaged change (0 before), 1; share of 3 deviations; time constant; output.
    double delta = dt / (dt + deltaRc) * 1;
    double noise = 1;
    double share = delta / (3 * std::sqrt(noise));
    double rc = 0.7 - (0.7 - 0.02) * share;
    double out = dt / (dt + rc) * 1;
    EXPECT_NEAR(f.Filter(1, 10 + dt), out, 1e-15);
    EXPECT_NEAR(out, 0.00591078, 1e-8);

    // Pass 2: the deviation is taken about the averaged change so far, and
    // the noise mean weighs the second sample 1/2.
    double change = 1 - out;
    double deviation = change - delta;
    delta += dt / (dt + deltaRc) * (change - delta);
    noise += 0.5 * (deviation * deviation - noise);
    share = delta / (3 * std::sqrt(noise));
    rc = 0.7 - 0.68 * share;
    out += dt / (dt + rc) * (1 - out);
    EXPECT_NEAR(f.Filter(1, 10 + 2 * dt), out, 1e-15);
}

TEST(EwmaFilter, SmoothsNoiseAtRestAndFollowsAMoveQuickly)
{
    // Alternating +-0.1: at rest the time constant nears MaxSmoothing, so the
    // output moves far less than the input.
    EwmaFilter f(0.02, 0.7, 0.7);
    double t = 0, worst = 0;
    for (int i = 0; i < 2500; ++i, t += 0.004) {
        double y = f.Filter(i % 2 ? 0.1 : -0.1, t);
        if (i > 1500)
            worst = std::fmax(worst, std::fabs(y));
    }
    EXPECT_LT(worst, 0.01);
    // A 20-degree move is 30 times the noise: the smoothing drops to its
    // least, so it is 90 % there within a few tenths of MaxSmoothing.
    int passes = 0;
    while (f.Filter(20, t) < 18 && passes < 1000) {
        t += 0.004;
        ++passes;
    }
    EXPECT_LT(passes * 0.004, 0.2);
}

// The synthetic head of the benchmark, 250 poses a second: 10 s of rest in
// seeded Gaussian noise (to learn it), then what each case measures.
struct Head {
    explicit Head(const FilterSettings& s, double sigma, unsigned seed) : f(s, true), random(seed), noise(0, sigma)
    {
        for (int i = 0; i < 2500; ++i)
            Next(0);
    }
    double Next(double truth)
    {
        t += 0.004;
        return f.Filter(truth + (noise.stddev() > 0 ? noise(random) : 0), t);
    }
    AxisFilter f;
    std::mt19937 random;
    std::normal_distribution<double> noise;
    double t = 0;
};

// What the default filter of a new profile has to be at once: quick on a
// step and a turn, with nothing left short, quiet at rest, and close to a
// slow turn lost in noise (where a plain EWMA is worse than no filter).
TEST(AdaptiveFilter, IsQuickQuietAndFollowsASlowTurnAtOnce)
{
    const FilterSettings s = NewProfile().filter;
    ASSERT_EQ(s.kind, FilterKind::Adaptive);
    for (double sigma : {0.0, 0.1}) {
        SCOPED_TRACE(sigma);
        Head head(s, sigma, 7);
        int to90 = -1;
        double peak = 0, late = 0;
        for (int i = 0; i < 750; ++i) {
            const double y = head.Next(10);
            if (to90 < 0 && y >= 9)
                to90 = i;
            peak = std::fmax(peak, y);
            if (i >= 625)
                late += y / 125;
        }
        EXPECT_LE(to90 * 4, 40);  // ms
        EXPECT_LT(peak, 10 + 0.1 + 4 * sigma);
        EXPECT_NEAR(late, 10, 0.01 + sigma / 10);
    }
    {
        Head head(s, 0, 1);
        double y = 0;
        for (int i = 1; i <= 750; ++i)
            y = head.Next(30 * i * 0.004);
        EXPECT_LE((30 * 3.0 - y) / 30, 0.020);  // s behind a 30 degree/s turn
    }
    for (double sigma : {0.1, 0.5}) {
        Head head(s, sigma, 11);
        double sum = 0;
        for (int i = 0; i < 5000; ++i)
            sum += std::pow(head.Next(0), 2);
        EXPECT_LE(std::sqrt(sum / 5000) / sigma, 0.06) << sigma;
    }
    FilterSettings ewma, mended;
    ewma.kind = mended.kind = FilterKind::Ewma;
    mended.ewma.followSlowTurns = true;
    struct {
        FilterSettings s;
        double most;
    } slow[] = {{s, 0.1}, {mended, 0.15}, {FilterSettings(), 0.31}};
    for (const auto& c : slow) {
        Head head(c.s, 0.3, 13);
        double sum = 0;
        for (int i = 1; i <= 5000; ++i)
            sum += std::pow(head.Next(i * 0.004) - i * 0.004, 2);
        EXPECT_LE(std::sqrt(sum / 5000), c.most) << FilterName(c.s.kind);
    }
}

// A webcam's 30 measurements a second read 1000 times a second: the reads
// in between repeat the last one, which is no news of the noise. Counted as
// samples, they made the noise look 30 times smaller and every measurement
// a move (85 % of the jitter was left).
TEST(AdaptiveFilter, ARepeatedReadingIsNoNewMeasurement)
{
    AxisFilter f(NewProfile().filter, true);
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0, 0.1);
    double held = 0, sum = 0;
    int n = 0;
    for (int i = 0; i < 30000; ++i) {
        if (i % 33 == 0)
            held = noise(random);
        const double y = f.Filter(held, i * 0.001);
        if (i >= 10000) {
            sum += y * y;
            ++n;
        }
    }
    EXPECT_LT(std::sqrt(sum / n) / 0.1, 0.2);
    // A clean step held from one measurement on is still followed to the end.
    for (int i = 0; i < 500; ++i)
        f.Filter(10, 30 + i * 0.001);
    EXPECT_NEAR(f.Filter(10, 30.5), 10, 1e-3);
}

TEST(Filters, TurnThroughTheWrapAsTheyTurnUnwrapped)
{
    // A steady turn of 90 degrees a second from 170 through 180 to -160:
    // the angle filters answer what the plain filters answer for the
    // unwrapped angle, wrapped.
    AngleFilter angleOneEuro(1, 0.05, 1);
    OneEuroFilter oneEuro(1, 0.05, 1);
    AngleEwmaFilter angleEwma(0.02, 0.7, 0.7);
    EwmaFilter ewma(0.02, 0.7, 0.7);
    AngleAdaptiveFilter angleAdaptive;
    AdaptiveFilter adaptive;
    for (int i = 0; i <= 250; ++i) {
        double t = i * 0.004, unwrapped = 170 + 90 * t;
        double angle = WrapDegrees(unwrapped);
        double a = angleOneEuro.Filter(angle, t), b = WrapDegrees(oneEuro.Filter(unwrapped, t));
        ASSERT_NEAR(WrapDegrees(a - b), 0, 1e-9) << t;
        double c = angleEwma.Filter(angle, t), d = WrapDegrees(ewma.Filter(unwrapped, t));
        ASSERT_NEAR(WrapDegrees(c - d), 0, 1e-9) << t;
        double e = angleAdaptive.Filter(angle, t), g = WrapDegrees(adaptive.Filter(unwrapped, t));
        ASSERT_NEAR(WrapDegrees(e - g), 0, 1e-9) << t;
        ASSERT_LE(std::fabs(a), 180);
        ASSERT_LE(std::fabs(c), 180);
        ASSERT_LE(std::fabs(e), 180);
    }
}

TEST(Filters, KeepTheRulesOfTimeResetAndValuesThatAreNotNumbers)
{
    FilterSettings kinds[3];
    kinds[0].kind = FilterKind::OneEuro;
    kinds[1].kind = FilterKind::Ewma;
    kinds[2].kind = FilterKind::Adaptive;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const FilterSettings& s : kinds) {
        for (bool angle : {false, true}) {
            AxisFilter f(s, angle);
            EXPECT_EQ(f.Filter(12.5, 1.0), 12.5);  // the first sample passes
            double moved = f.Filter(20, 1.004);
            EXPECT_GT(moved, 12.5);
            EXPECT_LT(moved, 20);
            EXPECT_EQ(f.Filter(30, 1.004), moved);  // not later: nothing changes
            EXPECT_EQ(f.Filter(30, 1.0), moved);
            EXPECT_TRUE(std::isnan(f.Filter(nan, 1.008)));
            EXPECT_EQ(f.Filter(std::numeric_limits<double>::infinity(), 1.008),
                      std::numeric_limits<double>::infinity());
            double next = f.Filter(20, 1.008);  // as if the NaN never came
            AxisFilter g(s, angle);
            g.Filter(12.5, 1.0);
            g.Filter(20, 1.004);
            EXPECT_EQ(next, g.Filter(20, 1.008));
            f.Reset();
            EXPECT_EQ(f.Filter(-7, 2.0), -7);
        }
    }
    AxisFilter none;
    EXPECT_FALSE(none.Active());
    EXPECT_EQ(none.Filter(3.3, 0), 3.3);
    EXPECT_EQ(none.Filter(4.4, 0), 4.4);
}

}  // namespace
