// The pipeline object: 1:1 bit for bit with a default profile; invert,
// filter, curve in that order; positions through centimetre curves; axes
// that are not sent; Reset and a profile switch start the filters over.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "pipeline.h"

using namespace aurx::pipeline;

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

}  // namespace
