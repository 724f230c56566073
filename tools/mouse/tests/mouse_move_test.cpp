// Pointer steps from angles: scaling, rounding, the wrap rule and the
// saturation of values that do not fit 32 bits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "mouse_move.h"

using namespace cursorlook;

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
        {"wrap 179 to -179 gives 0", 4.5, 3.5, {{-179, 0}, {179, 0}}, {{-1611, 0}}},
        {"crossing zero, 5 to -4, gives 1", 4.5, 3.5, {{0.5, 0}, {-0.4, 0}}, {{5, 0}, {1, 0}}},
        {"tie takes the difference", 4.5, 3.5, {{10, 0}, {0, 0}}, {{90, 0}, {-90, 0}}},
        {"unchanged values send nothing", 4.5, 3.5, {{3, 2}, {3, 2}, {3, 2}}, {{27, 14}}},
        {"sensitivity 0 never moves that axis", 0, 3.5, {{30, 1}, {-170, 1}, {179, 2}}, {{0, 7}, {0, 7}}},
        {"all zero sends nothing", 4.5, 3.5, {{0, 0}, {-0.0, -0.0}, {0.05, -0.05}}, {}},
        // Values that do not fit 32 bits saturate; the step saturates too.
        {"huge sensitivity saturates", 1e12, 1e12, {{180, -180}}, {{kMax, kMin}}},
        {"from max to min takes the sum", 1e12, 1e12, {{180, 0}, {-180, 0}}, {{kMax, 0}, {-1, 0}}},
        {"tie beyond 32 bits saturates", 1e12, 1e12, {{-180, 0}, {0, 0}}, {{kMin, 0}, {kMax, 0}}},
        {"one past the range", 0.5, 0.5, {{2147483648.0, -2147483649.0}}, {{kMax, kMin}}},
        {"half below the range's ends", 0.5, 0.5, {{2147483646.5, -2147483647.5}}, {{kMax, kMin}}},
        {"far beyond the range", 0.5, 0.5, {{1e19, -1e300}}, {{kMax, kMin}}},
        // A non-finite angle moves nothing on its axis and leaves its last value.
        {"NaN holds the axis", 4.5, 3.5, {{10, 1}, {kNaN, 2}, {20, kNaN}}, {{90, 7}, {0, 7}, {90, 0}}},
        {"infinity holds the axis", 4.5, 3.5, {{10, 0}, {kInf, 0}, {-kInf, 0}, {10, 0}}, {{90, 0}}},
        {"infinite sensitivity never moves", kInf, 3.5, {{10, 1}, {0, 1}}, {{0, 7}}},
        {"NaN sensitivity never moves", kNaN, kNaN, {{10, 1}}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Passes(c.sensX, c.sensY, c.passes), c.sent) << c.name;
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

TEST(MoveMouse, AxisStepNeverOverflows)
{
    const int32_t kMax = INT32_MAX, kMin = INT32_MIN;
    struct {
        int32_t now, last, step;
    } cases[] = {
        {kMax, kMin, -1},  // sum -1 against a difference of 2^32 - 1
        {kMin, kMax, -1},     {kMax, kMax, 0}, {kMin, kMin, 0},
        {kMin, 0, kMin},      {0, kMin, kMax},  // the tie's difference, 2^31, saturates
        {kMax, -1, kMax - 1},                   // opposite signs: the sum
        {-1, kMax, kMax - 1}, {5, -4, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AxisStep(c.now, c.last), c.step) << c.now << " after " << c.last;
}

}  // namespace
