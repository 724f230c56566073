// Aurx as a client sees it: configuration read at load, forwarding,
// re-centring and the no-driver state, each test with a private HKCU.
#include <gtest/gtest.h>

#include <functional>

#include "wine_test.h"

using namespace aurx::test;

namespace {

#ifdef _WIN64
const char* const kOwnValue = "Driver64";
const char* const kOtherValue = "Driver";
const char* const kAtRest = "Emulation.dll";  // answers 0
#else
const char* const kOwnValue = "Driver";
const char* const kOtherValue = "Driver64";
const char* const kAtRest = "TestScripted.dll";  // answers 0 before any script
#endif

using TestScriptFn = void(AURX_CALL*)(const HMDData*, const ControllerData*, const ControllerData*, int32_t, int32_t);
using TestRumbleLogFn = int32_t(AURX_CALL*)(int32_t*, int32_t*);

// A path of exactly n characters naming the same file: "Z:\...\bin\" padded
// with ".\" before the file name.
std::string PaddedPath(const std::string& dir, const std::string& file, size_t n)
{
    std::string path = dir;
    // Each turn adds two characters and the loop ends with none or one missing; the line after it
    // fills an odd one. With 226 characters missing it takes 113 turns and no extra backslash,
    // with 227 the same turns and one backslash. A path that is already n or longer comes back
    // unpadded.
    while (path.size() + file.size() + 2 <= n)
        path += ".\\";
    if (path.size() + file.size() < n)
        path += "\\";  // a doubled backslash names the same folder
    return path + file;
}

// True when Aurx came up with a driver: with the at-rest driver, the HMD
// read answers 0; without a driver, 1.
bool DriverLoaded()
{
    // Aurx reads its configuration while it is being loaded, so the registry must be set up before
    // this line. The object goes at return, and the next call loads Aurx afresh.
    Aurx aurx;
    HMDData hmd;
    return aurx.GetHMDData(&hmd) == AURX_OK;
}

// Unterminated data is not in this table: Wine's 8-bit query terminates the
// text it converts, so that rule is covered by the portable tests.
struct RegistryCase {
    const char* name;
    std::function<void()> configure;
    bool loads;
};

TEST(Registry, DecidesWhetherADriverLoads)
{
    const std::string bin = BinDir();
    // BinDir ends in a backslash. Without it the join gives a name such as binEmulation.dll in the
    // parent folder, which does not exist.
    const std::string dirNoSlash = bin.substr(0, bin.size() - 1);
    const RegistryCase cases[] = {
        {"valid", [&] { ConfigureDriver(bin, kAtRest); }, true},
        {"no key", [] {}, false},
        {"file-name value missing", [&] { SetString("Drivers", bin); }, false},
        // clang-format off
        {"other build's value only", [&] { SetString("Drivers", bin); SetString(kOtherValue, kAtRest); }, false},
        {"file-name value REG_DWORD", [&] { SetString("Drivers", bin); SetDword(kOwnValue, 1); }, false},
        {"Drivers REG_DWORD", [&] { SetDword("Drivers", 1); SetString(kOwnValue, kAtRest); }, false},
        // clang-format on
        {"Drivers missing", [&] { SetString(kOwnValue, kAtRest); }, false},
        {"REG_EXPAND_SZ accepted",
         [&] {
             SetString("Drivers", bin, REG_EXPAND_SZ);
             SetString(kOwnValue, kAtRest, REG_EXPAND_SZ);
         },
         true},
        {"REG_EXPAND_SZ not expanded",
         [&] {
             // The variable is really set, so an expanding reader would find the driver. Only
             // taking the percent signs literally makes this case fail to load.
             SetEnvironmentVariableA("AURX_BIN", bin.c_str());
             SetString("Drivers", "%AURX_BIN%", REG_EXPAND_SZ);
             SetString(kOwnValue, kAtRest);
         },
         false},
        // clang-format off
        {"file name empty", [&] { SetString("Drivers", bin); SetString(kOwnValue, ""); }, false},
        {"Drivers empty, file name absolute", [&] { SetString("Drivers", ""); SetString(kOwnValue, bin + kAtRest); },
         // clang-format on
         true},
        {"folder without trailing backslash", [&] { ConfigureDriver(dirNoSlash, kAtRest); }, false},
        {"259 characters", [&] { ConfigureDriver("", PaddedPath(bin, kAtRest, 259)); }, true},
        {"260 characters", [&] { ConfigureDriver("", PaddedPath(bin, kAtRest, 260)); }, false},
        {"file name is a folder", [&] { ConfigureDriver(bin, "..\\bin"); }, false},
        {"file does not exist", [&] { ConfigureDriver(bin, "Missing.dll"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new private key for each case, made before configure writes to it, keeps the values of
        // one case out of the next.
        PrivateHKCU hkcu;
        c.configure();
        EXPECT_EQ(DriverLoaded(), c.loads);
    }
}

TEST(Registry, TwoLongestValuesJoinSafely)
{
    const std::string bin = BinDir();
    PrivateHKCU hkcu;
    // With its terminator a 259-character value fills the 260-byte buffer exactly, so both values
    // pass the query and only their join, 518 characters, is over the limit of 259.
    std::string folder = PaddedPath(bin, "", 259);
    std::string file = PaddedPath("", kAtRest, 259);
    // PaddedPath returns a longer path when the folder alone exceeds the length, so the premise is
    // checked before it is used.
    ASSERT_EQ(folder.size(), 259u);
    ASSERT_EQ(file.size(), 259u);
    ConfigureDriver(folder, file);
    // Whether a 518-character path loads is the platform's business; the
    // join itself must not overflow anything.
    Aurx aurx;
    HMDData hmd;
    int32_t result = aurx.GetHMDData(&hmd);
    EXPECT_TRUE(result == 0 || result == 1);
}

void ExpectNoDriver(Aurx& aurx)
{
    const Readings r = ReadAll(aurx);
    EXPECT_EQ(r.hmdResult, 1);
    EXPECT_EQ(r.controllersResult, 1);
    EXPECT_TRUE(IsZeroed(r.hmd));
    EXPECT_TRUE(IsZeroed(r.first));
    EXPECT_TRUE(IsZeroed(r.second));
    EXPECT_TRUE(GapIs(r.first, 0xAB) && GapIs(r.second, 0xAB)) << "the gap after Buttons is never written";
    EXPECT_EQ(aurx.SetControllerData(1, 255), 1);
    // Center looks for a driver before it looks at the device number, so 0 and the unknown 7 get
    // the same answer.
    EXPECT_EQ(aurx.SetCentering(0), 1);
    EXPECT_EQ(aurx.SetCentering(7), 1);
}

TEST(NoDriver, EveryCallAnswersOneWithZeroedRecords)
{
    PrivateHKCU hkcu;
    Aurx aurx;
    // Aurx itself must load even when it finds no driver, because DllMain returns TRUE either way.
    ASSERT_TRUE(aurx.module);
    ExpectNoDriver(aurx);
}

TEST(NoDriver, DriverWithoutSetControllerDataIsNotUsedButStaysLoaded)
{
    PrivateHKCU hkcu;
    ConfigureBuiltDriver("TestNoRumble.dll");
    Aurx aurx;
    ExpectNoDriver(aurx);
    EXPECT_NE(GetModuleHandleA("TestNoRumble.dll"), nullptr);
    // Freed by hand so that the check below runs after Aurx has gone. The entries were left empty
    // for this driver, so the detach code has no module to free.
    aurx.module.Free();
    EXPECT_NE(GetModuleHandleA("TestNoRumble.dll"), nullptr) << "stays in the process, not unloaded";
}

TEST(NoDriver, AurxNamedAsItsOwnDriverIsNoDriver)
{
    PrivateHKCU hkcu;
    // Loading this path from within Aurx's own attach code yields the module that is already
    // there, which LoadDriverFile recognises by comparing it with self.
    ConfigureBuiltDriver("Aurx.dll");
    {
        Aurx aurx;
        ExpectNoDriver(aurx);
    }
    // Were the extra reference kept, the count would stay above zero after the block and the
    // module would still be found.
    EXPECT_EQ(GetModuleHandleA("Aurx.dll"), nullptr) << "no reference of its own keeps it loaded";
}

TEST(Driver, IsUnloadedWithAurx)
{
    PrivateHKCU hkcu;
    ConfigureBuiltDriver("TestScripted.dll");
    {
        Aurx aurx;
        EXPECT_NE(GetModuleHandleA("TestScripted.dll"), nullptr);
    }
    // The detach code frees the one reference Aurx holds, and nothing else in this test holds
    // another.
    EXPECT_EQ(GetModuleHandleA("TestScripted.dll"), nullptr);
}

TEST(NullDrivers, SampleMatchesNoDriverAndEmulationIsPresentAtRest)
{
    for (const std::string& driver : {DriverFile("Sample"), DriverFile("Emulation")}) {
        SCOPED_TRACE(driver);
        const int32_t expected = driver == DriverFile("Sample") ? 1 : 0;
        PrivateHKCU hkcu;
        ConfigureBuiltDriver(driver);
        Aurx aurx;
        for (int round = 0; round < 3; ++round) {
            const Readings r = ReadAll(aurx);
            EXPECT_EQ(r.hmdResult, expected);
            EXPECT_EQ(r.controllersResult, expected);
            EXPECT_TRUE(IsZeroed(r.hmd) && IsZeroed(r.first) && IsZeroed(r.second));
            EXPECT_TRUE(GapIs(r.first, 0xAB) && GapIs(r.second, 0xAB));
            // Aurx does not check the index; 0, 3 and -1 reach the driver just as 1 and 2 do.
            for (int index : {0, 1, 2, 3, -1})
                EXPECT_EQ(aurx.SetControllerData(index, 200), expected);
        }
        // Sample answers 1 to the reads, yet centring answers 0. This tells a driver that reports
        // no device from having no driver at all.
        EXPECT_EQ(aurx.SetCentering(0), 0) << "a driver is loaded";
    }
}

// Aurx in front of TestScripted, with a handle on the script.
struct Scripted {
    // Members are built in this order and destroyed in reverse: the private key must exist before
    // the driver is configured, and it outlives the driver handle.
    PrivateHKCU hkcu;
    Module driver;
    Aurx* aurx = nullptr;
    TestScriptFn script;
    HMDData hmd = {};
    ControllerData first = {}, second = {};

    // The comma expression writes the configuration first and then gives the path to load. Aurx is
    // created later, in the body, and finds the same module already loaded, so the script set
    // through this handle governs what Aurx reads.
    Scripted() : driver((ConfigureBuiltDriver("TestScripted.dll"), BinPath("TestScripted.dll")))
    {
        aurx = new Aurx();
        script = driver.Get<TestScriptFn>("TestScript");
    }
    // Runs before the members are destroyed, so Aurx is unloaded while the driver handle and the
    // private key still exist.
    ~Scripted() { delete aurx; }

    // Hands the current records and both results to the driver; the tests call it again after each
    // change to them.
    void Set(int32_t readResult = 0, int32_t rumbleResult = 0)
    {
        script(&hmd, &first, &second, readResult, rumbleResult);
    }
    HMDData ReadHMD(int32_t expected = 0)
    {
        HMDData out;
        // Filled beforehand, so that a field nobody writes does not pass for a real zero.
        Fill(&out, sizeof out);
        EXPECT_EQ(aurx->GetHMDData(&out), expected);
        return out;
    }
};

TEST(Recentering, CentringMakesTheCurrentAnglesZero)
{
    Scripted s;
    s.hmd = {1, 2, 3, 30, -40, 50};
    s.Set();
    EXPECT_EQ(s.ReadHMD().Yaw, 30);
    EXPECT_EQ(s.aurx->SetCentering(0), 0);
    // Centring again must change nothing. Aurx remembers the driver's own yaw of 30, not the
    // centred 0; had it kept the 0, the second centring would clear the offset and the next read
    // would give 30.
    for (int again = 0; again < 2; ++again) {
        HMDData h = s.ReadHMD();
        EXPECT_EQ(h.Yaw, 0);
        EXPECT_EQ(h.Pitch, 0);
        EXPECT_EQ(h.Roll, 0);
        EXPECT_EQ(h.X, 1) << "positions pass through";
        EXPECT_EQ(s.aurx->SetCentering(0), 0);
    }
    // The driver answers 1 with a zeroed record: the client sees the negated offsets.
    s.hmd = {};
    s.Set(1);
    HMDData h = s.ReadHMD(1);
    EXPECT_EQ(h.Yaw, -30);
    EXPECT_EQ(h.Pitch, 40);
    EXPECT_EQ(h.Roll, -50);
}

TEST(Recentering, WrapsOnceTowardsTheRange)
{
    struct {
        // Traced through Recenter: 170 + 20 = 190 becomes -170, and -170 - 20 = -190 becomes 170.
        // Exactly 180 and -180 stay, since the comparisons are strict. 600 is corrected only once,
        // to 240, and so remains outside the range.
        double offset, driver, expected;
    } cases[] = {{-20, 170, -170}, {20, -170, 170}, {0, 180, 180}, {10, -170, -180}, {0, 600, 240}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " / " << c.driver);
        Scripted s;
        s.hmd.Yaw = c.offset;
        s.Set();
        // The read is needed before centring, because SetCentering takes the angles of the latest
        // read and does not ask the driver itself.
        s.ReadHMD();
        s.aurx->SetCentering(0);
        s.hmd.Yaw = c.driver;
        s.Set();
        EXPECT_EQ(s.ReadHMD().Yaw, c.expected);
    }
}

TEST(Recentering, ControllersAreCentredOneByOne)
{
    Scripted s;
    s.first.Pitch = 15;
    s.second.Pitch = 25;
    s.first.Buttons = 17;
    s.first.Trigger = 0.5f;
    s.Set();
    ControllerData a, b;
    Fill(&a, sizeof a);
    Fill(&b, sizeof b);
    s.aurx->GetControllersData(&a, &b);
    EXPECT_TRUE(GapIs(a, 0xAB) && GapIs(b, 0xAB)) << "Aurx leaves the gap alone";
    // Only the first controller gets an offset, 15, so its pitch becomes 0 below while the second
    // keeps its 25.
    EXPECT_EQ(s.aurx->SetCentering(1), 0);
    for (int again = 0; again < 2; ++again) {
        EXPECT_EQ(s.aurx->GetControllersData(&a, &b), 0);
        EXPECT_EQ(a.Pitch, 0);
        EXPECT_EQ(b.Pitch, 25);
        EXPECT_EQ(a.Buttons, 17);
        EXPECT_EQ(a.Trigger, 0.5f);
        s.aurx->SetCentering(1);
    }
    // An unknown number still answers 0 while a driver is loaded, and no offset changes.
    EXPECT_EQ(s.aurx->SetCentering(7), 0);
    // The scripted pitch is 0, so an HMD offset set by mistake would show here as its negative.
    EXPECT_EQ(s.ReadHMD().Pitch, 0) << "centring a controller leaves the HMD alone";
}

TEST(Recentering, CentringBeforeAnyReadKeepsZeroOffsets)
{
    Scripted s;
    s.hmd.Yaw = 33;
    s.Set();
    // The remembered angles are still zero here, so the offset becomes 0 even though the driver
    // already holds 33.
    EXPECT_EQ(s.aurx->SetCentering(0), 0);
    EXPECT_EQ(s.ReadHMD().Yaw, 33);
}

TEST(Rumble, PassesArgumentsAndResultThrough)
{
    Scripted s;
    auto log = s.driver.Get<TestRumbleLogFn>("TestRumbleLog");
    // 5 is neither of the two named results, so it shows that the driver's answer comes back
    // unaltered and is not reduced to 0 or 1.
    for (int32_t result : {0, 1, 5}) {
        s.Set(0, result);
        // -3 shows that the sign of the index survives, and 200 that the speed stays unsigned:
        // read as a signed byte it would arrive as -56. In x86 builds this call goes through the
        // jump in SetControllerData, not through Rumble.
        EXPECT_EQ(s.aurx->SetControllerData(-3, 200), result);
    }
    int32_t index, speed;
    // One call for each of the three results; the arguments were the same each time.
    EXPECT_EQ(log(&index, &speed), 3);
    EXPECT_EQ(index, -3);
    EXPECT_EQ(speed, 200);
}

}  // namespace
