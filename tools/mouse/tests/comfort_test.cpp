// The comfort settings: reading them, the One Euro filter against values
// worked out from its formulas, the dead zone at its edge, the pacing
// arithmetic, the pause, and that with nothing set the steps are exactly
// MoveMouse's own.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "comfort.h"
#include "config.h"
#include "ini_file.h"

using namespace aurx::cursorlook;
using aurx::ini::IniFile;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

ComfortSettings FromText(const std::string& text)
{
    IniFile ini;
    ini.Parse(text);
    return ReadComfortSettings(ini);
}

TEST(ComfortSettings, OnlyPositiveNumbersSwitchAFeatureOn)
{
    struct {
        const char* text;
        double rate, minCutoff, beta, dCutoff, deadzone;
    } cases[] = {
        {"[Main]\nSensX=4.5\nSensY=3.5\n", 0, 0, 0, 1, 0},
        {"", 0, 0, 0, 1, 0},
        {"[main]\nRate=250\nMinCutoff=1\nBeta=0.5\nDCutoff=2\nDeadzone=0.25\n", 250, 1, 0.5, 2, 0.25},
        {"[Main]\nRate=abc\nMinCutoff=\nBeta=-1\nDCutoff=0\nDeadzone=-0.5\n", 0, 0, 0, 1, 0},
        {"[Main]\nRate=1e9\nMinCutoff=1e99\nDeadzone=inf\nDCutoff=nan\n", 100000, 0, 0, 1, 0},
        {"[Main]\nrate=250\nmincutoff=1\n", 0, 0, 0, 1, 0},  // keys exactly as written
        {"[Other]\nRate=250\n", 0, 0, 0, 1, 0},
        {"[Main]\nRate=62.5 ; slower\n", 62.5, 0, 0, 1, 0},
        {"[Main]\nRate=0.001\n", 1, 0, 0, 1, 0},
    };
    for (const auto& c : cases) {
        ComfortSettings s = FromText(c.text);
        EXPECT_EQ(s.rate, c.rate) << c.text;
        EXPECT_EQ(s.minCutoff, c.minCutoff) << c.text;
        EXPECT_EQ(s.beta, c.beta) << c.text;
        EXPECT_EQ(s.dCutoff, c.dCutoff) << c.text;
        EXPECT_EQ(s.deadzone, static_cast<double>(static_cast<float>(c.deadzone))) << c.text;
    }
}

// Off when absent, so Cursorlook centres as it always has; on only for a
// positive number under [Main], written exactly.
TEST(ComfortSettings, CentreKeepsPointerIsOnOnlyWhenSetToAPositiveNumber)
{
    const struct {
        const char* text;
        bool on;
    } cases[] = {
        {"", false},
        {"[Main]\nSensX=4.5\n", false},
        {"[Main]\nCentreKeepsPointer=1\n", true},
        {"[main]\nCentreKeepsPointer = 1 ; stays\n", true},
        {"[Main]\nCentreKeepsPointer=0\n", false},
        {"[Main]\nCentreKeepsPointer=yes\n", false},
        {"[Main]\nCentreKeepsPointer=-1\n", false},
        {"[Main]\ncentrekeepspointer=1\n", false},
        {"CentreKeepsPointer=1\n[Main]\n", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FromText(c.text).centreKeepsPointer, c.on) << c.text;
    EXPECT_NE(DescribeStart(4.5, 3.5, FromText("[Main]\nCentreKeepsPointer=1\n"), "Config.ini", false)
                  .find("Deadzone off, CentreKeepsPointer on (centring leaves the pointer where it is).\n"),
              std::string::npos);
}

TEST(ComfortSettings, StartHintNamesTheKeysAndWhatIsInEffect)
{
    EXPECT_EQ(DescribeStart(4.5, 3.5, ComfortSettings(), "C:\\Aurivex\\Config.ini", true),
              "Cursorlook hot keys: Ctrl+Alt+R centres, Ctrl+Alt+P pauses and resumes.\n"
              "Cursorlook settings (C:\\Aurivex\\Config.ini, missing or empty): SensX 4.5, SensY 3.5, "
              "Rate off (as fast as the driver answers), filter off, Deadzone off.\n");
    ComfortSettings s = FromText("[Main]\nRate=250\nMinCutoff=0.1\nBeta=0.007\nDeadzone=0.5\n");
    EXPECT_EQ(DescribeStart(4.5, 3.5, s, "Config.ini", false),
              "Cursorlook hot keys: Ctrl+Alt+R centres, Ctrl+Alt+P pauses and resumes.\n"
              "Cursorlook settings (Config.ini): SensX 4.5, SensY 3.5, Rate 250 passes/s, "
              "filter MinCutoff 0.1 Hz Beta 0.007 DCutoff 1 Hz, Deadzone 0.5 degrees.\n");
}

// Expected outputs at 100 samples per second, worked out step by step from
// alpha = 1 / (1 + tau / dt), tau = 1 / (2 pi cutoff), the speed
// (x - previous output) / dt smoothed with DCutoff, and
// cutoff = MinCutoff + Beta |speed|.
TEST(OneEuroFilter, MatchesTheFormulas)
{
    struct {
        const char* name;
        double minCutoff, beta;
        std::vector<double> in, out;
    } cases[] = {
        // Beta 0: a fixed low-pass, alpha(1 Hz, 10 ms) = 0.0591173974417489.
        {"step",
         1,
         0,
         {0, 10, 10, 10, 10},
         {0, 0.591173974417489, 1.14739928203212, 1.67074199706934, 2.16314605282346}},
        // 100 degrees per second: the speed opens the cutoff.
        {"ramp",
         1,
         0.5,
         {0, 1, 2, 3, 4},
         {0, 0.199073895279656, 0.854407827144059, 1.89426973436108, 3.07628449993479}},
        {"at rest", 1, 0.5, {7, 7, 7}, {7, 7, 7}},
    };
    for (const auto& c : cases) {
        OneEuroFilter f(c.minCutoff, c.beta, 1);
        for (size_t i = 0; i < c.in.size(); ++i)
            EXPECT_NEAR(f.Filter(c.in[i], 0.01 * static_cast<double>(i)), c.out[i], 1e-12) << c.name << " " << i;
    }
}

TEST(OneEuroFilter, TimeThatDoesNotAdvanceChangesNothingAndResetRestarts)
{
    OneEuroFilter f(1, 0, 1);
    f.Filter(0, 5.0);
    double first = f.Filter(10, 5.01);
    EXPECT_EQ(f.Filter(50, 5.01), first);                      // same time
    EXPECT_EQ(f.Filter(50, 4.0), first);                       // earlier
    EXPECT_NEAR(f.Filter(10, 5.02), 1.14739928203212, 1e-12);  // as if those never came
    f.Reset();
    EXPECT_EQ(f.Filter(-3, 9.0), -3);
}

TEST(AngleFilter, CrossesTheWrapAsASmallStep)
{
    // 178, 179, 180, -179, -178 is a steady turn of 1 degree per sample: the
    // ramp of 1 degree per sample from 178, wrapped.
    AngleFilter f(1, 0.5, 1);
    const double in[] = {178, 179, 180, -179, -178};
    const double out[] = {178, 178.19907389528, 178.854407827144, 179.894269734361, 181.076284499935 - 360};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(f.Filter(in[i], 0.01 * i), out[i], 1e-9) << i;

    // Many turns the same way stay exact: the state is kept near zero.
    AngleFilter spin(1000, 0, 1);
    double angle = 0, got = 0;
    for (int i = 1; i <= 20000; ++i) {
        angle = WrapDegrees(angle + 7.0);
        got = spin.Filter(angle, i * 0.01);
    }
    EXPECT_NEAR(got, WrapDegrees(20000 * 7.0), 0.5);

    // A NaN passes through and leaves the state alone.
    AngleFilter held(1, 0, 1);
    held.Filter(10, 0);
    EXPECT_TRUE(std::isnan(held.Filter(kNaN, 0.01)));
    EXPECT_NEAR(held.Filter(10, 0.02), 10, 1e-12);
}

TEST(DeadZone, HoldsInsideAndFollowsBeyondTheEdge)
{
    struct {
        double x, y, heldX, heldY;
    } passes[] = {
        {0, 0, 0, 0},         {0.5, 0, 0, 0},        {1, 0, 0, 0},  // on the edge: still held
        {1.5, 0, 0.5, 0},     {1.2, 0, 0.5, 0},      {-0.6, 0, 0.4, 0},
        {0.4, 2, 0.4, 1},                                                 // straight up: by the distance beyond
        {179.5, 1, 178.5, 1}, {-179.8, 1, 179.2, 1}, {-178, 1, -179, 1},  // across +-180: 1.7, then 2.8 away
    };
    DeadZone zone(1);
    for (const auto& p : passes) {
        double x = p.x, y = p.y;
        zone.Apply(x, y);
        EXPECT_NEAR(x, p.heldX, 1e-12) << p.x << ", " << p.y;
        EXPECT_NEAR(y, p.heldY, 1e-12) << p.x << ", " << p.y;
    }
}

TEST(DeadZone, CrossingTheEdgeNeverJumps)
{
    // A slow sweep out and back along a diagonal: the held position never
    // moves further than the angles did in one sample.
    DeadZone zone(0.75);
    double lastX = 0, lastY = 0;
    for (int i = 0; i <= 4000; ++i) {
        double t = (i <= 2000 ? i : 4000 - i) * 0.001;
        double x = t * 0.6, y = -t * 0.8;  // 0.001 degrees per sample
        zone.Apply(x, y);
        EXPECT_LE(std::hypot(x - lastX, y - lastY), 0.001 + 1e-12) << i;
        lastX = x;
        lastY = y;
    }
    // Back at the start, the held position is one radius out on the diagonal.
    EXPECT_NEAR(std::hypot(lastX, lastY), 0.75, 1e-9);
}

struct Sent {
    int32_t dx, dy;
    bool operator==(const Sent& o) const { return dx == o.dx && dy == o.dy; }
};

MouseAxes Axes(double sensX, double sensY)
{
    MouseAxes axes;
    axes.sensX = sensX;
    axes.sensY = sensY;
    return axes;
}

TEST(Steering, WithNothingSetTheStepsAreMoveMousesOwn)
{
    // Random angles with wraps, tiny moves and NaNs: the same steps, pass by
    // pass, as MoveMouse on the raw angles.
    std::mt19937 random(14);
    std::uniform_real_distribution<double> angle(-180, 180), small(-0.3, 0.3);
    Steering steering(Axes(4.5, 3.5), FromText("[Main]\nSensX=4.5\nSensY=3.5\n"));
    EXPECT_FALSE(steering.UsesTime());
    MouseAxes direct = Axes(4.5, 3.5);
    double x = 0, y = 0;
    for (int i = 0; i < 20000; ++i) {
        if (i % 97 == 0) {
            x = angle(random);
            y = angle(random);
        } else {
            x = WrapDegrees(x + small(random));
            y = WrapDegrees(y + small(random));
        }
        double px = i % 1013 == 5 ? kNaN : x;
        std::vector<Sent> viaSteering, viaMoveMouse;
        steering.Pass(px, y, 0.0, [&](int32_t dx, int32_t dy) { viaSteering.push_back({dx, dy}); });
        MoveMouse(direct, px, y, [&](int32_t dx, int32_t dy) { viaMoveMouse.push_back({dx, dy}); });
        ASSERT_TRUE(viaSteering == viaMoveMouse) << "pass " << i;
    }
    EXPECT_EQ(steering.Axes().lastX, direct.lastX);
    EXPECT_EQ(steering.Axes().lastY, direct.lastY);
}

aurx::pipeline::CurvePoints Points(std::vector<aurx::pipeline::CurvePoint> points)
{
    aurx::pipeline::CurvePoints c;
    for (const auto& p : points)
        c.points[c.count++] = p;
    return c;
}

TEST(Steering, CurvesShapeTheAnglesBeforeTheScaling)
{
    using Pitches = std::vector<double>;
    const aurx::pipeline::CurvePoints none;
    const struct {
        const char* name;
        aurx::pipeline::CurvePoints points;
        Pitches pitch;
        std::vector<Sent> sent;
    } cases[] = {
        // Clamped at 40: the back of the head is flat, a wrap there moves
        // nothing, and a whole turn moves by the curved turn, 80.
        {"through the knots and the clamp",
         Points({{10, 5}, {30, 40}}),
         {10, 30, 179, -179, -30, 0},
         {{-5, 0}, {-35, 0}, {-40, 0}}},
        {"a dead zone", Points({{2, 0}, {20, 20}}), {1, -1.9, 20, 0}, {{-20, 0}, {20, 0}}},
        {"no curve is 1:1", none, {10, -10, 179, -179}, {{-10, 0}, {20, 0}, {171, 0}, {-2, 0}}},
    };
    for (const auto& c : cases) {
        PointerCurves curves;
        curves.pitch = aurx::pipeline::AxisCurve(c.points, none);
        Steering steering(Axes(0.5, 0.5), ComfortSettings(), curves);
        std::vector<Sent> sent;
        for (double pitch : c.pitch)
            steering.Pass(-pitch, 0, 0.0, [&](int32_t dx, int32_t dy) { sent.push_back({dx, dy}); });
        EXPECT_EQ(sent, c.sent) << c.name;
    }
    // Roll's own curve, its negative side apart: up and down differ.
    PointerCurves curves;
    curves.roll = aurx::pipeline::AxisCurve(Points({{10, 20}}), Points({{10, 5}}));
    Steering steering(Axes(0.5, 0.5), ComfortSettings(), curves);
    std::vector<Sent> sent;
    for (double roll : {5.0, -5.0, 0.0})
        steering.Pass(0, -roll, 0.0, [&](int32_t dx, int32_t dy) { sent.push_back({dx, dy}); });
    EXPECT_EQ(sent, (std::vector<Sent>{{0, -10}, {0, 13}, {0, -3}})) << "10 up, 2.5 down rounds to 3";
}

TEST(Steering, ResumeStepsFromThePoseOfThatMoment)
{
    const char* const settings[] = {"", "[Main]\nMinCutoff=1\nBeta=0.5\n", "[Main]\nDeadzone=0.5\n"};
    for (const char* text : settings) {
        Steering steering(Axes(4.5, 3.5), FromText(text));
        std::vector<Sent> sent;
        auto pass = [&](double x, double y, double t) {
            steering.Pass(x, y, t, [&](int32_t dx, int32_t dy) { sent.push_back({dx, dy}); });
        };
        pass(10, 0, 0.0);
        ASSERT_EQ(sent.size(), 1u) << text;
        EXPECT_TRUE(steering.TogglePause());
        pass(40, 20, 0.1);  // the head moves while paused: nothing
        pass(60, 30, 0.2);
        EXPECT_EQ(sent.size(), 1u) << text;
        EXPECT_FALSE(steering.TogglePause());
        // Resumed: the pose of now is where steps start, with no glide.
        for (int i = 0; i < 50; ++i)
            pass(60, 30, 0.3 + i * 0.01);
        EXPECT_EQ(sent.size(), 1u) << text;
        // 2 more degrees: 18 pixels, less what the filter or zone hold back.
        for (int i = 0; i < 500; ++i)
            pass(62, 30, 1.0 + i * 0.01);
        ASSERT_GE(sent.size(), 2u) << text;
        int32_t total = 0;
        for (size_t i = 1; i < sent.size(); ++i)
            total += sent[i].dx;
        EXPECT_EQ(total, std::string(text).find("Deadzone") != std::string::npos ? 14 : 18) << text;
    }
}

// A centring takes the scaled angle to 0 at the next pass. By default the
// pointer goes back by it; with CentreKeepsPointer it stays, and the next
// moves step from there, with the filter and the dead zone too.
TEST(Steering, CentringMovesThePointerBackUnlessItKeepsThePointer)
{
    const struct {
        const char* text;
        int32_t back;  // the step of the pass after the centring
    } cases[] = {
        {"", -90},
        {"[Main]\nCentreKeepsPointer=0\n", -90},
        {"[Main]\nCentreKeepsPointer=1\n", 0},
        {"[Main]\nCentreKeepsPointer=1\nMinCutoff=1\nBeta=0.5\n", 0},
        {"[Main]\nCentreKeepsPointer=1\nDeadzone=0.5\n", 0},
    };
    for (const auto& c : cases) {
        Steering steering(Axes(4.5, 3.5), FromText(c.text));
        int32_t x = 0;
        int moves = 0;
        auto pass = [&](double angle, double t) {
            steering.Pass(angle, 0, t, [&](int32_t dx, int32_t) {
                x += dx;
                ++moves;
            });
        };
        pass(10, 0.0);
        EXPECT_EQ(x, 90) << c.text;
        steering.Centred();
        pass(0, 0.01);  // Aurx reads 0 from here on
        EXPECT_EQ(x, 90 + c.back) << c.text;
        // The centred pose held: nothing more; then 2 degrees: 18 pixels
        // (less what the dead zone holds back) from where the pointer is.
        for (int i = 0; i < 50; ++i)
            pass(0, 0.02 + i * 0.01);
        EXPECT_EQ(x, 90 + c.back) << c.text;
        for (int i = 0; i < 500; ++i)
            pass(2, 1.0 + i * 0.01);
        const bool zoned = std::string(c.text).find("Deadzone") != std::string::npos;
        EXPECT_EQ(x, 90 + c.back + (zoned ? 14 : 18)) << c.text;
    }
    // While paused, a centring changes nothing of the pause.
    Steering paused(Axes(4.5, 3.5), FromText("[Main]\nCentreKeepsPointer=1\n"));
    paused.TogglePause();
    paused.Centred();
    EXPECT_TRUE(paused.Paused());
}

TEST(Steering, FilterAndDeadZoneCalmSmallJitter)
{
    // +-0.05 degrees of noise at 250 samples per second around a fixed pose.
    Steering steering(Axes(4.5, 3.5), FromText("[Main]\nMinCutoff=0.5\nBeta=0\nDeadzone=0.1\n"));
    EXPECT_TRUE(steering.UsesTime());
    std::mt19937 random(3);
    std::uniform_real_distribution<double> noise(-0.05, 0.05);
    int moves = 0;
    for (int i = 0; i < 2500; ++i)
        steering.Pass(20 + noise(random), -5 + noise(random), i * 0.004, [&](int32_t, int32_t) { ++moves; });
    EXPECT_EQ(moves, 1);  // the first pass only
}

}  // namespace
