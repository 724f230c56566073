// The curve editor's core: a dragged point keeps the curve one a profile
// can hold, and typed points are read exactly as a profile reads them.
#include <gtest/gtest.h>

#include "curve_edit.h"

using namespace aurx::window;
using aurx::pipeline::CurvePoints;

namespace {

// Takes the points in the order given and checks neither order nor limits, so each case must list
// rising inputs itself.
CurvePoints Curve(std::initializer_list<aurx::pipeline::CurvePoint> points)
{
    CurvePoints c;
    for (const auto& p : points)
        c.points[c.count++] = p;
    return c;
}

TEST(CurveEdit, ScreenAndCurveCoordinatesRoundTripAndPointsAreGrabbed)
{
    const CurvePoints c = Curve({{10, 5}, {30, 40}});
    const CurveFrame f = FrameFor(c, true, {0, 0, 360, 180});
    // The largest input here is 30, yet the frame reaches 90: a small curve leaves an angle's
    // default range as it is.
    EXPECT_EQ(f.maxIn, 90);
    const Point at = ToScreen(f, {30, 40});
    EXPECT_NEAR(FromScreen(f, at).in, 30, 1e-9);
    EXPECT_NEAR(FromScreen(f, at).out, 40, 1e-9);
    // The cursor is 3 off each way, about 4.2 from the point and so within the reach of 6; 30 to
    // the side is a miss and gives -1.
    EXPECT_EQ(HitPoint(c, f, {at.x + 3, at.y - 3}, 6), 1);
    EXPECT_EQ(HitPoint(c, f, {at.x + 30, at.y}, 6), -1);
    // A curve beyond the default range widens the frame; an angle's stops at 180.
    EXPECT_GE(FrameFor(Curve({{150, 170}}), true, f.box).maxOut, 170);
    EXPECT_EQ(FrameFor(Curve({{175, 179}}), true, f.box).maxIn, 180);
}

TEST(CurveEdit, ADraggedPointStaysBetweenItsNeighbours)
{
    const struct {
        const char* name;
        int index;
        aurx::pipeline::CurvePoint to, expected;
    } cases[] = {
        {"free move, rounded to 0.1", 1, {25.04, 33.26}, {25, 33.3}},
        {"not past the next input", 1, {80, 45}, {59.9, 45}},
        {"not before the one before", 1, {5, 20}, {10.1, 20}},
        {"output not below the one before", 1, {30, 1}, {30, 5}},
        {"output not above the next", 1, {30, 99}, {30, 60}},
        {"the first stays right of 0", 0, {-4, -2}, {0.1, 0}},
        {"the last goes as far as it likes", 2, {120, 150}, {120, 150}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh curve for each case, so no move builds on another. Inputs must rise strictly, so
        // the middle point stops 0.1 short of its neighbours (80 becomes 59.9, 5 becomes 10.1),
        // while outputs may equal theirs (1 becomes 5, 99 becomes 60).
        CurvePoints curve = Curve({{10, 5}, {30, 40}, {60, 60}});
        MovePoint(curve, c.index, c.to);
        EXPECT_NEAR(curve.points[c.index].in, c.expected.in, 1e-9);
        EXPECT_NEAR(curve.points[c.index].out, c.expected.out, 1e-9);
        std::string problem;
        CurvePoints back;
        EXPECT_TRUE(ParsePoints(FormatPoints(curve), true, back, &problem)) << problem;
        EXPECT_EQ(back, curve) << "what the box shows reads back to the same curve";
    }
    CurvePoints curve = Curve({{10, 5}, {30, 40}});
    EXPECT_TRUE(AddPoint(curve, {20, 20}));
    EXPECT_EQ(FormatPoints(curve), "10 5, 20 20, 30 40");
    // The curve now holds three points. Input 20 is taken; 25 is free, but its output of 50 would
    // be followed by 40 at input 30.
    EXPECT_FALSE(AddPoint(curve, {20, 30})) << "an input the curve has";
    EXPECT_FALSE(AddPoint(curve, {25, 50})) << "outputs would fall";
}

TEST(CurveEdit, TypedPointsAreReadExactlyOrRefusedWithAReason)
{
    CurvePoints curve = Curve({{10, 5}});
    std::string problem;
    ASSERT_TRUE(ParsePoints("0 0, 12.345 6.789, 90 100", true, curve, &problem)) << problem;
    // The typed 0 0 is accepted but not kept as a point. Typed values keep their decimals; the
    // rounding to 0.1 belongs to dragging.
    EXPECT_EQ(FormatPoints(curve), "12.345 6.789, 90 100");
    ASSERT_TRUE(ParsePoints("", true, curve, &problem));
    EXPECT_EQ(curve.count, 0) << "no points: 1:1";
    const CurvePoints kept = Curve({{10, 5}});
    for (const char* bad : {"10", "20 5, 10 6", "10 5, 20 4", "10 200", "ten 5", "1 1\n[Roll]"}) {
        SCOPED_TRACE(bad);
        // Both are reset so that each refusal must set its own reason and leave the curve as it
        // was.
        curve = kept;
        problem.clear();
        EXPECT_FALSE(ParsePoints(bad, true, curve, &problem));
        EXPECT_FALSE(problem.empty());
        EXPECT_EQ(curve, kept);
    }
    // With false the axis is not an angle, so the text refused in the loop above is accepted.
    EXPECT_TRUE(ParsePoints("10 200", false, curve, &problem)) << "centimetres may go beyond 180";
}

}  // namespace
