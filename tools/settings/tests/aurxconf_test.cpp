// Aurxconf against the real HKCU of the test prefix: the status verdicts,
// what choosing writes, the driver list and the bounded watch.
#include <gtest/gtest.h>

#include <functional>

#include "aurxconf_run.h"

using namespace winetest;
using namespace settings_test;

namespace {

#ifdef _WIN64
const char* const kDriver = "Sample.dll";
#else
const char* const kDriver = "CheckerSound.dll";
#endif

struct Config : ::testing::Test {
    void SetUp() override { DeleteConfig(); }
    void TearDown() override { DeleteConfig(); }
};

// A stored value as the registry holds it.
struct Stored {
    LONG status;
    DWORD type;
    std::wstring text;
};

Stored Read(const char* name)
{
    Stored s{ERROR_FILE_NOT_FOUND, 0, {}};
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Aurivex", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return s;
    wchar_t buf[1024] = {};
    DWORD size = sizeof buf - sizeof(wchar_t);
    s.status = RegQueryValueExW(key, WideFromAnsi(name).c_str(), nullptr, &s.type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(key);
    s.text = buf;
    return s;
}

bool KeyExists()
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Aurivex", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

struct StatusCase {
    const char* name;
    std::function<void()> configure;
    DWORD exitCode;
    std::string message;
};

TEST_F(Config, StatusGivesTheVerdictAndWhatToDo)
{
    const std::string bin = BinDir();
    const std::string own = kOwnDriver;
    const std::string gone = bin + "gone\\";
    const std::string other = OtherMachineCopy(kDriver, "StatusOtherMachine.dll");
    const StatusCase cases[] = {
        {"a loadable driver", [&] { ConfigureBuiltDriver(kDriver); }, 0,
         std::string("Result: the ") + kArch + " Aurx loads the driver."},
        {"no key", [] {}, 1, "The key HKEY_CURRENT_USER\\Software\\Aurivex does not exist, so Aurx loads no driver"},
        {"file-name value missing", [&] { SetString("Drivers", bin); }, 1,
         "Problem: " + own + " (read by " + kArch + " Aurx) is missing: run Aurxconf set-driver"},
        {"only the other build's value", [&] { SetString("Drivers", bin); SetString(kOtherDriver, kDriver); }, 1,
         "Problem: " + own + " (read by " + kArch + " Aurx) is missing"},
        {"file-name value REG_DWORD", [&] { SetString("Drivers", bin); SetDword(kOwnDriver, 1); }, 1,
         own + " (read by " + kArch + " Aurx) has the type REG_DWORD, but must be a string (REG_SZ)"},
        {"Drivers missing", [&] { SetString(kOwnDriver, kDriver); }, 1,
         "Drivers (read by x64 and x86 Aurx) is missing"},
        {"Drivers REG_BINARY", [&] { SetRaw("Drivers", REG_BINARY, "ab", 3); SetString(kOwnDriver, kDriver); }, 1,
         "Drivers (read by x64 and x86 Aurx) has the type REG_BINARY"},
        {"Drivers too long", [&] { SetString("Drivers", std::string(300, 'a')); SetString(kOwnDriver, kDriver); }, 1,
         "Drivers (read by x64 and x86 Aurx) is too long (300 characters, at most 259 are read)"},
        {"file name of 260", [&] { SetString("Drivers", bin); SetString(kOwnDriver, std::string(260, 'a')); }, 1,
         own + " (read by " + kArch + " Aurx) is too long (260 characters"},
        {"file name empty", [&] { SetString("Drivers", bin); SetString(kOwnDriver, ""); }, 1,
         own + " is empty, so no driver is chosen"},
        {"folder without trailing backslash", [&] { ConfigureDriver(bin.substr(0, bin.size() - 1), kDriver); }, 1,
         "Drivers does not end in a backslash, so the file name was joined to the folder's name"},
        {"REG_EXPAND_SZ not expanded",
         [&] { SetString("Drivers", "%SystemRoot%\\", REG_EXPAND_SZ); SetString(kOwnDriver, kDriver); }, 1,
         "Aurx does not expand the %...% in Drivers"},
        {"no such file", [&] { ConfigureDriver(bin, "NoSuchDriver.dll"); }, 1,
         "No file exists at " + bin + "NoSuchDriver.dll, so Aurx loads no driver"},
        {"a folder", [&] { ConfigureDriver(bin, "gone"); }, 1, bin + "gone is a folder, not a DLL"},
        {"other machine", [&] { ConfigureDriver(bin, "StatusOtherMachine.dll"); }, 1,
         std::string("StatusOtherMachine.dll is an ") + kOtherArch + " DLL, but the " + kArch + " Aurx loads only " +
             kArch + " drivers"},
        {"Aurx as its own driver", [&] { ConfigureBuiltDriver("Aurx.dll"); }, 1,
         "Aurx.dll is Aurx itself, not a driver: every call would come back to Aurx without end"},
        {"missing export", [&] { ConfigureBuiltDriver("TestNoRumble.dll"); }, 1,
         "TestNoRumble.dll does not export SetControllerData, so Aurx uses no driver"},
        {"missing dependency", [&] { ConfigureDriver(gone, "BrokenNeedsGone.dll"); }, 1,
         "BrokenNeedsGone.dll does not load: it needs AurxGone.dll, which Windows cannot find. It lies in the "
         "driver's folder"},
        {"Cursorlook's library missing, driver fine",
         [&] { ConfigureBuiltDriver(kDriver); SetString(kOwnLibrary, bin + "NoAurx.dll"); }, 0,
         std::string(kOwnLibrary) + " names " + bin + "NoAurx.dll, so Cursorlook reports \"Aurivex library not found\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteConfig();
        c.configure();
        RunResult r = Aurxconf("status");
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        if (c.exitCode == 1) {
            EXPECT_NE(r.out.find(std::string("Result: the ") + kArch + " Aurx loads no driver."), std::string::npos);
        }
    }
    DeleteFileA(other.c_str());
}

TEST_F(Config, StatusReadsEachDeviceThroughAurx)
{
    // TestScripted answers 0 with empty records until a test scripts it.
    ConfigureBuiltDriver("TestScripted.dll");
    RunResult r = Aurxconf("");
    EXPECT_EQ(r.exitCode, 0u) << r.out;
    EXPECT_NE(r.out.find("  exports: GetHMDData yes GetControllersData yes SetControllerData yes"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Aurx: " + BinPath("Aurx.dll")), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("GetHMDData: 0 (present)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("GetControllersData: 0 (present)"), std::string::npos) << r.out;
}

TEST_F(Config, SetDriverWritesExactlyTheTwoValues)
{
    const std::string bin = BinDir();
    const std::string noSlash = bin.substr(0, bin.size() - 1);
    const std::string forms[] = {Quoted(bin) + " " + kDriver, Quoted(noSlash) + " " + kDriver,
                                 Quoted(bin + kDriver)};
    for (const auto& args : forms) {
        SCOPED_TRACE(args);
        DeleteConfig();
        RunResult r = Aurxconf("set-driver " + args);
        ASSERT_EQ(r.exitCode, 0u) << r.out;
        Stored drivers = Read("Drivers"), file = Read(kOwnDriver);
        EXPECT_EQ(drivers.status, ERROR_SUCCESS);
        EXPECT_EQ(drivers.type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(drivers.text, WideFromAnsi(bin)) << "the folder with its trailing backslash";
        EXPECT_EQ(file.type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(file.text, WideFromAnsi(kDriver));
        for (const char* untouched : {kOtherDriver, "Library64", "Library"})
            EXPECT_EQ(Read(untouched).status, ERROR_FILE_NOT_FOUND) << untouched;
        EXPECT_EQ(Aurxconf("status").exitCode, 0u) << "Aurx loads what was chosen";
    }
}

TEST_F(Config, SetDriverRefusesWhatAurxCouldNotUse)
{
    const std::string bin = BinDir();
    const std::string other = OtherMachineCopy(kDriver, "SetOtherMachine.dll");
    const struct {
        std::string args;
        std::string message;
    } cases[] = {
        {Quoted(bin) + " NoSuchDriver.dll", "Error: No file exists at " + bin + "NoSuchDriver.dll"},
        {Quoted(bin + "NoSuchFolder") + " " + kDriver, "Error: the folder " + bin + "NoSuchFolder\\ does not exist."},
        {Quoted(bin) + " SetOtherMachine.dll",
         std::string("is an ") + kOtherArch + " DLL; this " + kArch + " Aurxconf stores only " + kArch + " drivers"},
        {Quoted(bin) + " TestNoRumble.dll", "does not export SetControllerData, so it is not a usable driver"},
        {Quoted(bin) + " Aurxconf.exe", "is a program, not a DLL"},
        {Quoted(bin) + " Aurx.dll", "is Aurx itself (it exports SetCentering), not a driver"},
        {Quoted(bin + std::string(300, 'a')) + " " + kDriver, "Error: Drivers would be "},
        {Quoted(bin) + " " + std::string(260, 'a') + ".dll", std::string("Error: ") + kOwnDriver + " would be 264 bytes"},
        {Quoted(bin) + " sub\\Sample.dll", "give the driver's file name without a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        RunResult r = Aurxconf("set-driver " + c.args);
        EXPECT_EQ(r.exitCode, 2u) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        EXPECT_FALSE(KeyExists()) << "nothing written";
    }
    DeleteFileA(other.c_str());
}

TEST_F(Config, SetLibraryWritesThisBuildsValue)
{
    RunResult r = Aurxconf("set-library " + Quoted(BinPath("Aurx.dll")));
    ASSERT_EQ(r.exitCode, 0u) << r.out;
    Stored library = Read(kOwnLibrary);
    EXPECT_EQ(library.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(library.text, WideFromAnsi(BinPath("Aurx.dll")));
    EXPECT_EQ(Read("Drivers").status, ERROR_FILE_NOT_FOUND);

    DeleteConfig();
    r = Aurxconf("set-library " + Quoted(BinPath(kDriver)));
    EXPECT_EQ(r.exitCode, 2u);
    EXPECT_NE(r.out.find("does not export SetCentering, so it is not a usable library"), std::string::npos) << r.out;
    EXPECT_FALSE(KeyExists());
}

TEST_F(Config, BadCommandLinesSayWhatIsWrong)
{
    const struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"frobnicate", "Error: Unknown command \"frobnicate\". Commands: status, set-driver"},
        {"set-driver", "Error: set-driver needs the driver: a folder and a file name"},
        {"set-library", "Error: set-library needs the full path of Aurx.dll"},
        {"check", "Error: check needs the path of the driver DLL"},
        {"watch --frames", "Error: --frames needs a number of frames"},
        {"watch --frames 0", "Error: --frames needs a whole number from 1 to 1000000, not \"0\""},
        {"status --verbose", "Error: Unknown option \"--verbose\" for status."},
        {"set-driver a b c", "Error: set-driver takes at most 2 arguments"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        RunResult r = Aurxconf(c.args);
        EXPECT_EQ(r.exitCode, 2u) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    }
}

TEST_F(Config, ListShowsTheDriversAndMarksTheChoice)
{
    ConfigureBuiltDriver(kDriver);
    RunResult r = Aurxconf("list");
    ASSERT_EQ(r.exitCode, 0u) << r.out;
    auto line = [&](const std::string& start) {
        size_t at = r.out.find(start);
        return at == std::string::npos ? std::string() : r.out.substr(at, r.out.find('\n', at) - at);
    };
    EXPECT_NE(line(std::string("* ") + kDriver).find(std::string(kArch) + "   driver exports ok"), std::string::npos)
        << r.out;
    EXPECT_NE(line("  TestNoRumble.dll").find("not a driver: SetControllerData is not exported"), std::string::npos)
        << r.out;
    EXPECT_NE(line("  Aurx.dll").find("Aurx itself, not a driver"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Aurxconf.exe"), std::string::npos) << "DLLs only";

    DeleteConfig();
    r = Aurxconf("list");
    EXPECT_EQ(r.exitCode, 2u);
    EXPECT_NE(r.out.find("no driver folder is configured"), std::string::npos) << r.out;
}

TEST_F(Config, WatchShowsTheDevicesForTheGivenFrames)
{
    ConfigureBuiltDriver("TestScripted.dll");
    RunResult r = Aurxconf("watch --frames 3");
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0u) << r.out;
    size_t frames = 0;
    for (size_t at = r.out.find("\nHMD           0  X   0.000"); at != std::string::npos;
         at = r.out.find("\nHMD           0  X   0.000", at + 1))
        ++frames;
    EXPECT_EQ(frames, 3u) << r.out;
    EXPECT_NE(r.out.find("Controller 2  0  X   0.000"), std::string::npos) << r.out;

    DeleteConfig();
    r = Aurxconf("watch --frames 1");
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_NE(r.out.find("HMD           1"), std::string::npos) << "no driver: result 1\n" << r.out;
}

}  // namespace
