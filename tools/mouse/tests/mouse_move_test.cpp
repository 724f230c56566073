// Pointer steps from angles: scaling, rounding, the wrap rule, the pointer
// coming back to where it was, and the saturation of values that do not fit
// 32 bits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "mouse_move.h"

using namespace aurx::cursorlook;

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Sent {
    int32_t dx, dy;
    bool operator==(const Sent& o) const { return dx == o.dx && dy == o.dy; }
};

std::ostream& operator<<(std::ostream& os, const Sent& s)
{
    return os << '(' << s.dx << ", " << s.dy << ')';
}

// Runs the (x, y) passes from a fresh state and returns what was sent.
std::vector<Sent> Passes(double sensX, double sensY, std::vector<std::pair<double, double>> xy,
                         MouseAxes* end = nullptr)
{
    MouseAxes axes;
    axes.sensX = sensX;
    axes.sensY = sensY;
    std::vector<Sent> sent;
    for (auto p : xy)
        MoveMouse(axes, p.first, p.second, [&](int32_t dx, int32_t dy) { sent.push_back({dx, dy}); });
    if (end)
        *end = axes;
    return sent;
}

// x and y are the negated Pitch and Roll the loop hands in.
struct MoveCase {
    const char* name;
    double sensX, sensY;
    std::vector<std::pair<double, double>> passes;
    std::vector<Sent> sent;
};

TEST(MoveMouse, StepsFollowTheScaledAngles)
{
    const int32_t kMax = INT32_MAX, kMin = INT32_MIN;
    const MoveCase cases[] = {
        {"first pass moves by the whole value", 4.5, 3.5, {{-10, 0}}, {{-90, 0}}},
        {"both axes", 4.5, 3.5, {{25, 10}}, {{225, 70}}},
        {"halfway rounds away from zero", 4.5, 3.5, {{0, 0}, {-0.5, 0}}, {{-5, 0}}},
        {"positive halfway", 0.25, 0.25, {{25, 0}}, {{13, 0}}},
        {"halves away from zero, not to even", 0.5, 0.5, {{2.5, -2.5}}, {{3, -3}}},
        {"just below a half rounds down", 0.5, 0.5, {{0.49999999999999994, -0.49999999999999994}}, {}},
        // Pitch 179 to -179 is a turn of 2 degrees, which moves 18 left.
        {"wrap 179 to -179 moves by 2 degrees", 4.5, 3.5, {{-179, 0}, {179, 0}}, {{-1611, 0}, {-18, 0}}},
        {"wrap -179 to 179 moves back", 4.5, 3.5, {{179, 0}, {-179, 0}}, {{1611, 0}, {18, 0}}},
        {"wrap on the vertical axis", 4.5, 3.5, {{0, 179}, {0, -179}, {0, 179}}, {{0, 1253}, {0, 14}, {0, -14}}},
        {"wrap at SensX 0.5, 179 to -179", 0.5, 0.5, {{-179, 0}, {179, 0}}, {{-179, 0}, {-2, 0}}},
        {"crossing zero, 5 to -4, gives -9", 4.5, 3.5, {{0.5, 0}, {-0.4, 0}}, {{5, 0}, {-9, 0}}},
        {"zero crossings move by their whole change",
         4.5,
         3.5,
         {{2, -2}, {-2, 2}, {0, 0}},
         {{18, -14}, {-36, 28}, {18, -14}}},
        // A change of exactly half a turn is not a wrap.
        {"half a turn in one pass", 0.5, 0.5, {{-90, 90}, {90, -90}}, {{-90, 90}, {180, -180}}},
        {"from 180 to -180 is no turn", 0.5, 0.5, {{180, -180}, {-180, 180}}, {{180, -180}}},
        {"negative sensitivity mirrors the wrap", -4.5, -3.5, {{-179, 0}, {179, 0}}, {{1611, 0}, {18, 0}}},
        {"tie takes the difference", 4.5, 3.5, {{10, 0}, {0, 0}}, {{90, 0}, {-90, 0}}},
        {"unchanged values send nothing", 4.5, 3.5, {{3, 2}, {3, 2}, {3, 2}}, {{27, 14}}},
        {"sensitivity 0 never moves that axis", 0, 3.5, {{30, 1}, {-170, 1}, {179, 2}}, {{0, 7}, {0, 7}}},
        {"all zero sends nothing", 4.5, 3.5, {{0, 0}, {-0.0, -0.0}, {0.05, -0.05}}, {}},
        // Values that do not fit 32 bits saturate; the step saturates too.
        {"huge sensitivity saturates", 1e12, 1e12, {{180, -180}}, {{kMax, kMin}}},
        {"saturated values step by their saturated change", 1e12, 1e12, {{180, 0}, {-180, 0}}, {{kMax, 0}, {kMin, 0}}},
        {"tie beyond 32 bits saturates", 1e12, 1e12, {{-180, 0}, {0, 0}}, {{kMin, 0}, {kMax, 0}}},
        // A non-finite angle moves nothing on its axis and leaves its last value.
        {"NaN holds the axis", 4.5, 3.5, {{10, 1}, {kNaN, 2}, {20, kNaN}}, {{90, 7}, {0, 7}, {90, 0}}},
        {"infinity holds the axis", 4.5, 3.5, {{10, 0}, {kInf, 0}, {-kInf, 0}, {10, 0}}, {{90, 0}}},
        {"infinite sensitivity never moves", kInf, 3.5, {{10, 1}, {0, 1}}, {{0, 7}}},
        {"NaN sensitivity never moves", kNaN, kNaN, {{10, 1}}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Passes(c.sensX, c.sensY, c.passes), c.sent) << c.name;
}

TEST(MoveMouse, ScaledValuesSaturateAt32Bits)
{
    const struct {
        double angle;
        int32_t scaled;
    } cases[] = {
        {2147483648.0, INT32_MAX},
        {-2147483649.0, INT32_MIN},  // one past the range
        {2147483646.5, INT32_MAX},
        {-2147483647.5, INT32_MIN},  // half below its ends
        {1e19, INT32_MAX},
        {-1e300, INT32_MIN},  // far beyond
        {2147483646.4, INT32_MAX - 1},
    };
    for (const auto& c : cases) {
        int32_t scaled = 0;
        EXPECT_TRUE(ScaleAxis(c.angle, 0.5, &scaled)) << c.angle;
        EXPECT_EQ(scaled, c.scaled) << c.angle;
    }
}

TEST(MoveMouse, RemembersScaledValuesWhetherOrNotItSends)
{
    MouseAxes end;
    Passes(4.5, 3.5, {{10, 1}, {10, 1}}, &end);
    EXPECT_EQ(end.lastX, 90);
    EXPECT_EQ(end.lastY, 7);
    Passes(4.5, 3.5, {{10, 1}, {kNaN, kInf}}, &end);
    EXPECT_EQ(end.lastX, 90);
    EXPECT_EQ(end.lastY, 7);
}

// Where the pointer is after each pass, from 0.
std::vector<int64_t> Positions(double sens, const std::vector<double>& xs, MouseAxes* end = nullptr)
{
    std::vector<int64_t> at;
    int64_t x = 0;
    MouseAxes axes;
    axes.sensX = sens;
    for (double angle : xs) {
        MoveMouse(axes, angle, 0, [&](int32_t dx, int32_t) { x += dx; });
        at.push_back(x);
    }
    if (end)
        *end = axes;
    return at;
}

TEST(MoveMouse, ThePointerComesBackWithTheHead)
{
    struct {
        const char* name;
        double sens;
        std::vector<double> xs;
        std::vector<int64_t> at;
    } cases[] = {
        {"look right, left, back", 4.5, {0, -2, 2, 0}, {0, -18, 18, 0}},
        {"jitter around the centre", 4.5, {0.3, -0.3, 0.3, -0.3, 0}, {3, -3, 3, -3, 0}},
        {"across the back and home",
         4.5,
         {170, 179, -179, -170, -179, 179, 170, 0},
         {1530, 1611, 1629, 1710, 1629, 1611, 1530, 0}},
        {"the other way", 0.3f, {-170, -179, 179, 170, 179, -179, 0}, {-102, -107, -109, -114, -109, -107, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Positions(c.sens, c.xs), c.at) << c.name;
}

TEST(MoveMouse, WholeTurnsNeverAddUpRounding)
{
    // 720 × 1.23 is not whole: one turn alone rounds to 886, yet ten turns
    // move by the scaled ten turns, and the way back ends where it began.
    for (double sens : {1.23f, 0.3f, 4.5f, -2.17f}) {
        std::vector<double> sweep;
        for (int turn = 0; turn < 10; ++turn)
            for (int a = -170; a <= 180; a += 10)
                sweep.push_back(a);
        std::vector<double> back(sweep.rbegin(), sweep.rend());
        MouseAxes end;
        std::vector<int64_t> at = Positions(sens, sweep, &end);
        int32_t first, last;
        ASSERT_TRUE(ScaleAxis(-170, sens, &first) && ScaleAxis(180, sens, &last));
        EXPECT_EQ(at.back(), last + (sens > 0 ? 1 : -1) * ScaleTurns(9, 360, sens)) << sens;
        EXPECT_EQ(std::llabs(end.turnsX), 9) << sens;
        // Unwinding the same way, then the last step from -170 back to 0.
        back.push_back(0);
        int64_t x = at.back();
        for (double angle : back)
            MoveMouse(end, angle, 0, [&](int32_t dx, int32_t) { x += dx; });
        EXPECT_EQ(x, 0) << sens;
        EXPECT_EQ(end.turnsX, 0) << sens;
    }
}

TEST(MoveMouse, AxisStepNeverOverflows)
{
    const int32_t kMax = INT32_MAX, kMin = INT32_MIN;
    struct {
        int32_t now, last;
        double sens;
        int32_t step;
    } cases[] = {
        {kMax, kMin, 1e12, kMax},  // no wrap: the scaled half turn is larger still
        {kMin, kMax, 1e12, kMin},  {kMax, kMax, 1e12, 0},
        {kMin, 0, 1e12, kMin},     {0, kMin, 1e12, kMax},    // 2^31 saturates
        {kMax, kMin, 1e300, kMax}, {kMax, kMin, 1e9, kMax},  // scaled half turn just below the change
        {1611, -1611, 4.5, -18},   {-1611, 1611, 4.5, 18},
        {5, -4, 4.5, 9},           {0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        int64_t turns = 0;
        EXPECT_EQ(AxisStep(c.now, c.last, 360, c.sens, turns), c.step) << c.now << " after " << c.last;
    }
    // Turns beyond what a double holds exactly still step within 64 bits.
    int64_t turns = INT64_MAX / 2;
    EXPECT_EQ(AxisStep(kMin, kMax, 360, 1e300, turns), kMin);
}

}  // namespace
