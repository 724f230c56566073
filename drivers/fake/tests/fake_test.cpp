// Fake's state machine with scripted keys and scripted or seeded draws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <vector>

#include "fake.h"

namespace {

// Literals rather than the constants from fake.h, so a wrong code in that header makes the hot-key
// cases fail.
const int kCtrl = 0x11, kAlt = 0x12, kNumpad1 = 0x61;
int Digit(int d)
{
    return 0x30 + d;
}

// Key states as GetAsyncKeyState reports them, and the keys asked for.
int16_t g_keyState[256];
std::vector<int> g_queries;

int16_t ScriptedKeyState(int vk)
{
    // Logged before the lookup, so keys that are not held appear too, and the list shows where
    // each hot-key test stopped.
    g_queries.push_back(vk);
    return g_keyState[vk & 0xFF];
}

// Replaces the whole key state instead of adding to it; Hold({}) releases everything. The codes
// index the array directly and must stay below 256.
void Hold(std::initializer_list<int> keys, int16_t state = static_cast<int16_t>(0x8000))
{
    std::memset(g_keyState, 0, sizeof g_keyState);
    for (int k : keys)
        g_keyState[k] = state;
}

// Draws: a script, or a seeded generator with the C runtime's range.
std::vector<int> g_script;
// Both sources advance this count. For ScriptedDraw it is also the index of the next script entry,
// so it must be 0 when a script starts.
size_t g_draws;
uint32_t g_seed;

int ScriptedDraw()
{
    // With an empty script the first draw throws, so a test on kScripted also fails if a mode that
    // should not draw does so.
    if (g_draws >= g_script.size())
        throw std::out_of_range("more draws than scripted");
    return g_script[g_draws++];
}

int SeededDraw()
{
    ++g_draws;
    // Unsigned arithmetic wraps by definition, so the sequence depends on g_seed alone; putting
    // back an earlier value replays the same draws.
    g_seed = g_seed * 214013u + 2531011u;
    return static_cast<int>((g_seed >> 16) & 0x7FFF);
}

const aurx::fake::Sources kScripted = {ScriptedKeyState, ScriptedDraw};
const aurx::fake::Sources kSeeded = {ScriptedKeyState, SeededDraw};

// k additions of step, index k: the way the sweep reaches each value.
std::vector<double> Additions(double step, int n)
{
    // One entry more than n, so that sums[0] is the start and sums[k] the value after k steps. A
    // product k * step can round differently, and the tests compare exactly.
    std::vector<double> sums(n + 1, 0.0);
    for (int k = 1; k <= n; ++k)
        sums[k] = sums[k - 1] + step;
    return sums;
}

// How the driver stores a value it computed in double.
float Stored(double v)
{
    return static_cast<float>(v);
}

class FakeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These globals outlive a test, so each one starts by clearing them. state_ needs no reset
        // here because gtest builds a new fixture for every test.
        Hold({});
        g_queries.clear();
        g_script.clear();
        g_draws = 0;
        g_seed = 12345;
    }
    HMDData ReadHMD(const aurx::fake::Sources& src = kScripted)
    {
        HMDData hmd;
        // The filler makes a field that the call left unwritten show up as a wrong value, where a
        // zeroed record could hide it behind an expected 0.
        std::memset(&hmd, 0xAB, sizeof hmd);
        EXPECT_EQ(aurx::fake::ReadHMD(state_, src, &hmd), AURX_OK);
        return hmd;
    }
    void ReadControllers(ControllerData* a, ControllerData* b, const aurx::fake::Sources& src = kScripted)
    {
        // ExpectController looks for this filler in the padding, so records passed to it have to
        // be filled here first.
        std::memset(a, 0xAB, sizeof *a);
        std::memset(b, 0xAB, sizeof *b);
        EXPECT_EQ(aurx::fake::ReadControllers(state_, src, a, b), AURX_NO_DEVICE);
    }
    aurx::fake::State state_ = {};
};

void ExpectFixedHMD(const HMDData& h)
{
    // Exact equality is right here: the driver stores these same double literals without any
    // arithmetic.
    EXPECT_EQ(h.X, 0.015);
    EXPECT_EQ(h.Y, 0.06);
    EXPECT_EQ(h.Z, 0.037);
    EXPECT_EQ(h.Yaw, 45.0);
    EXPECT_EQ(h.Pitch, -25.0);
    EXPECT_EQ(h.Roll, -10.0);
}

void ExpectPose(const HMDData& h, double x, double y, double z, double yaw, double pitch, double roll)
{
    EXPECT_EQ(h.X, x);
    EXPECT_EQ(h.Y, y);
    EXPECT_EQ(h.Z, z);
    EXPECT_EQ(h.Yaw, yaw);
    EXPECT_EQ(h.Pitch, pitch);
    EXPECT_EQ(h.Roll, roll);
}

struct ControllerExpect {
    double X, Y, Z, Yaw, Pitch, Roll;
    uint16_t Buttons;
    float Trigger, AxisX, AxisY;
};

void ExpectController(const ControllerData& c, const ControllerExpect& e)
{
    EXPECT_EQ(c.X, e.X);
    EXPECT_EQ(c.Y, e.Y);
    EXPECT_EQ(c.Z, e.Z);
    EXPECT_EQ(c.Yaw, e.Yaw);
    EXPECT_EQ(c.Pitch, e.Pitch);
    EXPECT_EQ(c.Roll, e.Roll);
    EXPECT_EQ(c.Buttons, e.Buttons);
    EXPECT_EQ(c.Trigger, e.Trigger);
    EXPECT_EQ(c.AxisX, e.AxisX);
    EXPECT_EQ(c.AxisY, e.AxisY);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&c);
    // Six doubles take bytes 0 to 47 and Buttons 48 and 49; Trigger, a float aligned to 4, starts
    // at 52. The filler survives in between only if the driver writes field by field and does not
    // clear or copy the whole record.
    EXPECT_TRUE(bytes[50] == 0xAB && bytes[51] == 0xAB) << "the gap after Buttons is never written";
}

TEST_F(FakeTest, FirstCallsWithoutKeysGiveTheFixedPosesAndDrawNothing)
{
    ExpectFixedHMD(ReadHMD());
    ControllerData a, b;
    ReadControllers(&a, &b);
    ExpectController(a, {0.24, -0.83, 0.71, 15, 32, -10, 1, 0.78f, -0.35f, 0.61f});
    ExpectController(b, {0.25, 0.83, 0.74, 31, 12, -24, 2, 0.94f, -0.25f, 1.0f});
    EXPECT_EQ(g_draws, 0u);
}

// One call made from a given pair of modes, and the pair expected after it. HMD modes are 0 fixed,
// 1 sweep, 2 random; controller modes are 0 fixed, 1 random.
struct HotKeyCase {
    const char* name;
    std::vector<int> keys;
    bool hmdCall;  // else GetControllersData
    int32_t hmdBefore, controllersBefore;
    int32_t hmdAfter, controllersAfter;
    int16_t keyState;
};

TEST_F(FakeTest, HotKeysSwitchModes)
{
    const int16_t held = static_cast<int16_t>(0x8000);
    // Where two digits are held, the later test in the driver wins: with 2 and 3 down, hmdMode
    // goes from 1 to 2 and then to 0 within one call. Starting modes differ from the expected ones
    // wherever a switch has to be proved.
    const HotKeyCase cases[] = {
        {"Ctrl+Alt+1", {kCtrl, kAlt, Digit(1)}, true, 0, 0, 1, 0, held},
        {"Ctrl+Alt+2", {kCtrl, kAlt, Digit(2)}, true, 0, 0, 2, 0, held},
        {"Ctrl+Alt+3", {kCtrl, kAlt, Digit(3)}, true, 2, 0, 0, 0, held},
        {"1 and 3 give fixed", {kCtrl, kAlt, Digit(1), Digit(3)}, true, 2, 0, 0, 0, held},
        {"1 and 2 give random", {kCtrl, kAlt, Digit(1), Digit(2)}, true, 0, 0, 2, 0, held},
        {"2 and 3 give fixed", {kCtrl, kAlt, Digit(2), Digit(3)}, true, 1, 0, 0, 0, held},
        {"Ctrl+Alt+4", {kCtrl, kAlt, Digit(4)}, false, 0, 0, 0, 1, held},
        {"Ctrl+Alt+5", {kCtrl, kAlt, Digit(5)}, false, 0, 1, 0, 0, held},
        {"4 and 5 give fixed", {kCtrl, kAlt, Digit(4), Digit(5)}, false, 0, 1, 0, 0, held},
        {"Ctrl+1", {kCtrl, Digit(1)}, true, 0, 0, 0, 0, held},
        {"Alt+1", {kAlt, Digit(1)}, true, 0, 0, 0, 0, held},
        {"lone 1", {Digit(1)}, true, 0, 0, 0, 0, held},
        {"keypad 1 is not a digit key", {kCtrl, kAlt, kNumpad1}, true, 0, 0, 0, 0, held},
        {"only pressed-since bits", {kCtrl, kAlt, Digit(1)}, true, 0, 0, 0, 0, 0x0001},
        {"held with pressed-since bit", {kCtrl, kAlt, Digit(2)}, true, 0, 0, 2, 0, static_cast<int16_t>(0x8001)},
        {"controller keys in an HMD call", {kCtrl, kAlt, Digit(4)}, true, 0, 0, 0, 0, held},
        {"HMD keys in a controllers call", {kCtrl, kAlt, Digit(1)}, false, 0, 0, 0, 0, held},
        {"no keys keep the mode", {}, true, 2, 1, 2, 1, held},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state_ = {};
        state_.hmdMode = c.hmdBefore;
        state_.controllerMode = c.controllersBefore;
        // Done by hand because Hold takes an initializer_list, which a vector does not convert to,
        // and because the state value varies by case.
        std::memset(g_keyState, 0, sizeof g_keyState);
        for (int k : c.keys)
            g_keyState[k] = c.keyState;
        HMDData h;
        ControllerData a, b;
        // Seeded draws, since some cases end in a random mode and the empty script would throw.
        if (c.hmdCall)
            aurx::fake::ReadHMD(state_, kSeeded, &h);
        else
            aurx::fake::ReadControllers(state_, kSeeded, &a, &b);
        // Both modes are checked after either kind of call, so a call that reacted to the other's
        // keys would be caught.
        EXPECT_EQ(state_.hmdMode, c.hmdAfter);
        EXPECT_EQ(state_.controllerMode, c.controllersAfter);
    }
}

// Each test asks Ctrl, Alt, then the digit, and stops at the first key that
// is not held; querying clears the pressed-since bit, so this is visible.
TEST_F(FakeTest, KeyQueriesStopAtTheFirstKeyNotHeld)
{
    HMDData h;
    ControllerData a, b;
    aurx::fake::ReadHMD(state_, kScripted, &h);
    // Three hot keys are tested in an HMD call, and each gives up at Ctrl.
    EXPECT_EQ(g_queries, (std::vector<int>{kCtrl, kCtrl, kCtrl}));

    g_queries.clear();
    Hold({kCtrl});
    aurx::fake::ReadControllers(state_, kScripted, &a, &b);
    // Two hot keys in a controllers call; Ctrl is held, so each goes on to Alt and stops there.
    EXPECT_EQ(g_queries, (std::vector<int>{kCtrl, kAlt, kCtrl, kAlt}));

    g_queries.clear();
    Hold({kCtrl, kAlt});
    aurx::fake::ReadHMD(state_, kScripted, &h);
    EXPECT_EQ(g_queries, (std::vector<int>{kCtrl, kAlt, Digit(1), kCtrl, kAlt, Digit(2), kCtrl, kAlt, Digit(3)}));
}

TEST_F(FakeTest, SweepFromLoadRunsA901CallCycle)
{
    const std::vector<double> pos = Additions(0.001, 100);
    const std::vector<double> ang = Additions(0.1, 200);
    // The cycle length rests on these roundings. 100 additions of 0.001 end just above 0.1 while
    // 99 stay below, so each position takes 100 calls; likewise each angle takes 200. That makes 3
    // * 100 + 3 * 200 = 900 steps, and one more call for the reset.
    ASSERT_GT(pos[100], 0.1);
    ASSERT_LT(pos[99], 0.1);
    ASSERT_GT(ang[200], 20.0);
    ASSERT_LT(ang[199], 20.0);

    std::vector<HMDData> cycle;
    for (int call = 1; call <= 901; ++call) {
        // Held over the first calls: sweep mode stays and still advances.
        if (call <= 3)
            Hold({kCtrl, kAlt, Digit(1)});
        else
            Hold({});
        cycle.push_back(ReadHMD());
    }
    // Call numbers count from 1, vector indices from 0.
    auto at = [&](int call) { return cycle[call - 1]; };
    ExpectPose(at(1), pos[1], 0, 0, 0, -25, -10);
    ExpectPose(at(3), pos[3], 0, 0, 0, -25, -10);
    ExpectPose(at(100), pos[100], 0, 0, 0, -25, -10);
    // Call 100 took X past its limit, so call 101 is the first to move Y while X keeps its end
    // value.
    ExpectPose(at(101), pos[100], pos[1], 0, 0, -25, -10);
    ExpectPose(at(200), pos[100], pos[100], 0, 0, -25, -10);
    ExpectPose(at(201), pos[100], pos[100], pos[1], 0, -25, -10);
    ExpectPose(at(301), pos[100], pos[100], pos[100], ang[1], -25, -10);
    ExpectPose(at(500), pos[100], pos[100], pos[100], ang[200], -25, -10);
    ExpectPose(at(501), pos[100], pos[100], pos[100], ang[200], ang[1] - 25, -10);
    // Roll starts after 300 position steps and 400 angle steps. Pitch and Roll are accumulators
    // from 0 shifted by -25 and -10, hence the subtractions.
    ExpectPose(at(701), pos[100], pos[100], pos[100], ang[200], ang[200] - 25, ang[1] - 10);
    ExpectPose(at(900), pos[100], pos[100], pos[100], ang[200], ang[200] - 25, ang[200] - 10);
    EXPECT_GT(at(900).Pitch, -5.0);
    EXPECT_GT(at(900).Roll, 10.0);
    // The reset uses up a call of its own: it reports the zeroed accumulators, and the first step
    // follows in the next call.
    ExpectPose(at(901), 0, 0, 0, 0, -25, -10);

    // The reset starts the same cycle again.
    for (int call = 1; call <= 901; ++call) {
        SCOPED_TRACE(call);
        HMDData h = ReadHMD();
        // Compares bits, which is stricter than ==: 0.0 and -0.0 would differ.
        ASSERT_EQ(std::memcmp(&h, &cycle[call - 1], sizeof h), 0);
    }
    EXPECT_EQ(g_draws, 0u);
}

TEST_F(FakeTest, SweepResumesWhereItStoppedAfterOtherModes)
{
    const std::vector<double> pos = Additions(0.001, 100);
    Hold({kCtrl, kAlt, Digit(1)});
    // 150 steps: 100 finish X and 50 go to Y. The keys stay held throughout, which selects sweep
    // again on each call without restarting it.
    for (int call = 1; call <= 150; ++call)
        ReadHMD();
    Hold({kCtrl, kAlt, Digit(3)});
    ExpectFixedHMD(ReadHMD());
    Hold({kCtrl, kAlt, Digit(2)});
    ReadHMD(kSeeded);
    Hold({});
    ReadHMD(kSeeded);

    Hold({kCtrl, kAlt, Digit(1)});
    // Selecting sweep steps at once, so this is step 51 of Y. The fixed and random calls in
    // between moved nothing.
    ExpectPose(ReadHMD(), pos[100], Additions(0.001, 51)[51], 0, 0, -25, -10);
}

TEST_F(FakeTest, RandomHMDTakesNineDrawsInOrder)
{
    // Each field comes from its own draws; an angle's first draw is added.
    g_script = {10, 1020, 32767, 200, 5, 0, 359, 45, 226};
    Hold({kCtrl, kAlt, Digit(2)});
    // Worked out: 1020 % 1000 + 1 = 21 gives 0.021, and 32767 gives 0.768. Yaw is 200 % 180 - 5 =
    // 15, Pitch 0 - 359 % 180 = -179, Roll 45 - 226 % 180 = -1.
    ExpectPose(ReadHMD(), 0.011, 0.021, 0.768, 15, -179, -1);
    EXPECT_EQ(g_draws, 9u);
}

TEST_F(FakeTest, RandomControllersTakeFifteenDrawsEachInOrder)
{
    g_script = {
        // first: X Y Z, Yaw Pitch Roll (two each), Buttons, Trigger, AxisX, AxisY (two)
        // clang-format off
        1999, 2, 41, 200, 5, 359, 0, 0, 539, 8, 5, 0, 9, 142, 1,
        // clang-format on
        // second
        // clang-format off
        0, 32767, 500, 90, 30, 30, 90, 179, 178, 4, 99, 99, 0, 10, 9,
        // clang-format on
    };
    Hold({kCtrl, kAlt, Digit(4)});
    ControllerData a, b;
    ReadControllers(&a, &b);
    // The Buttons draw 8 picks entry 8 % 5 = 3 of the driver's table, which is 8. AxisY comes from
    // 142 % 100 = 42 less 1, hundredths subtracted in double and only then narrowed to float.
    ExpectController(a, {1.0, 0.003, 0.042, 15, 179, -179, 8, Stored(5 * 0.01), Stored(0 * 0.01 - 9 * 0.01),
                         Stored(42 * 0.01 - 1 * 0.01)});
    ExpectController(b, {0.001, 0.768, 0.501, 60, -60, 1, 0, Stored(99 * 0.01), Stored(99 * 0.01 - 0 * 0.01),
                         Stored(10 * 0.01 - 9 * 0.01)});
    EXPECT_EQ(g_draws, 30u);
    // These values tell double arithmetic from float arithmetic.
    EXPECT_NE(Stored(5 * 0.01), 5 * 0.01f);
    EXPECT_NE(Stored(0 * 0.01 - 9 * 0.01), 0 * 0.01f - 9 * 0.01f);
}

bool Whole(double v)
{
    return v == std::floor(v);
}

// Against the generator itself: the same seed replayed by hand gives every
// field, and the ranges hold over many calls.
TEST_F(FakeTest, RandomModesFollowASeededSequence)
{
    // The keys are needed for one call of each kind; after Hold({}) both random modes persist
    // through the loop.
    Hold({kCtrl, kAlt, Digit(2)});
    ReadHMD(kSeeded);
    Hold({kCtrl, kAlt, Digit(4)});
    ControllerData a, b;
    ReadControllers(&a, &b, kSeeded);
    Hold({});
    ASSERT_EQ(g_draws, 9u + 30u);

    int buttonsSeen[9] = {};
    for (int i = 0; i < 3000; ++i) {
        // Kept so that the 39 draws of this round can be replayed after the driver has used them.
        const uint32_t seed = g_seed;
        const size_t before = g_draws;
        HMDData h = ReadHMD(kSeeded);
        ASSERT_EQ(g_draws - before, 9u);
        ReadControllers(&a, &b, kSeeded);
        ASSERT_EQ(g_draws - before, 39u);

        g_seed = seed;
        // r[0] to r[8] belong to the HMD, r[9] to r[23] to the first controller and r[24] to r[38]
        // to the second. The replay leaves g_seed where the driver left it, so the next round
        // continues the sequence.
        int r[39];
        for (int& v : r)
            v = SeededDraw();
        ExpectPose(h, (r[0] % 1000 + 1) / 1000.0, (r[1] % 1000 + 1) / 1000.0, (r[2] % 1000 + 1) / 1000.0,
                   r[3] % 180 - r[4] % 180, r[5] % 180 - r[6] % 180, r[7] % 180 - r[8] % 180);
        // Buttons follows three position draws and six angle draws, hence offset 9 within a
        // controller's share; Trigger is next, at offset 10.
        EXPECT_EQ(a.Buttons, (std::vector<int>{1, 2, 4, 8, 0})[r[9 + 9] % 5]);
        EXPECT_EQ(b.Trigger, Stored((r[9 + 15 + 10] % 100) * 0.01));

        for (double v : {h.X, h.Y, h.Z}) {
            EXPECT_GT(v, 0.0);
            EXPECT_LE(v, 1.0);
        }
        for (double v : {h.Yaw, h.Pitch, h.Roll, a.Yaw, b.Roll}) {
            EXPECT_TRUE(Whole(v));
            EXPECT_GE(v, -179.0);
            EXPECT_LE(v, 179.0);
        }
        for (const ControllerData* c : {&a, &b}) {
            // v & (v - 1) is 0 only for 0 and powers of two: 4 & 3 is 0, but 6 & 5 is 4. The upper
            // bound also keeps the index into buttonsSeen inside its nine slots, so this has to
            // stop the test before the count below.
            ASSERT_TRUE(c->Buttons <= 8 && (c->Buttons & (c->Buttons - 1)) == 0) << c->Buttons;
            ++buttonsSeen[c->Buttons];
            EXPECT_TRUE(c->Trigger >= 0.0f && c->Trigger <= 0.99f);
            EXPECT_TRUE(c->AxisX >= -0.99f && c->AxisX <= 0.99f);
            EXPECT_TRUE(c->AxisY >= -0.99f && c->AxisY <= 0.99f);
        }
        // The replay went through SeededDraw and was counted as well; this takes its 39 draws off
        // again.
        g_draws = before + 39;
    }
    for (int v : {0, 1, 2, 4, 8})
        EXPECT_GT(buttonsSeen[v], 0) << v;
    EXPECT_EQ(state_.hmdMode, aurx::fake::kHMDRandom);
    EXPECT_EQ(state_.controllerMode, aurx::fake::kControllersRandom);
}

}  // namespace
