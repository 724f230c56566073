// The pipeline object: 1:1 bit for bit with a default profile; invert,
// filter, curve in that order; positions through centimetre curves; axes
// that are not sent; Reset and a profile switch start the filters over.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "pipeline.h"

using namespace aurx::pipeline;

// Every allocation of this test program is counted, so a test can show that
// a stretch of code makes none.
static long g_allocations;
void* operator new(size_t size)
{
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

namespace {

CurvePoints Line(double in, double out)
{
    CurvePoints c;
    c.count = 1;
    c.points[0] = {in, out};
    return c;
}

bool SameBits(const HMDData& a, const HMDData& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(Pipeline, DefaultProfilePassesEveryPoseBitForBit)
{
    const HMDData poses[] = {
        {0, 0, 0, 0, 0, 0},
        {-0.0, 0.0123456789, -1e-300, 179.99999999999997, -90, -180},
        {1e300, -2.5, 0.1, -0.0, 45.123456789012345, std::nextafter(180.0, 0.0)},
        {std::nan(""), 0, 0, std::nan(""), 0, 0},
    };
    Pipeline fresh, fromDefault{Profile()};
    EXPECT_FALSE(fresh.UsesTime());
    for (const HMDData& p : poses) {
        EXPECT_TRUE(SameBits(fresh.Process(p, 0), p));
        EXPECT_TRUE(SameBits(fromDefault.Process(p, 123.0), p));
    }
}

TEST(Pipeline, InvertsThenFiltersThenCurves)
{
    Profile p;
    p[Axis::Yaw].invert = true;
    p[Axis::Yaw].curve = Line(10, 30);  // three times, up to 30
    p[Axis::Yaw].negativeCurve = Line(10, 10);
    p.filter.kind = FilterKind::OneEuro;
    p.filter.oneEuro = {1, 0, 1};
    Pipeline pipe(p);
    EXPECT_TRUE(pipe.UsesTime());
    // Yaw 2 inverted is -2: the negative side's curve, 1:1 here.
    EXPECT_DOUBLE_EQ(pipe.Process({0, 0, 0, 2, 0, 0}, 0).Yaw, -2);
    // The filter runs before the curve: a step to -4 is filtered first and
    // the filtered value curved, not the other way round.
    double alpha = 1 / (1 + 1 / (2 * 3.14159265358979323846) / 0.01);
    double filtered = -2 + alpha * (-4 - -2);
    EXPECT_NEAR(pipe.Process({0, 0, 0, 4, 0, 0}, 0.01).Yaw, filtered, 1e-12);
    // On the positive side the curve triples the filtered value.
    Pipeline up(p);
    up.Process({0, 0, 0, -2, 0, 0}, 0);
    EXPECT_NEAR(up.Process({0, 0, 0, -4, 0, 0}, 0.01).Yaw, 3 * -filtered, 1e-12);
}

TEST(Pipeline, CurvesPositionsInCentimetresAndZeroesAxesNotSent)
{
    Profile p;
    p[Axis::X].curve = Line(10, 20);  // 10 cm in, 20 cm out
    p[Axis::Z].send = false;
    p[Axis::Roll].send = false;
    p[Axis::Pitch].invert = true;
    Pipeline pipe(p);
    HMDData out = pipe.Process({0.05, 0.05, 0.3, 10, 20, 30}, 0);
    EXPECT_DOUBLE_EQ(out.X, 0.10);
    EXPECT_DOUBLE_EQ(pipe.Process({0.5, 0, 0, 0, 0, 0}, 0).X, 0.20);  // clamped at 20 cm
    EXPECT_EQ(out.Y, 0.05);                                           // untouched, bit for bit
    EXPECT_EQ(out.Z, 0);
    EXPECT_EQ(out.Yaw, 10);
    EXPECT_EQ(out.Pitch, -20);
    EXPECT_EQ(out.Roll, 0);
    EXPECT_DOUBLE_EQ(pipe.Curve(Axis::X).Apply(5), 10);
    EXPECT_FALSE(pipe.Curve(Axis::Yaw).Active());
}

TEST(Pipeline, ResetAndANewProfileStartTheFiltersOver)
{
    Profile p;
    p.filter.kind = FilterKind::Ewma;
    Pipeline pipe(p);
    pipe.Process({0, 0, 0, 0, 0, 0}, 0);
    double smoothed = pipe.Process({0, 0, 0, 10, 0, 0}, 0.004).Yaw;
    EXPECT_LT(smoothed, 10);
    pipe.Reset();
    EXPECT_EQ(pipe.Process({0, 0, 0, 10, 0, 0}, 0.008).Yaw, 10);
    pipe.Process({0, 0, 0, 20, 0, 0}, 0.012);
    pipe.SetProfile(p);
    EXPECT_EQ(pipe.Process({0, 0, 0, -30, 0, 0}, 0.016).Yaw, -30);
    pipe.SetProfile(Profile());
    EXPECT_FALSE(pipe.UsesTime());
    EXPECT_EQ(pipe.Process({0, 0, 0, 40, 0, 0}, 0.020).Yaw, 40);
}

TEST(Pipeline, CentreOnStartTakesTheFirstPoseOnceAndCentredDropsIt)
{
    Profile p;
    p.centre.onStart = true;
    p[Axis::X].curve = Line(10, 20);
    Pipeline pipe(p);
    HMDData first = pipe.Process({0.1, 0.2, 0.3, 170, -5, 3}, 0);
    for (double v : {first.Yaw, first.Pitch, first.Roll})
        EXPECT_EQ(v, 0);
    // Positions are not centred, as the program's centring leaves them.
    EXPECT_NEAR(first.X, 0.2, 1e-12);
    EXPECT_EQ(first.Y, 0.2);
    HMDData next = pipe.Process({0.025, 0.2, 0.3, -175, -5, 3}, 0.01);
    EXPECT_NEAR(next.X, 0.05, 1e-12);
    EXPECT_NEAR(next.Yaw, 15, 1e-12);  // across +-180
    // A profile chosen later centres nothing: only the first pose does.
    pipe.SetProfile(p);
    EXPECT_NEAR(pipe.Process({0.1, 0.2, 0.3, 160, -5, 3}, 0.02).Yaw, -10, 1e-12);
    // The program centred: its pose is the centre now.
    pipe.Centred();
    EXPECT_EQ(pipe.Process({0.1, 0.2, 0.3, 160, -5, 3}, 0.03).Yaw, 160);
    // A pose that is not a number is not a centre.
    Pipeline nan(p);
    nan.Process({0, 0, 0, std::nan(""), 4, 0}, 0);
    HMDData after = nan.Process({0, 0, 0, 7, 4, 0}, 0.01);
    EXPECT_EQ(after.Yaw, 7);
    EXPECT_EQ(after.Pitch, 0);
}

// The glides worked out by hand: 100 poses a second, a cone of 5 degrees,
// 1 s of rest, 0.5 degree/s, so once the head has rested for 1 s (from the
// pose at 1.00 s) the centre moves 0.005 degree a pose until it is there.
TEST(Pipeline, AutoCentreGlidesAsWorkedOutByHand)
{
    struct Check {
        int pose;
        double yaw, pitch;
    };
    struct {
        const char* what;
        double yawSlope;  // of the yaw curve; 1: none
        double (*yaw)(int), (*pitch)(int);
        std::vector<Check> checks;
    } cases[] = {
        {"resting at 2 degrees: 0.005 a pose from the 100th, there at the 499th",
         1,
         [](int) { return 2.0; },
         [](int) { return 0.0; },
         {{0, 2, 0}, {99, 2, 0}, {100, 1.995, 0}, {299, 1, 0}, {498, 0.005, 0}, {499, 0, 0}, {800, 0, 0}}},
        {"a curve of slope 2: the output glides at 0.5 degree/s, the centre at half that",
         2,
         [](int) { return 2.0; },
         [](int) { return 0.0; },
         {{99, 4, 0}, {100, 3.995, 0}, {299, 3, 0}}},
        {"yaw 3 and pitch 4, 5 degrees off: the glide is along the line to the centre",
         1,
         [](int) { return 3.0; },
         [](int) { return 4.0; },
         {{99, 3, 4}, {100, 2.997, 3.996}, {299, 2.4, 3.2}, {1099, 0, 0}}},
        {"a look aside of 20 degrees for 10 s is held exactly; the rest starts on the return",
         1,
         [](int i) { return i < 1000 ? 20.0 : 2.0; },
         [](int) { return 0.0; },
         {{0, 20, 0}, {500, 20, 0}, {999, 20, 0}, {1000, 2, 0}, {1099, 2, 0}, {1100, 1.995, 0}}},
        {"a move of more than half the cone within it (centred at 1, to -2) starts the rest over there",
         1,
         [](int i) { return i < 300 ? 1.0 : -2.0; },
         [](int) { return 0.0; },
         {{99, 1, 0}, {100, 0.995, 0}, {299, 0, 0}, {300, -3, 0}, {399, -3, 0}, {400, -2.995, 0}, {999, 0, 0}}},
        {"a glance beyond the cone during the rest starts the rest over",
         1,
         [](int i) { return i >= 50 && i < 60 ? -8.0 : 2.0; },
         [](int i) { return i >= 50 && i < 60 ? 6.0 : 0.0; },
         {{55, -8, 6}, {159, 2, 0}, {160, 1.995, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Profile p;
        p.centre.autoCentre = true;
        p.centre.cone = 5;
        p.centre.rest = 1;
        p.centre.speed = 0.5;
        if (c.yawSlope != 1)
            p[Axis::Yaw].curve = Line(10, 10 * c.yawSlope);
        Pipeline pipe(p);
        EXPECT_TRUE(pipe.UsesTime());
        size_t next = 0;
        for (int i = 0; next < c.checks.size() && i <= c.checks.back().pose; ++i) {
            HMDData out = pipe.Process({0, 0, 0, c.yaw(i), c.pitch(i), 0}, i / 100.0);
            if (i != c.checks[next].pose)
                continue;
            EXPECT_NEAR(out.Yaw, c.checks[next].yaw, 1e-9) << "pose " << i;
            EXPECT_NEAR(out.Pitch, c.checks[next].pitch, 1e-9) << "pose " << i;
            ++next;
        }
        EXPECT_EQ(next, c.checks.size());
    }
}

TEST(Pipeline, AutoCentreGlidesNothingAcrossAGapAndCentredDropsItsShift)
{
    Profile p;
    p.centre.autoCentre = true;
    p.centre.rest = 0;
    p.centre.speed = 1;
    Pipeline pipe(p);
    pipe.Process({0, 0, 0, 3, 0, 0}, 0);
    EXPECT_NEAR(pipe.Process({0, 0, 0, 3, 0, 0}, 0.01).Yaw, 2.99, 1e-12);
    // Half a second without poses (a pause): no jump of 0.5 degree.
    EXPECT_NEAR(pipe.Process({0, 0, 0, 3, 0, 0}, 0.51).Yaw, 2.99, 1e-12);
    EXPECT_NEAR(pipe.Process({0, 0, 0, 3, 0, 0}, 0.52).Yaw, 2.98, 1e-12);
    pipe.Centred();
    EXPECT_EQ(pipe.Process({0, 0, 0, 3, 0, 0}, 0.53).Yaw, 3);
    EXPECT_NEAR(pipe.Process({0, 0, 0, 3, 0, 0}, 0.54).Yaw, 2.99, 1e-12);
}

TEST(Pipeline, AllocatesNothingPerPose)
{
    Profile p;
    p.filter.kind = FilterKind::OneEuro;
    for (AxisSettings& a : p.axes) {
        a.curve = Line(30, 60);
        a.negativeCurve = Line(20, 20);
        a.invert = true;
    }
    Pipeline pipe(p);
    long before = g_allocations;
    delete new double(1);  // the counter counts
    ASSERT_EQ(g_allocations, before + 1);
    before = g_allocations;
    double sum = 0;
    for (int i = 0; i < 1000; ++i) {
        double a = 170 * std::sin(i * 0.01);
        HMDData out = pipe.Process({0.1, -0.1, 0.05, a, -a, a / 2}, i * 0.004);
        sum += out.Yaw + out.X;
    }
    pipe.Reset();
    pipe.Process({0, 0, 0, 1, 2, 3}, 5);
    EXPECT_EQ(g_allocations, before);
    EXPECT_TRUE(std::isfinite(sum));
}

}  // namespace
