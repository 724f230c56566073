// XInput.dll behind Aurx with a scripted pad: the stand-in xinput1_3 in the
// prefix's system folder, selected for this process by
// WINEDLLOVERRIDES=xinput1_3=n. The test loads the same path first, so the
// driver and the test share one module and its script.
#include <gtest/gtest.h>

#include <windows.h>
#include <xinput.h>

#include <vector>

#include "wine_test.h"
#include "xinput_slot.h"

using namespace aurx::test;
using namespace aurx::gamepad::test;

namespace {

using TestPadAnswerFn = void(WINAPI*)(DWORD getResult, const XINPUT_STATE* state, DWORD setResult);
using TestPadReadsFn = LONG(WINAPI*)(DWORD* lastUser);
using TestPadVibrationsFn = LONG(WINAPI*)(XINPUT_VIBRATION* records, DWORD* users, LONG max);

// XINPUT_VIBRATION has no operator==, so the log is converted to this type to compare whole
// vectors in one EXPECT_EQ.
struct Vibration {
    WORD left, right;
    bool operator==(const Vibration& o) const { return left == o.left && right == o.right; }
};

// Lets GoogleTest print the two speeds when a comparison fails, instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Vibration& v)
{
    return os << "{" << v.left << ", " << v.right << "}";
}

XINPUT_STATE PadState(WORD buttons, BYTE lt, BYTE rt, SHORT lx, SHORT ly, SHORT rx, SHORT ry)
{
    XINPUT_STATE s = {};
    // The same number in every state, though real XInput changes it along with the pad's state.
    // The driver must therefore map the fields on each read and not skip a state whose number it
    // has seen.
    s.dwPacketNumber = 1;
    s.Gamepad.wButtons = buttons;
    s.Gamepad.bLeftTrigger = lt;
    s.Gamepad.bRightTrigger = rt;
    s.Gamepad.sThumbLX = lx;
    s.Gamepad.sThumbLY = ly;
    s.Gamepad.sThumbRX = rx;
    s.Gamepad.sThumbRY = ry;
    return s;
}

// Every field distinct, so a swapped field shows: left shoulder + D-pad up
// (17) and B + Start (40), triggers 255 and 0, sticks at both ends and zero.
const XINPUT_STATE kBusyPad =
    PadState(XINPUT_GAMEPAD_LEFT_SHOULDER | XINPUT_GAMEPAD_DPAD_UP | XINPUT_GAMEPAD_B | XINPUT_GAMEPAD_START, 255, 0,
             -32768, 0, 32767, 16384);
// Differs from kBusyPad in the buttons of both halves, both triggers and all four axes, so a value
// kept from the read before shows.
const XINPUT_STATE kOtherPad = PadState(XINPUT_GAMEPAD_RIGHT_SHOULDER, 0, 255, 0, -32768, -16384, 0);

class ScriptedPad : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A member initializer cannot use ASSERT_TRUE, so the installation's error is kept in a
        // member and reported here. A fatal failure in SetUp also keeps the test body from
        // running.
        ASSERT_TRUE(installError_.empty()) << installError_;
        ASSERT_TRUE(xinput_) << "cannot load " << kSystemXInput;
        answer_ = xinput_.Get<TestPadAnswerFn>("TestPadAnswer");
        reads_ = xinput_.Get<TestPadReadsFn>("TestPadReads");
        vibrations_ = xinput_.Get<TestPadVibrationsFn>("TestPadVibrations");
        ASSERT_TRUE(answer_ && reads_ && vibrations_) << "Wine's own xinput1_3 is loaded, not the stand-in";
        ConfigureBuiltDriver(DriverFile("XInput"));
    }

    // The script holds for all later calls until the next Answer. Leaving out setResult puts
    // XInputSetState back to success.
    void Answer(DWORD getResult, const XINPUT_STATE* state, DWORD setResult = ERROR_SUCCESS)
    {
        answer_(getResult, state, setResult);
    }

    LONG Reads()
    {
        DWORD user;
        LONG n = reads_(&user);
        if (n > 0) {
            EXPECT_EQ(user, 0u) << "only gamepad 0 is read";
        }
        return n;
    }

    std::vector<Vibration> Vibrations()
    {
        XINPUT_VIBRATION records[64];
        DWORD users[64];
        LONG n = vibrations_(records, users, 64);
        std::vector<Vibration> out;
        for (LONG i = 0; i < n && i < 64; ++i) {
            EXPECT_EQ(users[i], 0u) << "only gamepad 0 rumbles";
            out.push_back({records[i].wLeftMotorSpeed, records[i].wRightMotorSpeed});
        }
        return out;
    }

    static std::string Install()
    {
        std::string error;
        return InstallXInputDouble(&error) ? std::string() : error;
    }

    // Installed before it is loaded; loaded before the driver and freed
    // last, so each test starts with a fresh script.
    const std::string installError_ = Install();
    Module xinput_{kSystemXInput};
    PrivateHKCU hkcu_;
    TestPadAnswerFn answer_ = nullptr;
    TestPadReadsFn reads_ = nullptr;
    TestPadVibrationsFn vibrations_ = nullptr;
};

struct Read {
    int32_t result;
    ControllerData first, second;
};

Read ReadPad(Aurx& aurx)
{
    // Both records are filled beforehand, so zeros found later were written by the driver. The
    // first such read in a test is also the one that sets the driver up.
    Read r;
    Fill(&r.first, sizeof r.first);
    Fill(&r.second, sizeof r.second);
    r.result = aurx.GetControllersData(&r.first, &r.second);
    EXPECT_TRUE(GapIs(r.first, 0xAB) && GapIs(r.second, 0xAB)) << "the gap after Buttons is never written";
    return r;
}

void ExpectInput(const ControllerData& r, uint16_t buttons, float trigger, float x, float y)
{
    EXPECT_EQ(r.X, 0.0);
    EXPECT_EQ(r.Y, 0.0);
    EXPECT_EQ(r.Z, 0.0);
    EXPECT_EQ(r.Yaw, 0.0);
    EXPECT_EQ(r.Pitch, 0.0);
    EXPECT_EQ(r.Roll, 0.0);
    EXPECT_EQ(r.Buttons, buttons);
    EXPECT_EQ(r.Trigger, trigger);
    EXPECT_EQ(r.AxisX, x);
    EXPECT_EQ(r.AxisY, y);
}

// Left shoulder 1 + D-pad up 16 = 17, and B 8 + Start 32 = 40. Trigger 255 and left X -32768 clamp
// to exactly 1 and -1, while right X 32767 stays a hair below 1.
void ExpectBusyPad(const Read& r)
{
    EXPECT_EQ(r.result, 0);
    ExpectInput(r.first, 17, 1.0f, -1.0f, 0.0f);
    ExpectInput(r.second, 40, 0.0f, 0x1.fffc02p-1f, 0x1.000002p-1f);  // 16384 is a hair above 0.5
}

void ExpectOtherPad(const Read& r)
{
    EXPECT_EQ(r.result, 0);
    ExpectInput(r.first, 0, 0.0f, 0.0f, -1.0f);
    ExpectInput(r.second, 1, 1.0f, -0x1.000002p-1f, 0.0f);
}

void ExpectNoPad(const Read& r)
{
    EXPECT_EQ(r.result, 1);
    EXPECT_TRUE(IsZeroed(r.first));
    EXPECT_TRUE(IsZeroed(r.second));
}

TEST_F(ScriptedPad, ConnectedAtFirstReadMapsEveryReadOfThePad)
{
    Answer(ERROR_SUCCESS, &kBusyPad);
    Aurx aurx;
    ASSERT_NE(GetModuleHandleA(DriverFile("XInput").c_str()), nullptr) << "Aurx did not load the driver";

    HMDData hmd;
    Fill(&hmd, sizeof hmd);
    EXPECT_EQ(aurx.GetHMDData(&hmd), 1);
    EXPECT_TRUE(IsZeroed(hmd));
    EXPECT_EQ(Reads(), 0) << "only a controller read sets the driver up";

    ExpectBusyPad(ReadPad(aurx));
    Answer(ERROR_SUCCESS, &kOtherPad);
    ExpectOtherPad(ReadPad(aurx));
    EXPECT_EQ(aurx.GetHMDData(&hmd), 1) << "a pad is no HMD";
    EXPECT_TRUE(Vibrations().empty());
}

TEST_F(ScriptedPad, RumbleBeforeAnyReadSendsNothing)
{
    Answer(ERROR_SUCCESS, &kBusyPad);
    Aurx aurx;
    EXPECT_EQ(aurx.SetControllerData(1, 255), 1);
    EXPECT_EQ(aurx.SetControllerData(2, 255), 1);
    EXPECT_TRUE(Vibrations().empty());
    EXPECT_EQ(Reads(), 0) << "rumble never sets the driver up";

    // The first read sets the driver up, after which rumble works. The log then holds one record:
    // the two refused commands were dropped, not kept and sent later.
    ExpectBusyPad(ReadPad(aurx));
    EXPECT_EQ(aurx.SetControllerData(1, 255), 0);
    EXPECT_EQ(Vibrations(), (std::vector<Vibration>{{65535, 0}}));
}

TEST_F(ScriptedPad, PadThatAnswersOnlyAfterTheFirstReadIsNeverUsed)
{
    Answer(ERROR_DEVICE_NOT_CONNECTED, nullptr);
    Aurx aurx;
    ExpectNoPad(ReadPad(aurx));
    // The single call is the set-up's question to the pad; the read itself returns zeroed records
    // without asking again.
    EXPECT_EQ(Reads(), 1);

    Answer(ERROR_SUCCESS, &kBusyPad);  // plugged in now
    for (int call = 0; call < 3; ++call) {
        SCOPED_TRACE(call);
        ExpectNoPad(ReadPad(aurx));
        EXPECT_EQ(aurx.SetControllerData(1, 255), 1);
    }
    EXPECT_EQ(Reads(), 1) << "no second look";
    EXPECT_TRUE(Vibrations().empty());
}

TEST_F(ScriptedPad, PadThatStopsAnsweringKeepsTheResultZero)
{
    Answer(ERROR_SUCCESS, &kBusyPad);
    Aurx aurx;
    ExpectBusyPad(ReadPad(aurx));

    // Unplugged: XInput fails and leaves the record as it was.
    Answer(ERROR_DEVICE_NOT_CONNECTED, nullptr, ERROR_DEVICE_NOT_CONNECTED);
    ExpectBusyPad(ReadPad(aurx));
    // A failing read that still writes the record: its values are used.
    Answer(ERROR_DEVICE_NOT_CONNECTED, &kOtherPad, ERROR_DEVICE_NOT_CONNECTED);
    ExpectOtherPad(ReadPad(aurx));

    EXPECT_EQ(aurx.SetControllerData(2, 128), 0) << "a failing XInputSetState is ignored";
    EXPECT_EQ(Vibrations(), (std::vector<Vibration>{{0, 128 * 257}}));
}

TEST_F(ScriptedPad, RumbleSetsBothMotorsEveryTime)
{
    Answer(ERROR_SUCCESS, &kBusyPad);
    Aurx aurx;
    ExpectBusyPad(ReadPad(aurx));
    // Each command sends one record for both motors, so {2, 128} after {1, 255} gives {0, 32896}
    // and stops the left motor. Indices 3, 0 and -1 return 0 too and stop both.
    const struct {
        int32_t index;
        uint8_t speed;
    } commands[] = {{1, 255}, {2, 128}, {3, 200}, {1, 1}, {2, 0}, {0, 255}, {-1, 255}};
    for (const auto& c : commands)
        EXPECT_EQ(aurx.SetControllerData(c.index, c.speed), 0) << c.index;
    EXPECT_EQ(Vibrations(), (std::vector<Vibration>{{65535, 0}, {0, 32896}, {0, 0}, {257, 0}, {0, 0}, {0, 0}, {0, 0}}));
}

// Without a reference of the test's own: the driver must find the system
// copy by its path (a bare name would find the build tree's copy first) and
// free it, loaded once, when it is unloaded.
TEST(SystemXInput, LoadedOnceByPathAndFreedWithTheDriver)
{
    std::string error;
    ASSERT_TRUE(InstallXInputDouble(&error)) << error;
    ASSERT_EQ(GetModuleHandleA("xinput1_3.dll"), nullptr);
    PrivateHKCU hkcu;
    ConfigureBuiltDriver(DriverFile("XInput"));
    {
        Aurx aurx;
        // Several reads, one load. The driver frees its module once at detach, so a load on every
        // read would leave references behind and the last check would fail.
        for (int call = 0; call < 3; ++call) {
            Read r = ReadPad(aurx);
            EXPECT_EQ(r.result, 0) << "the stand-in starts as a connected pad at rest";
            ExpectInput(r.first, 0, 0, 0, 0);
            ExpectInput(r.second, 0, 0, 0, 0);
        }
        HMODULE xinput = GetModuleHandleA("xinput1_3.dll");
        ASSERT_NE(xinput, nullptr);
        char path[MAX_PATH] = {};
        GetModuleFileNameA(xinput, path, MAX_PATH);
        // Compared without regard to case, because the loader may spell the path differently.
        EXPECT_EQ(lstrcmpiA(path, kSystemXInput), 0) << path;
    }  // Aurx unloads the driver, the driver its XInput
    EXPECT_EQ(GetModuleHandleA(DriverFile("XInput").c_str()), nullptr);
    EXPECT_EQ(GetModuleHandleA("xinput1_3.dll"), nullptr) << "the driver kept a reference";
}

}  // namespace
