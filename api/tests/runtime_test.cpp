// The per-call logic of Aurx against a fake driver.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "runtime.h"

using namespace aurx;

namespace {

// What the fakes hand out and what they were last given. All tests share these and nothing resets
// them between tests, so a test sets those it depends on.
HMDData g_hmd;
ControllerData g_first, g_second;
int32_t g_result;
int32_t g_lastIndex, g_lastSpeed;

// clang-format off
int32_t FakeHMD(HMDData* r) { *r = g_hmd; return g_result; }
int32_t FakeControllers(ControllerData* a, ControllerData* b) { *a = g_first; *b = g_second; return g_result; }
int32_t FakeRumble(int32_t i, uint8_t s) { g_lastIndex = i; g_lastSpeed = s; return 42; }
// clang-format on

int g_module;
// The address of a plain int fills the module slot, so the entries look loaded without any library
// behind them.
const DriverEntries kDriver = {&g_module, FakeHMD, FakeControllers, FakeRumble};
const DriverEntries kNone = {};

TEST(Recenter, Table)
{
    struct {
        // Expected is angle minus offset, moved by at most one full turn: 170 - (-20) = 190
        // becomes -170, but 900 becomes 540 and not 180. Exactly 180 and -180 both stay as they
        // are.
        double angle, offset, expected;
    } cases[] = {
        {170, -20, -170}, {-170, 20, 170}, {180, 0, 180},  {-180, 0, -180}, {170, -10, 180},
        {600, 0, 240},    {-600, 0, -240}, {0, 0, 0},      {30, 30, 0},     {-179.5, 1, 179.5},
        {900, 0, 540},    {181, 0, -179},  {-181, 0, 179},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Recenter(c.angle, c.offset), c.expected) << c.angle << " - " << c.offset;
    // NaN is unequal even to itself, so it cannot be a row of the table.
    EXPECT_TRUE(std::isnan(Recenter(NAN, 10)));
}

TEST(Runtime, NoDriverZeroesFieldsButNotTheGap)
{
    Centering c = {};
    HMDData h;
    ControllerData a, b;
    // Filled with a non-zero pattern, so a field set to 0 can be told from a byte left alone.
    std::memset(&h, 0x5A, sizeof h);
    std::memset(&a, 0x5A, sizeof a);
    std::memset(&b, 0x5A, sizeof b);
    EXPECT_EQ(ReadHMD(kNone, c, &h), 1);
    EXPECT_EQ(ReadControllers(kNone, c, &a, &b), 1);
    EXPECT_EQ(h.Yaw, 0.0);
    EXPECT_EQ(a.Buttons, 0);
    EXPECT_EQ(b.AxisY, 0.0f);
    // Bytes 50 and 51 belong to no field. Clearing the whole struct with memset would zero them
    // and fail here.
    EXPECT_EQ(reinterpret_cast<unsigned char*>(&a)[50], 0x5A);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(&b)[51], 0x5A);
    EXPECT_EQ(Rumble(kNone, 1, 1), 1);
    EXPECT_EQ(Center(kNone, c, 0), 1);
}

TEST(Runtime, CentringFlows)
{
    Centering c = {};
    HMDData h;
    g_result = 0;
    g_hmd = {0, 0, 0, 30, 0, 0};
    EXPECT_EQ(Center(kDriver, c, 0), 0) << "before any read: offsets stay 0";
    ReadHMD(kDriver, c, &h);
    EXPECT_EQ(h.Yaw, 30);
    // Takes the raw pose of the last read, 30, as the offset; the next read then gives 30 - 30 =
    // 0.
    Center(kDriver, c, 0);
    ReadHMD(kDriver, c, &h);
    EXPECT_EQ(h.Yaw, 0);
    // Shows that the raw pose is remembered, not the centred one: with the 0 just returned, the
    // offset would fall back to 0 and the next read would give 30.
    Center(kDriver, c, 0);
    ReadHMD(kDriver, c, &h);
    EXPECT_EQ(h.Yaw, 0) << "centring again at the same pose keeps zero";

    g_hmd = {};
    g_result = 1;
    EXPECT_EQ(ReadHMD(kDriver, c, &h), 1);
    EXPECT_EQ(h.Yaw, -30) << "negated offset beside the result 1";

    // 7 is none of the indices 0, 1 and 2 that these tests centre by; the call still returns 0 and
    // leaves this offset alone.
    EXPECT_EQ(Center(kDriver, c, 7), 0);
    EXPECT_EQ(c.controller1Offset.Pitch, 0);
}

TEST(Runtime, ControllersCentreIndependently)
{
    Centering c = {};
    ControllerData a, b;
    g_result = 0;
    g_first = {};
    g_second = {};
    g_first.Pitch = 15;
    g_second.Pitch = 25;
    g_first.Buttons = 17;
    // This read has to come before Center, which works from the last pose read.
    ReadControllers(kDriver, c, &a, &b);
    Center(kDriver, c, 1);
    EXPECT_EQ(ReadControllers(kDriver, c, &a, &b), 0);
    EXPECT_EQ(a.Pitch, 0);
    EXPECT_EQ(b.Pitch, 25);
    // Centring changes angles only; the buttons come through as the driver gave them.
    EXPECT_EQ(a.Buttons, 17);
    Center(kDriver, c, 2);
    ReadControllers(kDriver, c, &a, &b);
    EXPECT_EQ(b.Pitch, 0);
}

TEST(Runtime, RumblePassesThrough)
{
    // Neither the negative index nor the speed is checked or clamped on the way, and the fake's 42
    // comes back unchanged.
    EXPECT_EQ(Rumble(kDriver, -5, 255), 42);
    EXPECT_EQ(g_lastIndex, -5);
    EXPECT_EQ(g_lastSpeed, 255);
}

}  // namespace
