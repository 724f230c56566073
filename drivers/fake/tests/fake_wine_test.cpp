// The real Fake.dll behind Aurx, switched by keys injected with SendInput.
// The key state is global, so every test releases its keys before it ends
// and the program holds the input lock.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "wine_test.h"

using namespace aurx::test;

namespace {

const WORD kCtrl = VK_CONTROL, kAlt = VK_MENU;
WORD Digit(int d)
{
    return static_cast<WORD>('0' + d);
}

// Keys held through SendInput for a scope, released in reverse order.
class Pressed {
public:
    explicit Pressed(const std::vector<WORD>& keys) : keys_(keys)
    {
        for (WORD k : keys_)
            SendKey(k, true);
    }
    ~Pressed()
    {
        for (auto it = keys_.rbegin(); it != keys_.rend(); ++it)
            SendKey(*it, false);
    }
    Pressed(const Pressed&) = delete;
    Pressed& operator=(const Pressed&) = delete;

private:
    std::vector<WORD> keys_;
};

bool IsFixed(const HMDData& h)
{
    return h.X == 0.015 && h.Y == 0.06 && h.Z == 0.037 && h.Yaw == 45 && h.Pitch == -25 && h.Roll == -10;
}

bool IsFixed(const ControllerData& a, const ControllerData& b)
{
    return a.X == 0.24 && a.Y == -0.83 && a.Buttons == 1 && a.AxisY == 0.61f && b.X == 0.25 && b.Y == 0.83 &&
           b.Buttons == 2 && b.AxisY == 1.0f;
}

double Position(int r)
{
    return (r % 1000 + 1) / 1000.0;
}

// The record a random-mode call gives right after srand(seed), replayed
// from the same C runtime generator the driver draws from.
HMDData RandomHMDAfterSeed(unsigned seed)
{
    srand(seed);
    HMDData h;
    h.X = Position(rand());
    h.Y = Position(rand());
    h.Z = Position(rand());
    double* angles[] = {&h.Yaw, &h.Pitch, &h.Roll};
    for (double* a : angles) {
        int r1 = rand() % 180;
        int r2 = rand() % 180;
        *a = r1 - r2;
    }
    return h;
}

bool Same(const HMDData& a, const HMDData& b)
{
    return a.X == b.X && a.Y == b.Y && a.Z == b.Z && a.Yaw == b.Yaw && a.Pitch == b.Pitch && a.Roll == b.Roll;
}

const unsigned kSeed = 4711;

class FakeKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        ConfigureBuiltDriver(DriverFile("Fake"));
        Load();
    }
    // A fresh load of Aurx, and with it of Fake.
    void Load()
    {
        aurx_.reset();
        aurx_.reset(new Aurx);
        ASSERT_TRUE(aurx_->module);
    }
    HMDData ReadHMD()
    {
        HMDData h;
        Fill(&h, sizeof h);
        EXPECT_EQ(aurx_->GetHMDData(&h), AURX_OK);
        return h;
    }
    void ReadControllers(ControllerData* a, ControllerData* b)
    {
        Fill(a, sizeof *a);
        Fill(b, sizeof *b);
        EXPECT_EQ(aurx_->GetControllersData(a, b), AURX_NO_DEVICE);
    }
    // The mode that produced the next HMD record. The generator is seeded
    // first, so a random record is recognised exactly.
    std::string HMDMode()
    {
        const HMDData random = RandomHMDAfterSeed(kSeed);
        srand(kSeed);
        const HMDData h = ReadHMD();
        if (IsFixed(h))
            return "fixed";
        if (Same(h, random))
            return "random";
        if (h.X > 0 && h.X < 0.01 && h.Y == 0 && h.Z == 0 && h.Yaw == 0 && h.Pitch == -25 && h.Roll == -10)
            return "sweep";
        return "unknown";
    }
    std::string ControllerMode()
    {
        srand(kSeed);
        const double x = Position(rand());
        srand(kSeed);
        ControllerData a, b;
        ReadControllers(&a, &b);
        if (IsFixed(a, b))
            return "fixed";
        return a.X == x ? "random" : "unknown";
    }
    PrivateHKCU hkcu;
    std::unique_ptr<Aurx> aurx_;
};

}  // namespace

TEST_F(FakeKeys, WithoutKeysThePosesAreFixedAndTheResultsAreTheDriversOwn)
{
    HMDData h = ReadHMD();
    EXPECT_TRUE(IsFixed(h));
    ControllerData a, b;
    ReadControllers(&a, &b);
    EXPECT_EQ(a.Buttons, 1);
    EXPECT_EQ(b.Buttons, 2);
    EXPECT_EQ(a.X, 0.24);
    EXPECT_EQ(b.Y, 0.83);
    EXPECT_EQ(a.Trigger, 0.78f);
    EXPECT_EQ(b.AxisY, 1.0f);
    EXPECT_TRUE(GapIs(a, 0xAB) && GapIs(b, 0xAB)) << "the gap after Buttons is never written";
    const struct {
        int32_t index;
        uint8_t speed;
    } rumble[] = {{0, 0}, {1, 255}, {2, 1}, {3, 7}, {-1, 128}};
    for (const auto& r : rumble)
        EXPECT_EQ(aurx_->SetControllerData(r.index, r.speed), AURX_NO_DEVICE);
    EXPECT_TRUE(IsFixed(ReadHMD())) << "rumble commands change nothing";
}

struct KeyCase {
    const char* name;
    std::vector<WORD> before;  // held for one call of the same kind first
    std::vector<WORD> keys;
    bool hmdCall;
    const char* hmd;
    const char* controllers;
};

TEST_F(FakeKeys, InjectedHotKeysSwitchModes)
{
    const KeyCase cases[] = {
        {"Ctrl+Alt+1", {}, {kCtrl, kAlt, Digit(1)}, true, "sweep", "fixed"},
        {"right-hand Ctrl and Alt", {}, {VK_RCONTROL, VK_RMENU, Digit(1)}, true, "sweep", "fixed"},
        {"Ctrl+Alt+2", {}, {kCtrl, kAlt, Digit(2)}, true, "random", "fixed"},
        {"Ctrl+Alt+3", {kCtrl, kAlt, Digit(2)}, {kCtrl, kAlt, Digit(3)}, true, "fixed", "fixed"},
        {"1 and 3 give fixed", {kCtrl, kAlt, Digit(2)}, {kCtrl, kAlt, Digit(1), Digit(3)}, true, "fixed", "fixed"},
        {"1 and 2 give random", {}, {kCtrl, kAlt, Digit(1), Digit(2)}, true, "random", "fixed"},
        {"Ctrl+Alt+4", {}, {kCtrl, kAlt, Digit(4)}, false, "fixed", "random"},
        {"4 and 5 give fixed", {kCtrl, kAlt, Digit(4)}, {kCtrl, kAlt, Digit(4), Digit(5)}, false, "fixed", "fixed"},
        {"Ctrl+1", {}, {kCtrl, Digit(1)}, true, "fixed", "fixed"},
        {"Alt+1", {}, {kAlt, Digit(1)}, true, "fixed", "fixed"},
        {"lone 1", {}, {Digit(1)}, true, "fixed", "fixed"},
        {"keypad 1", {}, {kCtrl, kAlt, VK_NUMPAD1}, true, "fixed", "fixed"},
        {"Ctrl+Alt+4 in HMD calls", {}, {kCtrl, kAlt, Digit(4)}, true, "fixed", "fixed"},
        {"Ctrl+Alt+1 in controllers calls", {}, {kCtrl, kAlt, Digit(1)}, false, "fixed", "fixed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Load();
        HMDData h;
        ControllerData a, b;
        if (!c.before.empty()) {
            Pressed keys(c.before);
            if (c.hmdCall)
                h = ReadHMD();
            else
                ReadControllers(&a, &b);
        }
        {
            Pressed keys(c.keys);
            // The keys act in the call that reads them, and again while held.
            if (c.hmdCall) {
                EXPECT_EQ(HMDMode(), c.hmd);
                h = ReadHMD();
            } else {
                EXPECT_EQ(ControllerMode(), c.controllers);
                ReadControllers(&a, &b);
            }
        }
        // Released: each mode stays until another hot key changes it.
        EXPECT_EQ(HMDMode(), c.hmd);
        EXPECT_EQ(ControllerMode(), c.controllers);
    }
}

// The driver draws from the C runtime's generator and never seeds it: a
// seed the client set before loading decides every value, and each call
// takes exactly its share of the sequence.
TEST_F(FakeKeys, RandomModesDrawFromTheClientsSeededGenerator)
{
    srand(kSeed);
    std::vector<int> r(31);
    for (int& v : r)
        v = rand();
    const HMDData expected = RandomHMDAfterSeed(kSeed);

    srand(kSeed);
    Load();
    {
        Pressed keys({kCtrl, kAlt, Digit(2)});
        EXPECT_TRUE(Same(ReadHMD(), expected));
    }
    EXPECT_EQ(rand(), r[9]) << "one HMD call takes 9 draws";

    srand(kSeed);
    ControllerData a, b;
    {
        Pressed keys({kCtrl, kAlt, Digit(4)});
        ReadControllers(&a, &b);
    }
    EXPECT_EQ(rand(), r[30]) << "one controllers call takes 30 draws";
    EXPECT_EQ(a.X, Position(r[0]));
    EXPECT_EQ(b.X, Position(r[15]));
    EXPECT_EQ(b.Trigger, static_cast<float>((r[25] % 100) * 0.01));
}

TEST_F(FakeKeys, SweepResumesAcrossModesAndRestartsOnlyWithANewLoad)
{
    double x = 0.0;
    {
        Pressed keys({kCtrl, kAlt, Digit(1)});
        x += 0.001;
        EXPECT_EQ(ReadHMD().X, x);
    }
    for (int call = 2; call <= 3; ++call) {
        x += 0.001;
        EXPECT_EQ(ReadHMD().X, x);
    }
    {
        Pressed keys({kCtrl, kAlt, Digit(3)});
        EXPECT_TRUE(IsFixed(ReadHMD()));
    }
    EXPECT_TRUE(IsFixed(ReadHMD()));
    {
        Pressed keys({kCtrl, kAlt, Digit(1)});
        x += 0.001;
        EXPECT_EQ(ReadHMD().X, x) << "the fourth sweep step, not a fresh start";
    }

    Load();
    EXPECT_TRUE(IsFixed(ReadHMD())) << "a new load starts in fixed mode";
    Pressed keys({kCtrl, kAlt, Digit(1)});
    EXPECT_EQ(ReadHMD().X, 0.001) << "and at the start of the sweep";
}
