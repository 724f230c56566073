// Response curves: through their knots exactly, monotone between them with
// no overshoot, mirrored or with their own negative side, flat beyond the
// last point and at a dead zone, and 1:1 bit for bit when there is none.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>

#include "curve.h"

using namespace aurx::pipeline;

namespace {

CurvePoints Points(std::initializer_list<CurvePoint> list)
{
    CurvePoints c;
    for (const CurvePoint& p : list)
        c.points[c.count++] = p;
    return c;
}

// Shapes a user might drag: gentle centre, steep centre, a dead zone, a
// plateau in the middle, one point, uneven spacing.
const CurvePoints kShapes[] = {
    Points({{10, 5}, {20, 30}, {30, 90}, {45, 180}}),
    Points({{2, 20}, {5, 40}, {30, 45}}),
    Points({{1.5, 0}, {3, 0}, {20, 30}}),
    Points({{5, 10}, {10, 10}, {15, 10}, {25, 60}}),
    Points({{40, 80}}),
    Points({{0.1, 0.5}, {0.2, 0.6}, {50, 51}, {60, 170}}),
};

TEST(ResponseCurve, NoCurvePassesEveryValueBitForBit)
{
    ResponseCurve none;
    AxisCurve noAxis;
    const double values[] = {0.0,
                             -0.0,
                             1e-310,
                             -3.25,
                             179.99999999999997,
                             -180,
                             1e300,
                             std::numeric_limits<double>::infinity(),
                             std::nextafter(0.1, 1.0)};
    for (double v : values) {
        EXPECT_EQ(std::signbit(none.Apply(v)), std::signbit(v));
        EXPECT_EQ(none.Apply(v), v);
        EXPECT_EQ(noAxis.Apply(v), v);
    }
    EXPECT_TRUE(std::isnan(none.Apply(std::nan(""))));
    EXPECT_FALSE(none.Active());
}

TEST(ResponseCurve, GoesThroughEveryKnotExactly)
{
    for (const CurvePoints& c : kShapes) {
        ResponseCurve curve(c);
        ASSERT_TRUE(curve.Active());
        EXPECT_EQ(curve.Apply(0), 0);
        for (int i = 0; i < c.count; ++i) {
            EXPECT_EQ(curve.Apply(c.points[i].in), c.points[i].out) << "knot " << i;
            EXPECT_EQ(curve.Apply(-c.points[i].in), -c.points[i].out) << "knot " << i;
        }
    }
}

TEST(ResponseCurve, IsMonotoneAndNeverLeavesTheKnotsOutputs)
{
    for (const CurvePoints& c : kShapes) {
        ResponseCurve curve(c);
        double last = c.points[c.count - 1].in, previous = 0;
        int segment = 0;
        for (int step = 0; step <= 20000; ++step) {
            double x = last * 1.2 * step / 20000;
            double y = curve.Apply(x);
            ASSERT_GE(y, previous) << "at " << x;
            while (segment < c.count && x > c.points[segment].in)
                ++segment;
            // Between two knots the curve stays between their outputs: no overshoot.
            double low = segment == 0 ? 0 : c.points[segment - 1].out;
            double high = segment < c.count ? c.points[segment].out : c.points[c.count - 1].out;
            ASSERT_GE(y, low) << "at " << x;
            ASSERT_LE(y, high) << "at " << x;
            previous = y;
        }
    }
}

TEST(ResponseCurve, FlatPartsStayExactlyFlat)
{
    ResponseCurve deadZone(kShapes[2]), plateau(kShapes[3]);
    for (double x : {0.0, 0.5, 1.0, 1.5, 2.25, 3.0}) {
        EXPECT_EQ(deadZone.Apply(x), 0) << x;
        EXPECT_EQ(deadZone.Apply(-x), 0) << x;
    }
    EXPECT_GT(deadZone.Apply(3.01), 0);
    for (double x : {5.0, 7.5, 10.0, 12.5, 15.0})
        EXPECT_EQ(plateau.Apply(x), 10) << x;
    // Leaving the dead zone starts with slope 0: no jump in rate at its edge.
    double justOut = deadZone.Apply(3.001);
    EXPECT_LT(justOut, 1e-4);
}

TEST(ResponseCurve, ClampsAtTheLastOutputOnBothSides)
{
    ResponseCurve c(kShapes[0]);
    for (double x : {45.0, 46.0, 90.0, 180.0, 1e9, std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(c.Apply(x), 180) << x;
        EXPECT_EQ(c.Apply(-x), -180) << x;
    }
}

TEST(ResponseCurve, MatchesTheHermiteFormulaWorkedOutByHand)
{
    // Knots (0,0), (10,10), (20,40). Secants 1 and 3; Fritsch-Carlson
    // tangents: 1 at 0 (one-sided), (1+3)/2 = 2 at 10, 3 at 20, all inside
    // the circle of radius 3. At x = 15 (t = 1/2 in the second segment):
    // y = 10/2 + 10*2/8 + 40/2 - 10*3/8 = 5 + 2.5 + 20 - 3.75 = 23.75.
    ResponseCurve c(Points({{10, 10}, {20, 40}}));
    EXPECT_DOUBLE_EQ(c.Apply(15), 23.75);
    // First segment at x = 5: 0 + 10*1/8 + 10/2 - 10*2/8 = 3.75.
    EXPECT_DOUBLE_EQ(c.Apply(5), 3.75);
    EXPECT_DOUBLE_EQ(c.Apply(-5), -3.75);
    // A single point is a straight line.
    ResponseCurve line(Points({{40, 80}}));
    EXPECT_DOUBLE_EQ(line.Apply(10), 20);
    EXPECT_DOUBLE_EQ(line.Apply(-30), -60);
}

TEST(ResponseCurve, StaysMonotoneWhereCatmullRomWouldOvershoot)
{
    // A steep step between flat stretches: a Catmull-Rom spline through these
    // points dips below 0 before 5 and rises above 10 after 10.
    ResponseCurve c(Points({{5, 0}, {10, 10}, {20, 10}}));
    for (int i = 0; i <= 400; ++i) {
        double x = i * 0.05;
        EXPECT_GE(c.Apply(x), 0) << x;
        EXPECT_LE(c.Apply(x), 10) << x;
    }
}

TEST(AxisCurve, UsesItsOwnNegativeSideWhenGiven)
{
    AxisCurve both(Points({{10, 20}}), Points({{10, 5}}));
    EXPECT_DOUBLE_EQ(both.Apply(5), 10);
    EXPECT_DOUBLE_EQ(both.Apply(-5), -2.5);
    EXPECT_DOUBLE_EQ(both.Apply(-50), -5);
    // Only the negative side given: the positive side stays 1:1.
    AxisCurve negativeOnly(CurvePoints(), Points({{10, 5}}));
    EXPECT_EQ(negativeOnly.Apply(7.25), 7.25);
    EXPECT_DOUBLE_EQ(negativeOnly.Apply(-4), -2);
    // Mirrored: symmetric about zero.
    AxisCurve mirrored(kShapes[0], CurvePoints());
    for (double x : {0.5, 3.0, 12.0, 33.0, 100.0})
        EXPECT_EQ(mirrored.Apply(-x), -mirrored.Apply(x));
}

TEST(CheckCurve, NamesTheFirstFaultyPoint)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct {
        CurvePoints points;
        CurveProblem problem;
        int index;
    } cases[] = {
        {Points({{10, 5}, {20, 30}}), CurveProblem::None, 0},
        {Points({{0, 0}, {20, 30}}), CurveProblem::InputsNotIncreasing, 0},  // the origin is implicit
        {Points({{0, 3}}), CurveProblem::NotThroughOrigin, 0},
        {Points({{10, 5}, {10, 6}}), CurveProblem::InputsNotIncreasing, 1},
        {Points({{10, 5}, {5, 6}}), CurveProblem::InputsNotIncreasing, 1},
        {Points({{-1, 0}}), CurveProblem::InputsNotIncreasing, 0},
        {Points({{10, 5}, {20, 4}}), CurveProblem::OutputsDecreasing, 1},
        {Points({{10, -1}}), CurveProblem::OutputsDecreasing, 0},
        {Points({{10, 5}, {inf, 6}}), CurveProblem::NotFinite, 1},
        {Points({{10, std::nan("")}}), CurveProblem::NotFinite, 0},
    };
    for (const auto& c : cases) {
        CurveCheck check = CheckCurve(c.points.points, c.points.count);
        EXPECT_EQ(check.problem, c.problem);
        if (c.problem != CurveProblem::None)
            EXPECT_EQ(check.index, c.index);
        // A rejected set of points is no curve at all.
        EXPECT_EQ(ResponseCurve(c.points).Active(), c.problem == CurveProblem::None);
    }
    EXPECT_EQ(CheckCurve(nullptr, kMaxCurvePoints + 1).problem, CurveProblem::TooManyPoints);
}

}  // namespace
