// Cursorlook as a separate process: its start-up messages and exit codes
// from the registry of the prefix's real HKCU, and the pointer it moves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "centre_request_win.h"
#include "cursorlook_control.h"
#include "mouse_move.h"
#include "profile_folder_win.h"
#include "shared_script.h"
#include "wine_test.h"

using namespace aurx::test;

namespace {

#ifdef _WIN64
const char* const kOwnValue = "Library64";
const char* const kOtherValue = "Library";
#else
const char* const kOwnValue = "Library";
const char* const kOtherValue = "Library64";
#endif

const char* const kFound = "HMD found, mouse movement activated.\n";
const char* const kNotFound = "HMD not found.\n";
const char* const kHotKeys = "Cursorlook hot keys: Ctrl+Alt+R centres, Ctrl+Alt+P pauses and resumes.\n";

std::wstring Command(const std::string& exe)
{
    return L"\"" + WideFromAnsi(exe) + L"\"";
}

std::string Tool()
{
    return BinPath("Cursorlook.exe");
}

// A path of exactly n characters naming file in dir: "dir" padded with ".\".
std::string PaddedPath(const std::string& dir, const std::string& file, size_t n)
{
    std::string path = dir;
    while (path.size() + file.size() + 2 <= n)
        path += ".\\";
    if (path.size() + file.size() < n)
        path += "\\";
    return path + file;
}

POINT CursorPos()
{
    POINT p = {-1, -1};
    GetCursorPos(&p);
    return p;
}

// Waits until the pointer is at (x, y); false when it is elsewhere at the end.
bool PointerReaches(LONG x, LONG y, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        POINT p = CursorPos();
        if (p.x == x && p.y == y)
            return true;
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(10);
    }
}

// Waits until the pointer has not moved for quietMs, and answers where it is.
POINT PointerAtRest(DWORD quietMs = 300, DWORD timeoutMs = 10000)
{
    DWORD start = GetTickCount(), since = start;
    POINT last = CursorPos();
    while (GetTickCount() - since < quietMs && GetTickCount() - start < timeoutMs) {
        Sleep(10);
        POINT p = CursorPos();
        if (p.x != last.x || p.y != last.y) {
            last = p;
            since = GetTickCount();
        }
    }
    return last;
}

// The configuration key is this prefix's real one: Cursorlook reads it in
// its own process. Each test starts from no key and leaves none. A private
// copy of the tool gets its own Config.ini.
class Cursorlook : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeleteConfig();
        // Wine ends an idle prefix's desktop, and a pointer set before the
        // desktop is back is lost: bring it up first.
        GetDesktopWindow();
        char cwd[MAX_PATH];
        GetCurrentDirectoryA(MAX_PATH, cwd);
        cwd_ = cwd;
    }
    void TearDown() override
    {
        SetCurrentDirectoryA(cwd_.c_str());
        for (const auto& f : made_)
            DeleteFileA(f.c_str());
        for (auto it = dirs_.rbegin(); it != dirs_.rend(); ++it)
            RemoveDirectoryA(it->c_str());
        DeleteConfig();
    }
    // A folder of bin with a copy of the tool and, unless null, a Config.ini.
    std::string CopyOfTool(const std::string& name, const char* config)
    {
        std::string dir = BinPath(name) + "\\";
        CreateDirectoryA(dir.c_str(), nullptr);
        dirs_.push_back(dir);
        std::string exe = dir + "Cursorlook.exe";
        EXPECT_TRUE(CopyFileA(Tool().c_str(), exe.c_str(), FALSE));
        made_.push_back(exe);
        if (config)
            WriteFile(dir + "Config.ini", config);
        return exe;
    }
    void WriteFile(const std::string& path, const char* text)
    {
        HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD n;
        ::WriteFile(f, text, static_cast<DWORD>(strlen(text)), &n, nullptr);
        CloseHandle(f);
        made_.push_back(path);
    }

    std::string cwd_;
    std::vector<std::string> made_, dirs_;
};

struct FailureCase {
    const char* name;
    std::function<void()> configure;
    const char* output;
};

TEST_F(Cursorlook, StartUpFailuresSayWhatIsWrongAndExitWithOne)
{
    const std::string aurx = BinPath("Aurx.dll");
    const char* const pathNotFound = "ERROR: Aurivex library path not found";
    const char* const noLibrary = "Aurivex library not foundERROR: unable to find GetHMDData DLL function\n";
    const FailureCase cases[] = {
        {"no key", [] {}, noLibrary},
        {"key without the value", [] { SetString("Drivers", "C:\\"); }, pathNotFound},
        {"only the other build's value", [&] { SetString(kOtherValue, aurx); }, pathNotFound},
        {"value of type REG_DWORD", [] { SetDword(kOwnValue, 1); }, pathNotFound},
        {"value of 300 characters", [&] { SetString(kOwnValue, PaddedPath(BinDir(), "Aurx.dll", 300)); }, pathNotFound},
        {"value without its terminator",
         [&] {
             // A unit follows the data: the registry adds a terminator
             // only when the next unit is one.
             std::wstring w = WideFromAnsi(aurx) + L"X";
             SetRaw(kOwnValue, REG_SZ, w.data(), static_cast<DWORD>((w.size() - 1) * 2));
         },
         pathNotFound},
        {"value of odd size",
         [&] {
             std::wstring w = WideFromAnsi(aurx);
             SetRaw(kOwnValue, REG_SZ, w.c_str(), static_cast<DWORD>(w.size() * 2 + 1));
         },
         pathNotFound},
        {"empty value", [] { SetString(kOwnValue, ""); }, noLibrary},
        {"no file at the path", [] { SetString(kOwnValue, BinPath("Missing.dll")); }, noLibrary},
        {"REG_EXPAND_SZ is not expanded",
         [] { SetString(kOwnValue, "%SystemRoot%\\system32\\kernel32.dll", REG_EXPAND_SZ); }, noLibrary},
        {"a folder", [] { SetString(kOwnValue, BinDir()); }, "ERROR: unable to load DLL\n"},
        {"a library without GetHMDData", [] { SetString(kOwnValue, "C:\\windows\\system32\\kernel32.dll"); },
         "ERROR: unable to find GetHMDData DLL function\n"},
        {"a library without SetCentering", [] { SetString(kOwnValue, BinPath("TestNoCentering.dll")); },
         "ERROR: unable to find SetCentering DLL function\n"},
    };
    for (const auto& c : cases) {
        DeleteConfig();
        c.configure();
        RunResult r = aurx::test::Run(Command(Tool()), 20000);
        EXPECT_TRUE(r.finished) << c.name;
        EXPECT_EQ(r.exitCode, 1u) << c.name;
        EXPECT_EQ(r.out, c.output) << c.name;
    }
}

struct PresenceCase {
    const char* name;
    std::function<void()> configure;
    const char* output;
};

// The loop runs whether or not an HMD was found; the message is the only
// output, and a record of zeros never moves the pointer.
TEST_F(Cursorlook, ReportsPresenceOnceAndKeepsRunning)
{
    const std::string aurx = BinPath("Aurx.dll");
    const PresenceCase cases[] = {
        {"Aurx without a driver", [&] { SetString(kOwnValue, aurx); }, kNotFound},
        {"259-character path", [&] { SetString(kOwnValue, PaddedPath(BinDir(), "Aurx.dll", 259)); }, kNotFound},
        {"REG_EXPAND_SZ", [&] { SetString(kOwnValue, aurx, REG_EXPAND_SZ); }, kNotFound},
        {"own value beside the other build's",
         // clang-format off
         [&] { SetString(kOwnValue, aurx); SetString(kOtherValue, BinPath("Missing.dll")); }, kNotFound},
        {"Sample", [&] { ConfigureBuiltDriver(DriverFile("Sample")); SetString(kOwnValue, aurx); }, kNotFound},
        {"Emulation", [&] { ConfigureBuiltDriver(DriverFile("Emulation")); SetString(kOwnValue, aurx); }, kFound},
        // clang-format on
    };
    for (const auto& c : cases) {
        DeleteConfig();
        c.configure();
        SetCursorPos(200, 200);
        Child tool(Command(Tool()), {}, ErrorStream::Separate);
        ASSERT_TRUE(tool.started()) << c.name;
        EXPECT_TRUE(tool.WaitForOutput(c.output, 20000)) << c.name << ": " << tool.Output();
        EXPECT_TRUE(tool.WaitForErrorOutput(kHotKeys, 20000)) << c.name << ": " << tool.ErrorOutput();
        Sleep(300);
        EXPECT_EQ(tool.ExitCode(), static_cast<DWORD>(STILL_ACTIVE)) << c.name;
        EXPECT_EQ(tool.Output(), c.output) << c.name;
        POINT p = CursorPos();
        EXPECT_TRUE(p.x == 200 && p.y == 200) << c.name << ": pointer at " << p.x << ", " << p.y;
    }
}

TEST_F(Cursorlook, CarriesItsIconAndManifest)
{
    HMODULE exe = LoadLibraryExW(WideFromAnsi(Tool()).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(exe, nullptr);
    HRSRC group = FindResourceW(exe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
    ASSERT_NE(group, nullptr);
    const BYTE* dir = static_cast<const BYTE*>(LockResource(LoadResource(exe, group)));
    // GRPICONDIR: reserved, type 1, count; then 14-byte entries.
    ASSERT_EQ(*reinterpret_cast<const WORD*>(dir + 4), 4);
    const int sizes[] = {16, 32, 48, 64};
    for (int i = 0; i < 4; ++i) {
        const BYTE* entry = dir + 6 + 14 * i;
        EXPECT_EQ(entry[0], sizes[i]);
        EXPECT_EQ(entry[1], sizes[i]);
        EXPECT_EQ(*reinterpret_cast<const WORD*>(entry + 6), 32) << "bits per pixel";
    }
    HRSRC manifest = FindResourceW(exe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
    ASSERT_NE(manifest, nullptr);
    std::string text(static_cast<const char*>(LockResource(LoadResource(exe, manifest))),
                     SizeofResource(exe, manifest));
    EXPECT_NE(text.find("level=\"asInvoker\""), std::string::npos);
    EXPECT_NE(text.find("uiAccess=\"false\""), std::string::npos);
    FreeLibrary(exe);
}

#ifdef _WIN64
// With Fake's fixed pose (Pitch -25, Roll -10) the first pass moves the
// pointer by (50 SensX, 20 SensY), rounded half away from zero, and then
// nothing changes. A private copy of the tool gets its own Config.ini.
class CursorlookWithFake : public Cursorlook {
protected:
    void SetUp() override
    {
        Cursorlook::SetUp();
        ConfigureBuiltDriver("Fake.dll");
        SetString(kOwnValue, BinPath("Aurx.dll"));
    }
    // Starts the tool at (100, 100) and answers where the pointer comes to rest.
    POINT FirstMove(Child& tool)
    {
        EXPECT_TRUE(tool.WaitForOutput(kFound, 20000)) << tool.Output();
        // Every case here moves it: rest is only looked for after the move,
        // which a busy machine may make late.
        const DWORD start = GetTickCount();
        for (POINT p = CursorPos(); p.x == 100 && p.y == 100 && GetTickCount() - start < 10000; p = CursorPos())
            Sleep(10);
        POINT p = PointerAtRest();
        p.x -= 100;
        p.y -= 100;
        return p;
    }
};

TEST_F(CursorlookWithFake, MovesByTheFixedPoseAndCtrlAltRBringsItBack)
{
    SetCursorPos(100, 100);
    Child tool(Command(Tool()), {}, ErrorStream::Separate);  // bin's Config.ini holds the defaults 4.5 and 3.5
    POINT moved = FirstMove(tool);
    EXPECT_EQ(moved.x, 225);
    EXPECT_EQ(moved.y, 70);

    {
        HeldKeys ctrlAlt({VK_CONTROL, VK_MENU});  // without R: no re-centring
        Sleep(300);
        POINT p = CursorPos();
        EXPECT_TRUE(p.x == 325 && p.y == 170) << p.x << ", " << p.y;
    }
    {
        HeldKeys r({'R'});  // R alone neither
        Sleep(300);
        POINT p = CursorPos();
        EXPECT_TRUE(p.x == 325 && p.y == 170) << p.x << ", " << p.y;
    }
    {
        HeldKeys recentre({VK_CONTROL, VK_MENU, 'R'});
        EXPECT_TRUE(PointerReaches(100, 100, 10000));
    }
    POINT p = PointerAtRest();
    EXPECT_TRUE(p.x == 100 && p.y == 100) << p.x << ", " << p.y;
    EXPECT_EQ(tool.ExitCode(), static_cast<DWORD>(STILL_ACTIVE));
}

TEST_F(CursorlookWithFake, ReadsConfigIniBesideItselfOnly)
{
    // Section in any case, a comment, and an empty SensY, which is 0:
    // 25 degrees x 0.25 x 2 = 12.5 rounds to 13; no vertical move.
    std::string tuned = CopyOfTool("cursorlook-tuned", "[main]\r\nSensX=0.25 ; slow\r\nSensY=\r\n");
    {
        SetCursorPos(100, 100);
        Child tool(Command(tuned), {}, ErrorStream::Separate);
        POINT moved = FirstMove(tool);
        EXPECT_EQ(moved.x, 13);
        EXPECT_EQ(moved.y, 0);
    }
    // No Config.ini beside the tool: the defaults, even with one in the
    // current folder.
    std::string plain = CopyOfTool("cursorlook-plain", nullptr);
    SetCurrentDirectoryA(BinPath("cursorlook-tuned").c_str());
    {
        SetCursorPos(100, 100);
        Child tool(Command(plain), {}, ErrorStream::Separate);
        POINT moved = FirstMove(tool);
        EXPECT_EQ(moved.x, 225);
        EXPECT_EQ(moved.y, 70);
        // Standard error says where the settings were looked for.
        EXPECT_NE(tool.ErrorOutput().find("cursorlook-plain\\Config.ini, missing or empty): SensX 4.5, SensY 3.5"),
                  std::string::npos)
            << tool.ErrorOutput();
    }
}
#endif

// The scripted test driver behind Aurx, its pose set from here through
// shared memory: the pointer's path, the passes per second and the pause,
// in both builds.
class CursorlookScripted : public Cursorlook {
protected:
    // Far enough from the screen's edges for every move below.
    static const LONG kStartX = 400, kStartY = 300;

    void SetUp() override
    {
        Cursorlook::SetUp();
        ASSERT_TRUE(script_);
        script_.SetPose(0, 0);
        ConfigureBuiltDriver("TestScripted.dll");
        SetString(kOwnValue, BinPath("Aurx.dll"));
    }
    // Waits for the start-up messages and the first read of the pose.
    bool Start(Child& tool)
    {
        if (!tool.WaitForOutput(kFound, 20000) || !tool.WaitForErrorOutput(kHotKeys, 20000))
            return false;
        const LONG64 calls = script_.Calls();
        const DWORD start = GetTickCount();
        while (script_.Calls() == calls && GetTickCount() - start < 10000)
            Sleep(10);
        return script_.Calls() != calls;
    }
    // Starts exe with the pointer at (kStartX, kStartY).
    std::unique_ptr<Child> Launch(const std::string& exe, InputStream input = InputStream::Inherited)
    {
        SetCursorPos(kStartX, kStartY);
        return std::make_unique<Child>(Command(exe), std::vector<std::wstring>{script_.Variable()},
                                       ErrorStream::Separate, input);
    }
    // Waits until standard error holds text at least times times.
    static bool ErrorSays(Child& tool, const std::string& text, int times, DWORD timeoutMs = 10000)
    {
        DWORD start = GetTickCount();
        for (;;) {
            std::string err = tool.ErrorOutput();
            int seen = 0;
            for (size_t at = err.find(text); at != std::string::npos; at = err.find(text, at + 1))
                ++seen;
            if (seen >= times)
                return true;
            if (GetTickCount() - start > timeoutMs)
                return false;
            Sleep(10);
        }
    }
    // Sends a command and waits for the whole of standard output to be expected.
    bool Answers(Child& tool, const char* command, const std::string& expected)
    {
        return tool.Write(command) && tool.WaitForOutput(expected, 10000) && tool.Output() == expected;
    }
    // Waits until Cursorlook has read the pose over ms of the driver's own
    // call times, so that whatever a pass would do has had its chance
    // however busy the machine is; false after 20 s without that.
    bool RunsFor(DWORD ms)
    {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        const LONG64 from = script_.LastCallTicks(), span = frequency.QuadPart * ms / 1000;
        const DWORD start = GetTickCount();
        while (script_.LastCallTicks() - from < span && GetTickCount() - start < 20000)
            Sleep(10);
        return script_.LastCallTicks() - from >= span;
    }
    // Passes per second over about two seconds of the driver's own call times.
    double PassesPerSecond()
    {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        LONG64 calls0 = script_.Calls(), ticks0 = script_.LastCallTicks();
        Sleep(2000);
        LONG64 calls1 = script_.Calls(), ticks1 = script_.LastCallTicks();
        if (ticks1 <= ticks0)
            return 0;
        return static_cast<double>(calls1 - calls0) * static_cast<double>(frequency.QuadPart) /
               static_cast<double>(ticks1 - ticks0);
    }

    ScriptBlock script_;
};

TEST_F(CursorlookScripted, ConfigIniWithOnlySensitivitiesStepsAsMoveMouseWithTheRestOff)
{
    // Small sensitivities keep the pointer on the screen through the wrap.
    const char* const config = "[Main]\r\nSensX=0.5\r\nSensY=0.25\r\n";
    std::string exe = CopyOfTool("cursorlook-plain-keys", config);
    auto tool = Launch(exe);
    ASSERT_TRUE(Start(*tool)) << tool->Output() << tool->ErrorOutput();

    // Pitch and Roll in turn; the pointer must land where MoveMouse's steps
    // take it: halves away from zero, the zero crossing, the wrap.
    const double poses[][2] = {{-25, -10},   {0.5, -10},   {-0.5, 0.4}, {0.4, -0.5}, {179, 170},
                               {-179, -170}, {-179, -170}, {30, 60},    {0, 0}};
    aurx::cursorlook::MouseAxes axes;
    axes.sensX = 0.5;
    axes.sensY = 0.25;
    LONG x = kStartX, y = kStartY;
    for (const auto& pose : poses) {
        aurx::cursorlook::MoveMouse(axes, pose[0] * -1.0, pose[1] * -1.0, [&](int32_t dx, int32_t dy) {
            x += dx;
            y += dy;
        });
        script_.SetPose(pose[0], pose[1]);
        EXPECT_TRUE(PointerReaches(x, y, 10000)) << pose[0] << ", " << pose[1];
        POINT p = PointerAtRest();
        EXPECT_TRUE(p.x == x && p.y == y) << pose[0] << ", " << pose[1] << ": at " << p.x << ", " << p.y;
    }
    // Standard output as ever; the settings in effect on standard error.
    EXPECT_EQ(tool->Output(), kFound);
    std::string err = tool->ErrorOutput();
    EXPECT_NE(err.find("SensX 0.5, SensY 0.25, Rate off (as fast as the driver answers), filter off, Deadzone off.\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find(exe.substr(0, exe.size() - 14) + "Config.ini"), std::string::npos) << err;
}

TEST_F(CursorlookScripted, EverySettingSteersThePointer)
{
    // Pitch -10 at SensX 4.5 is 90 pixels; a dead zone of 1 degree holds 9
    // of them back. The filter glides there.
    struct {
        const char* name;
        const char* config;
        LONG dx;
    } cases[] = {
        {"filter", "[Main]\nMinCutoff=1\nBeta=0.5\n", 90},
        {"dead zone", "[Main]\nDeadzone=1\n", 81},
        {"all", "[Main]\nRate=250\nMinCutoff=1\nBeta=0\nDCutoff=2\nDeadzone=1\n", 81},
    };
    for (const auto& c : cases) {
        script_.SetPose(0, 0);
        auto tool = Launch(CopyOfTool(std::string("cursorlook-") + c.name, c.config));
        ASSERT_TRUE(Start(*tool)) << c.name;
        script_.SetPose(-10, 0);
        EXPECT_TRUE(PointerReaches(kStartX + c.dx, kStartY, 10000)) << c.name;
        POINT p = PointerAtRest();
        EXPECT_TRUE(p.x == kStartX + c.dx && p.y == kStartY) << c.name << ": at " << p.x << ", " << p.y;
        EXPECT_EQ(tool->Output(), kFound) << c.name;
    }
}

// A Config.ini of 5 MB, 300 000 keys and no semicolon: a reader that looks
// for a comment past the end of each line pays the square of the size
// (minutes); a linear one starts well within the bound, loaded machine and
// Wine included.
TEST_F(CursorlookScripted, StartsWithinSecondsFromAFiveMegabyteConfigIni)
{
    std::string config = "[Main]\r\nSensX=0.5\r\n[Games]\r\n";
    config.reserve(5400000);
    char line[32];
    for (int i = 0; i < 300000; ++i) {
        std::snprintf(line, sizeof line, "Entry%06d=%04d\r\n", i, i % 10000);
        config += line;
    }
    ASSERT_GT(config.size(), 5000000u);
    const std::string exe = CopyOfTool("cursorlook-large", config.c_str());
    const DWORD start = GetTickCount();
    auto tool = Launch(exe);
    EXPECT_TRUE(tool->WaitForOutput(kFound, 10000)) << tool->Output() << tool->ErrorOutput();
    EXPECT_LT(GetTickCount() - start, 10000u);
    EXPECT_TRUE(tool->WaitForErrorOutput("SensX 0.5, SensY 3.5", 10000)) << tool->ErrorOutput();
}

TEST_F(CursorlookScripted, RateSetsThePassesPerSecond)
{
    const struct {
        const char* config;
        double rate;
    } cases[] = {{"[Main]\nRate=250\n", 250}, {"[Main]\nRate=100\n", 100}};
    for (const auto& c : cases) {
        auto tool = Launch(CopyOfTool("cursorlook-rate", c.config));
        ASSERT_TRUE(Start(*tool)) << c.config;
        // A loaded machine can stall any one window: the best of three.
        double best = 0;
        for (int attempt = 0; attempt < 3 && std::fabs(best - c.rate) > 0.05 * c.rate; ++attempt) {
            double measured = PassesPerSecond();
            if (std::fabs(measured - c.rate) < std::fabs(best - c.rate))
                best = measured;
        }
        EXPECT_NEAR(best, c.rate, 0.05 * c.rate) << c.config;
        char rate[64];
        std::snprintf(rate, sizeof rate, "Rate %g passes/s", c.rate);
        EXPECT_NE(tool->ErrorOutput().find(rate), std::string::npos) << tool->ErrorOutput();
        tool->Kill();
    }
}

TEST_F(CursorlookScripted, CtrlAltPPausesAndResumesFromTheCurrentPose)
{
    auto tool = Launch(Tool());  // bin's Config.ini: SensX 4.5, flat out
    ASSERT_TRUE(Start(*tool));
    script_.SetPose(-10, 0);
    ASSERT_TRUE(PointerReaches(kStartX + 90, kStartY, 10000));

    {
        HeldKeys pause({VK_CONTROL, VK_MENU, 'P'});
        EXPECT_TRUE(tool->WaitForErrorOutput("paused", 10000));
    }
    script_.SetPose(-30, -10);  // moves while paused: nothing
    ASSERT_TRUE(RunsFor(500));
    POINT p = PointerAtRest();
    EXPECT_TRUE(p.x == kStartX + 90 && p.y == kStartY) << p.x << ", " << p.y;

    {
        HeldKeys resume({VK_CONTROL, VK_MENU, 'P'});
        EXPECT_TRUE(tool->WaitForErrorOutput("resumed", 10000));
    }
    p = PointerAtRest();
    EXPECT_TRUE(p.x == kStartX + 90 && p.y == kStartY) << "no jump on resume: " << p.x << ", " << p.y;
    script_.SetPose(-32, -10);  // 2 degrees more: 18 pixels from here
    EXPECT_TRUE(PointerReaches(kStartX + 108, kStartY, 10000));

    EXPECT_EQ(tool->Output(), kFound);
    std::string err = tool->ErrorOutput();
    EXPECT_EQ(err.find("paused"), err.rfind("paused")) << "one toggle per press: " << err;
}

TEST_F(CursorlookScripted, ControlChannelPausesResumesAndStops)
{
    auto tool = Launch(Tool(), InputStream::Piped);  // bin's Config.ini: SensX 4.5, flat out
    ASSERT_TRUE(Start(*tool));
    std::string out = kFound;
    EXPECT_EQ(tool->Output(), out) << "nothing more until a command comes";
    EXPECT_TRUE(Answers(*tool, "state\n", out += "state running\n")) << tool->Output();
    script_.SetPose(-10, 0);
    ASSERT_TRUE(PointerReaches(kStartX + 90, kStartY, 10000));

    // Once it says paused, nothing moves.
    EXPECT_TRUE(Answers(*tool, "pause\n", out += "state paused\n")) << tool->Output();
    script_.SetPose(-30, -10);
    POINT p = PointerAtRest();
    EXPECT_TRUE(p.x == kStartX + 90 && p.y == kStartY) << p.x << ", " << p.y;
    EXPECT_TRUE(Answers(*tool, "  pause\r\n", out += "state paused\n")) << tool->Output();

    // Resumed from the pose of that moment: no jump.
    EXPECT_TRUE(Answers(*tool, "resume\n", out += "state running\n")) << tool->Output();
    p = PointerAtRest();
    EXPECT_TRUE(p.x == kStartX + 90 && p.y == kStartY) << p.x << ", " << p.y;
    script_.SetPose(-32, -10);
    EXPECT_TRUE(PointerReaches(kStartX + 108, kStartY, 10000));

    // The hot key still works, and is announced to the controller.
    {
        HeldKeys pause({VK_CONTROL, VK_MENU, 'P'});
        EXPECT_TRUE(tool->WaitForOutput(out += "state paused\n", 10000)) << tool->Output();
    }
    EXPECT_TRUE(Answers(*tool, "resume\nbogus\n\n", out += "state running\nerror unknown-command\n")) << tool->Output();
    EXPECT_TRUE(Answers(*tool, "stop\n", out += "state stopped\n")) << tool->Output();
    EXPECT_TRUE(tool->Wait(10000));
    EXPECT_EQ(tool->ExitCode(), 0u);
    // The human messages as ever, on standard error.
    for (const char* told :
         {"Cursorlook paused: Ctrl+Alt+P resumes.\n", "Cursorlook resumed.\n", "Cursorlook stopped.\n"})
        EXPECT_TRUE(tool->WaitForErrorOutput(told, 10000)) << told << " in " << tool->ErrorOutput();
}

TEST_F(CursorlookScripted, TheEndOfStandardInputEndsTheChannelOnly)
{
    auto tool = Launch(Tool(), InputStream::Piped);
    ASSERT_TRUE(Start(*tool));
    tool->CloseInput();
    script_.SetPose(-10, 0);
    EXPECT_TRUE(PointerReaches(kStartX + 90, kStartY, 10000));
    EXPECT_EQ(tool->ExitCode(), static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_EQ(tool->Output(), kFound);
}

// An editor's save: the file open for writing from the first byte to the last.
class HeldFile {
public:
    explicit HeldFile(const std::string& path)
        : file_(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    ~HeldFile() { Close(); }
    bool Write(const char* text)
    {
        DWORD n = 0;
        return file_ != INVALID_HANDLE_VALUE &&
               ::WriteFile(file_, text, static_cast<DWORD>(strlen(text)), &n, nullptr) && FlushFileBuffers(file_);
    }
    void Close()
    {
        if (file_ != INVALID_HANDLE_VALUE)
            CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE file_;
};

TEST_F(CursorlookScripted, AppliesAChangedConfigIniButNeverAHalfWrittenOne)
{
    std::string exe = CopyOfTool("cursorlook-live", "[Main]\r\nSensX=4.5\r\nSensY=3.5\r\n");
    std::string ini = exe.substr(0, exe.size() - 14) + "Config.ini";
    auto tool = Launch(exe, InputStream::Piped);
    ASSERT_TRUE(Start(*tool));
    script_.SetPose(-10, 0);
    ASSERT_TRUE(PointerReaches(kStartX + 90, kStartY, 10000));

    {
        HeldFile file(ini);
        ASSERT_TRUE(file.Write("[Main]\r\nSensX=0."));
        // Half a file would read as SensX 0: long enough for a reload to show.
        ASSERT_TRUE(RunsFor(800));
        EXPECT_EQ(tool->ErrorOutput().find("Config.ini changed"), std::string::npos) << tool->ErrorOutput();
        ASSERT_TRUE(file.Write("5\r\nSensY=3.5\r\nrate=250\r\n"));
    }
    const std::string applied = "Config.ini changed: Cursorlook settings (" + ini + "): SensX 0.5, SensY 3.5, Rate off";
    ASSERT_TRUE(tool->WaitForErrorOutput(applied, 10000)) << tool->ErrorOutput();
    EXPECT_TRUE(tool->WaitForErrorOutput(
        applied + " (as fast as the driver answers), filter off, Deadzone off.\nrate is not a setting; keys are "
                  "case-sensitive: did you mean Rate?\n",
        10000))
        << "the hint on reload: " << tool->ErrorOutput();
    EXPECT_EQ(tool->ErrorOutput().find("SensX 0,"), std::string::npos) << "half applied: " << tool->ErrorOutput();
    // The new sensitivity from where the pointer is, without a jump.
    POINT p = PointerAtRest();
    EXPECT_TRUE(p.x == kStartX + 90 && p.y == kStartY) << p.x << ", " << p.y;
    script_.SetPose(-20, 0);
    EXPECT_TRUE(PointerReaches(kStartX + 100, kStartY, 10000));

    // reload reads it at once, changed or not, and answers when it has.
    EXPECT_TRUE(Answers(*tool, "reload\n", std::string(kFound) + "state running\n")) << tool->Output();
    EXPECT_TRUE(tool->WaitForErrorOutput("Config.ini read again: Cursorlook settings", 10000)) << tool->ErrorOutput();
}

TEST_F(CursorlookScripted, SaysWhenTheHmdComesAndGoes)
{
    script_.SetResult(1);
    SetCursorPos(kStartX, kStartY);
    Child tool(Command(Tool()), {script_.Variable()}, ErrorStream::Separate);
    ASSERT_TRUE(tool.WaitForOutput(kNotFound, 20000)) << tool.Output();
    ASSERT_TRUE(tool.WaitForErrorOutput(kHotKeys, 20000));
    script_.SetResult(0);
    EXPECT_TRUE(tool.WaitForErrorOutput("HMD found: mouse movement activated.\n", 10000)) << tool.ErrorOutput();
    script_.SetResult(1);
    EXPECT_TRUE(tool.WaitForErrorOutput("HMD lost: the driver reports no HMD now", 10000)) << tool.ErrorOutput();
    script_.SetResult(0);
    EXPECT_TRUE(ErrorSays(tool, "HMD found: mouse movement activated.\n", 2)) << "found again: " << tool.ErrorOutput();
    EXPECT_EQ(tool.Output(), kNotFound) << "standard output keeps its one presence message";
}

TEST_F(CursorlookScripted, AnswersTheSessionsCentreRequest)
{
    // A request made before Cursorlook started is not its own.
    script_.SetPose(-10, 0);
    aurx::centre::RequestCentre();
    auto tool = Launch(Tool());
    ASSERT_TRUE(Start(*tool));
    ASSERT_TRUE(PointerReaches(kStartX + 90, kStartY, 10000));
    POINT p = PointerAtRest();
    EXPECT_TRUE(p.x == kStartX + 90 && p.y == kStartY) << p.x << ", " << p.y;
    // One request: the pose now reads zero, and the pointer goes back by it.
    EXPECT_EQ(aurx::centre::RequestCentre(), aurx::centre::RequestResult::Sent);
    EXPECT_TRUE(PointerReaches(kStartX, kStartY, 10000));
    script_.SetPose(-12, 0);
    EXPECT_TRUE(PointerReaches(kStartX + 18, kStartY, 10000));
    EXPECT_EQ(tool->Output(), kFound);
}

// With CentreKeepsPointer=1 a centring leaves the pointer where it is and
// later moves follow from there (without it the pointer goes back: the test
// above and the one with Fake), after the session's request and after
// Ctrl+Alt+R.
TEST_F(CursorlookScripted, CentreKeepsPointerLeavesThePointerWhereItIs)
{
    auto tool = Launch(CopyOfTool("cursorlook-keeps", "[Main]\r\nSensX=4.5\r\nSensY=3.5\r\nCentreKeepsPointer=1\r\n"));
    ASSERT_TRUE(Start(*tool));
    EXPECT_NE(tool->ErrorOutput().find("CentreKeepsPointer on"), std::string::npos) << tool->ErrorOutput();
    // Cursorlook looks at the request on every pass.
    auto passes = [&](LONG64 n) {
        const LONG64 calls = script_.Calls();
        const DWORD start = GetTickCount();
        while (script_.Calls() < calls + n && GetTickCount() - start < 10000)
            Sleep(10);
        return script_.Calls() >= calls + n;
    };
    script_.SetPose(-10, 0);
    ASSERT_TRUE(PointerReaches(kStartX + 90, kStartY, 10000));

    EXPECT_EQ(aurx::centre::RequestCentre(), aurx::centre::RequestResult::Sent);
    ASSERT_TRUE(passes(5));
    POINT p = PointerAtRest();
    EXPECT_TRUE(p.x == kStartX + 90 && p.y == kStartY) << "stays after the request: " << p.x << ", " << p.y;
    script_.SetPose(-12, 0);  // 2 degrees from the new centre: 18 pixels from here
    EXPECT_TRUE(PointerReaches(kStartX + 108, kStartY, 10000));

    // Ctrl+Alt+R: the press raises the session's request, which this test
    // hears, so it knows when Cursorlook has seen the keys.
    aurx::centre::Listener heard;
    ASSERT_TRUE(heard.Open());
    {
        HeldKeys recentre({VK_CONTROL, VK_MENU, 'R'});
        const DWORD start = GetTickCount();
        bool seen = false;
        while (!(seen = heard.Pending()) && GetTickCount() - start < 10000)
            Sleep(10);
        ASSERT_TRUE(seen) << "Cursorlook never saw Ctrl+Alt+R";
        ASSERT_TRUE(passes(5));
        p = PointerAtRest();
        EXPECT_TRUE(p.x == kStartX + 108 && p.y == kStartY) << "stays at Ctrl+Alt+R: " << p.x << ", " << p.y;
    }
    script_.SetPose(-14, 0);
    EXPECT_TRUE(PointerReaches(kStartX + 126, kStartY, 10000));
    EXPECT_EQ(tool->Output(), kFound);
}

// A profile of the user's, removed at the end.
class UserProfile {
public:
    explicit UserProfile(const std::string& name) : folder_(aurx::pipeline::UserProfileFolder())
    {
        file_ = folder_ + L"\\" + WideFromAnsi(name) + L".ini";
        CreateDirectoryW(folder_.substr(0, folder_.rfind(L'\\')).c_str(), nullptr);
        CreateDirectoryW(folder_.c_str(), nullptr);
    }
    ~UserProfile() { DeleteFileW(file_.c_str()); }
    bool Write(const char* text)
    {
        HANDLE f = CreateFileW(file_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD n = 0;
        bool ok = f != INVALID_HANDLE_VALUE && ::WriteFile(f, text, static_cast<DWORD>(strlen(text)), &n, nullptr);
        if (f != INVALID_HANDLE_VALUE)
            CloseHandle(f);
        return ok;
    }

private:
    std::wstring folder_, file_;
};

TEST_F(CursorlookScripted, SteersThroughTheProfilesCurvesAndFollowsTheirChanges)
{
    UserProfile profile("CursorlookTest");
    ASSERT_TRUE(profile.Write("[Pitch]\r\nCurve = 10 5, 30 40\r\n"));
    auto tool = Launch(CopyOfTool("cursorlook-profile", "[Main]\nSensX=0.5\nSensY=0.5\nProfile=CursorlookTest\n"));
    ASSERT_TRUE(Start(*tool));
    EXPECT_TRUE(tool->WaitForErrorOutput("CursorlookTest.ini): a curve for Pitch, Roll as it is\n", 10000))
        << tool->ErrorOutput();
    // Through the knots: Pitch 10 is 5 degrees, 30 is 40; Roll 1:1.
    script_.SetPose(-10, 0);
    EXPECT_TRUE(PointerReaches(kStartX + 5, kStartY, 10000));
    script_.SetPose(-30, -10);
    EXPECT_TRUE(PointerReaches(kStartX + 40, kStartY + 10, 10000));

    // A changed curve applies from where the pointer is.
    ASSERT_TRUE(profile.Write("[Pitch]\r\nCurve = 30 15\r\n"));
    ASSERT_TRUE(ErrorSays(*tool, "CursorlookTest.ini): a curve for Pitch, Roll as it is\n", 2)) << tool->ErrorOutput();
    POINT p = PointerAtRest();
    EXPECT_TRUE(p.x == kStartX + 40 && p.y == kStartY + 10) << p.x << ", " << p.y;
    script_.SetPose(-20, -10);  // 15 to 10 degrees
    EXPECT_TRUE(PointerReaches(kStartX + 35, kStartY + 10, 10000));

    // A malformed profile changes nothing and says where it is wrong.
    ASSERT_TRUE(profile.Write("[Pitch]\r\nCurve = 10\r\n"));
    EXPECT_TRUE(tool->WaitForErrorOutput("; the pointer keeps the curves it had\n", 10000)) << tool->ErrorOutput();
    EXPECT_NE(tool->ErrorOutput().find("line 2"), std::string::npos) << tool->ErrorOutput();
    script_.SetPose(-30, -10);
    EXPECT_TRUE(PointerReaches(kStartX + 40, kStartY + 10, 10000));
    EXPECT_EQ(tool->Output(), kFound);
}

TEST_F(CursorlookScripted, AProfileThatCentresOnStartTakesTheFirstPoseAsTheCentre)
{
    UserProfile profile("CursorlookCentred");
    ASSERT_TRUE(profile.Write("[Centre]\r\nCentreOnStart = 1\r\n"));
    script_.SetPose(-10, 0);
    auto tool = Launch(CopyOfTool("cursorlook-centred", "[Main]\nSensX=4.5\nSensY=3.5\nProfile=CursorlookCentred\n"));
    ASSERT_TRUE(Start(*tool));
    // -10 is the centre: the pointer stays, and follows from there.
    script_.SetPose(-20, 0);
    EXPECT_TRUE(PointerReaches(kStartX + 90, kStartY, 10000));
    script_.SetPose(-10, 0);
    EXPECT_TRUE(PointerReaches(kStartX, kStartY, 10000));
    EXPECT_EQ(tool->Output(), kFound);
}

// AutoCentre (half a second of rest, a fast glide): a head resting 3
// degrees off glides back to the centre, and the pointer with it; a look
// beyond the cone is followed as it is and never glided away.
TEST_F(CursorlookScripted, AProfilesAutoCentreGlidesARestingHeadBackAndHoldsALookAside)
{
    UserProfile profile("CursorlookGlide");
    ASSERT_TRUE(profile.Write(
        "[Centre]\r\nAutoCentre = 1\r\nAutoCentreCone = 5\r\nAutoCentreRest = 0.5\r\nAutoCentreSpeed = 90\r\n"));
    auto tool = Launch(CopyOfTool("cursorlook-glide", "[Main]\nSensX=4.5\nSensY=3.5\nProfile=CursorlookGlide\n"));
    ASSERT_TRUE(Start(*tool));
    script_.SetPose(-3, 0);
    ASSERT_TRUE(PointerReaches(kStartX + 27, kStartY, 10000));
    EXPECT_TRUE(PointerReaches(kStartX, kStartY, 10000)) << "not glided back";
    // 12 degrees beyond where the centre glided to: 9 pixels a degree.
    script_.SetPose(-15, 0);
    EXPECT_TRUE(PointerReaches(kStartX + 108, kStartY, 10000));
    Sleep(300);
    POINT p = PointerAtRest();
    EXPECT_TRUE(p.x == kStartX + 108 && p.y == kStartY) << "a look aside followed: " << p.x << ", " << p.y;
    // Ctrl+Alt+R's centring through Aurx drops the glided centre: the session's request.
    EXPECT_EQ(aurx::centre::RequestCentre(), aurx::centre::RequestResult::Sent);
    EXPECT_TRUE(PointerReaches(kStartX, kStartY, 10000));
    script_.SetPose(-30, 0);
    EXPECT_TRUE(PointerReaches(kStartX + 135, kStartY, 10000)) << "the centre is the pose of the request";
    EXPECT_EQ(tool->Output(), kFound);
}

TEST_F(CursorlookScripted, TellsWhenWindowsAcceleratesTheMoves)
{
    // The prefix has acceleration off; turn it on for one run only.
    int neutral[3], accelerated[3] = {6, 10, 1};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETMOUSE, 0, neutral, 0));
    ASSERT_EQ(neutral[2], 0);
    // It says where to turn it off, in the words of Windows' own settings.
    const char* const hint =
        "Windows pointer acceleration is on (\"Enhance pointer precision\"): each move is scaled by the system, so "
        "the pointer drifts from where the head points. Turn it off in Settings \xE2\x86\x92 Mouse \xE2\x86\x92 "
        "Additional mouse options \xE2\x86\x92 Pointer Options (under Wine: wine reg add \"HKCU\\Control "
        "Panel\\Mouse\" /v MouseSpeed /d 0 /f)\n";
    {
        auto tool = Launch(Tool());
        ASSERT_TRUE(Start(*tool));
        ASSERT_TRUE(RunsFor(200));
        EXPECT_EQ(tool->ErrorOutput().find(hint), std::string::npos) << tool->ErrorOutput();
    }
    ASSERT_TRUE(SystemParametersInfoW(SPI_SETMOUSE, 0, accelerated, SPIF_UPDATEINIFILE));
    auto tool = Launch(Tool());
    bool started = Start(*tool);
    SystemParametersInfoW(SPI_SETMOUSE, 0, neutral, SPIF_UPDATEINIFILE);
    ASSERT_TRUE(started);
    EXPECT_TRUE(tool->WaitForErrorOutput(hint, 10000)) << tool->ErrorOutput();
    std::string err = tool->ErrorOutput();
    EXPECT_EQ(err.find(hint), err.rfind(hint)) << "once: " << err;
    EXPECT_EQ(tool->Output(), kFound);
}

}  // namespace
