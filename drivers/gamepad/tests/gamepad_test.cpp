// The gamepad driver's core: pad state to records, rumble command to
// vibration, and the once-only connection decision, against a fake XInput.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gamepad.h"

using namespace aurx::gamepad;

namespace {

// ExpectRecord compares the floats for equality, so a row must give them with their exact bits, in
// hex where a short decimal would not do.
struct Input {
    uint16_t buttons;
    float trigger, x, y;
};

constexpr XInputGamepad Held(uint16_t buttons)
{
    return XInputGamepad{buttons, 0, 0, 0, 0, 0, 0};
}

// Expected buttons are sums of bits. Left shoulder and D-pad up give 1 + 16 = 17 in the first
// record; Start, right thumb and Y give 50 in the second, of which Y is 16.
struct MapCase {
    const char* name;
    XInputGamepad pad;  // wButtons, LT, RT, LX, LY, RX, RY
    Input first, second;
};

// 32767 and 16384 scale to a hair below and above 1 and 0.5; the products
// are rounded to float once, from double (float arithmetic gives other
// values for 32767 and for trigger 3).
const MapCase kMapCases[] = {
    {"released", {0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {"triggers full: 255 clamps to exactly 1", {0, 255, 255, 0, 0, 0, 0}, {0, 1.0f, 0, 0}, {0, 1.0f, 0, 0}},
    {"trigger 3 rounded from double", {0, 3, 0, 0, 0, 0, 0}, {0, 0x1.818182p-7f, 0, 0}, {0, 0, 0, 0}},
    {"sticks at the lower end clamp to -1", {0, 0, 0, -32768, -32768, -32768, -32768}, {0, 0, -1, -1}, {0, 0, -1, -1}},
    {"sticks at the upper end are not clamped",
     {0, 0, 0, 32767, 32767, 32767, 32767},
     {0, 0, 0x1.fffc02p-1f, 0x1.fffc02p-1f},
     {0, 0, 0x1.fffc02p-1f, 0x1.fffc02p-1f}},
    {"-32767 rounded from double", {0, 0, 0, -32767, 0, 0, 0}, {0, 0, -0x1.fffc02p-1f, 0}, {0, 0, 0, 0}},
    {"each field goes to its own place, sign kept",
     {0, 51, 204, 16384, -16384, -1, 1},
     {0, 0.2f, 0x1.000002p-1f, -0x1.000002p-1f},
     {0, 0.8f, -0x1.000002p-15f, 0x1.000002p-15f}},
    {"both shoulders", Held(XINPUT_GAMEPAD_LEFT_SHOULDER | XINPUT_GAMEPAD_RIGHT_SHOULDER), {1, 0, 0, 0}, {1, 0, 0, 0}},
    {"A alone", Held(XINPUT_GAMEPAD_A), {0, 0, 0, 0}, {0, 0, 0, 0}},
    {"D-pad down alone", Held(XINPUT_GAMEPAD_DPAD_DOWN), {0, 0, 0, 0}, {0, 0, 0, 0}},
    {"D-pad left and right", Held(XINPUT_GAMEPAD_DPAD_LEFT | XINPUT_GAMEPAD_DPAD_RIGHT), {12, 0, 0, 0}, {0, 0, 0, 0}},
    {"left shoulder and D-pad up",
     Held(XINPUT_GAMEPAD_LEFT_SHOULDER | XINPUT_GAMEPAD_DPAD_UP),
     {17, 0, 0, 0},
     {0, 0, 0, 0}},
    {"left half", Held(XINPUT_GAMEPAD_BACK | XINPUT_GAMEPAD_LEFT_THUMB), {34, 0, 0, 0}, {0, 0, 0, 0}},
    {"right half",
     Held(XINPUT_GAMEPAD_START | XINPUT_GAMEPAD_RIGHT_THUMB | XINPUT_GAMEPAD_Y),
     {0, 0, 0, 0},
     {50, 0, 0, 0}},
    {"X and B", Held(XINPUT_GAMEPAD_X | XINPUT_GAMEPAD_B), {0, 0, 0, 0}, {12, 0, 0, 0}},
    {"every button", Held(0xFFFF), {63, 0, 0, 0}, {63, 0, 0, 0}},
};

// No tolerance: a scale worked out in float instead of double gives other values for some inputs
// and has to fail here. The pose must be zero, since an XInput state carries none.
void ExpectRecord(const ControllerData& r, const Input& want)
{
    EXPECT_EQ(r.X, 0.0);
    EXPECT_EQ(r.Y, 0.0);
    EXPECT_EQ(r.Z, 0.0);
    EXPECT_EQ(r.Yaw, 0.0);
    EXPECT_EQ(r.Pitch, 0.0);
    EXPECT_EQ(r.Roll, 0.0);
    EXPECT_EQ(r.Buttons, want.buttons);
    EXPECT_EQ(r.Trigger, want.trigger);
    EXPECT_EQ(r.AxisX, want.x);
    EXPECT_EQ(r.AxisY, want.y);
}

TEST(MapPad, Table)
{
    for (const MapCase& c : kMapCases) {
        SCOPED_TRACE(c.name);
        ControllerData first, second;
        // Filled with a nonzero pattern, so that a field MapPad forgets to write shows up as
        // garbage instead of passing for a zero.
        std::memset(&first, 0x5A, sizeof first);
        std::memset(&second, 0x5A, sizeof second);
        MapPad(c.pad, &first, &second);
        {
            SCOPED_TRACE("first");
            ExpectRecord(first, c.first);
        }
        {
            SCOPED_TRACE("second");
            ExpectRecord(second, c.second);
        }
        // Bytes 50 and 51 follow Buttons; one is checked in each record. They keep the pattern
        // only if MapPad writes field by field, which rules out clearing the whole record first.
        EXPECT_EQ(reinterpret_cast<unsigned char*>(&first)[50], 0x5A) << "the gap is never written";
        EXPECT_EQ(reinterpret_cast<unsigned char*>(&second)[51], 0x5A);
    }
}

TEST(VibrationFor, NamedMotorAtSpeedTimes257OtherStopped)
{
    // The factor 257 spreads a byte over the full 16-bit range: 255 x 257 = 65535 and 128 x 257 =
    // 32896. Index 0x101 has 1 as its low byte, so it would start the left motor if the index were
    // cut to a byte; it must stop both.
    const struct {
        int32_t index;
        uint8_t speed;
        uint16_t left, right;
    } cases[] = {
        {1, 255, 65535, 0}, {2, 128, 0, 32896}, {1, 1, 257, 0},  {2, 1, 0, 257},     {1, 0, 0, 0},
        {3, 200, 0, 0},     {0, 255, 0, 0},     {-1, 255, 0, 0}, {0x101, 255, 0, 0},
    };
    for (const auto& c : cases) {
        XInputVibration v = VibrationFor(c.index, c.speed);
        EXPECT_EQ(v.wLeftMotorSpeed, c.left) << c.index << ", " << int(c.speed);
        EXPECT_EQ(v.wRightMotorSpeed, c.right) << c.index << ", " << int(c.speed);
    }
}

// A fake XInput 1.3: scripted answers, logged calls.
struct FakeXInput {
    uint32_t getResult = 0;
    XInputGamepad pad = {};
    // False: the state record is left untouched. This is independent of getResult, so a failing
    // read can still deliver values.
    bool writes = true;
    int reads = 0;
    std::vector<uint32_t> users;
    std::vector<XInputVibration> vibrations;
};
// The XInput function types carry no context argument, so the fakes find the current test's
// FakeXInput here. It points into the fixture: SetUp sets it before any fake is called, and it is
// valid only while that test runs.
FakeXInput* g_fake;

uint32_t GAMEPAD_XINPUT_CALL FakeGetState(uint32_t user, XInputState* state)
{
    ++g_fake->reads;
    g_fake->users.push_back(user);
    if (g_fake->writes)
        state->Gamepad = g_fake->pad;
    return g_fake->getResult;
}

uint32_t GAMEPAD_XINPUT_CALL FakeSetState(uint32_t user, XInputVibration* v)
{
    g_fake->users.push_back(user);
    g_fake->vibrations.push_back(*v);
    return 1167;  // failing: the driver must not care
}

class PadCore : public ::testing::Test {
protected:
    void SetUp() override { g_fake = &fake_; }
    void TearDown() override
    {
        for (uint32_t user : fake_.users)
            EXPECT_EQ(user, 0u) << "only gamepad 0";
    }
    int32_t Read(ControllerData* first, ControllerData* second)
    {
        // The pattern makes the zeros of a not-connected read count: ReadControllers has to write
        // them itself.
        std::memset(first, 0x5A, sizeof *first);
        std::memset(second, 0x5A, sizeof *second);
        return ReadControllers(pad_, first, second);
    }
    FakeXInput fake_;
    Pad pad_ = {};
};

TEST_F(PadCore, MissingFunctionOrSilentPadMeansNotConnected)
{
    // Here probes is the number of XInputGetState calls the whole case may make. The rows with a
    // missing function script a successful answer, so the missing function alone must keep the
    // driver unconnected, without a call.
    const struct {
        const char* name;
        XInputGetStateFn get;
        XInputSetStateFn set;
        uint32_t result;
        int probes;
    } cases[] = {
        {"no library", nullptr, nullptr, 0, 0},
        {"no XInputSetState", FakeGetState, nullptr, 0, 0},
        {"no XInputGetState", nullptr, FakeSetState, 0, 0},
        {"no pad", FakeGetState, FakeSetState, 1167, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigned in place, so g_fake still points at it. The driver state is replaced as well,
        // since the connection decision lives there.
        fake_ = FakeXInput{};
        fake_.getResult = c.result;
        pad_ = Pad{};
        pad_.getState = c.get;
        pad_.setState = c.set;
        Connect(pad_);
        EXPECT_FALSE(pad_.connected);
        ControllerData first, second;
        for (int call = 0; call < 2; ++call) {
            EXPECT_EQ(Read(&first, &second), 1);
            EXPECT_EQ(first.Buttons, 0);
            EXPECT_EQ(first.X, 0.0);
            EXPECT_EQ(second.AxisY, 0.0f);
            EXPECT_EQ(Rumble(pad_, 1, 255), 1);
        }
        fake_.getResult = 0;  // the pad turns up: too late
        EXPECT_EQ(Read(&first, &second), 1);
        // After three reads the count is still that of Connect: a driver that is not connected
        // does not ask XInput again. The rumble commands likewise sent nothing.
        EXPECT_EQ(fake_.reads, c.probes);
        EXPECT_TRUE(fake_.vibrations.empty());
    }
}

TEST_F(PadCore, ConnectedReadsEveryCallAndIgnoresFailures)
{
    pad_.getState = FakeGetState;
    pad_.setState = FakeSetState;
    // Connect sees the left shoulder, the next read sees D-pad up. The 16 expected below, not 1,
    // shows that the state read by Connect is not handed out as the first reading.
    fake_.pad = {XINPUT_GAMEPAD_LEFT_SHOULDER, 255, 0, 0, 0, 0, 0};
    Connect(pad_);
    ASSERT_TRUE(pad_.connected);
    EXPECT_EQ(fake_.reads, 1);

    ControllerData first, second;
    fake_.pad = {XINPUT_GAMEPAD_DPAD_UP, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Read(&first, &second), 0);
    EXPECT_EQ(first.Buttons, 16) << "read anew on every call";
    EXPECT_EQ(fake_.reads, 2);

    // The pad stops answering and leaves the record alone: the last state.
    fake_.getResult = 1167;
    fake_.writes = false;
    EXPECT_EQ(Read(&first, &second), 0);
    EXPECT_EQ(first.Buttons, 16);
    // It still writes something while failing: that is what is used.
    fake_.writes = true;
    fake_.pad = {XINPUT_GAMEPAD_Y, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Read(&first, &second), 0);
    EXPECT_EQ(first.Buttons, 0);
    EXPECT_EQ(second.Buttons, 16);

    // FakeSetState fails every time, yet Rumble returns 0. Index 3 names no motor and still sends
    // a record, with both motors stopped, so two commands make two records.
    EXPECT_EQ(Rumble(pad_, 2, 128), 0);
    EXPECT_EQ(Rumble(pad_, 3, 200), 0);
    ASSERT_EQ(fake_.vibrations.size(), 2u);
    EXPECT_EQ(fake_.vibrations[0].wRightMotorSpeed, 32896);
    EXPECT_EQ(fake_.vibrations[1].wLeftMotorSpeed, 0);
    EXPECT_EQ(fake_.vibrations[1].wRightMotorSpeed, 0);
}

}  // namespace
