// Aurxconf against the real HKCU of the test prefix: the status verdicts,
// what choosing writes, the driver list and the bounded watch.
#include <gtest/gtest.h>

#include <functional>

#include "aurxconf_run.h"
#include "pe_builder.h"

using namespace aurx::test;
using namespace aurx::aurxconf::test;

namespace {

#ifdef _WIN64
// The working driver of the tests: status has to load it, set-driver has to store it, and the
// machine and folder tests make their copies from it. It differs by build, so expectations are
// built from kDriver, not from a literal name.
const char* const kDriver = "Sample.dll";
#else
const char* const kDriver = "CheckerSound.dll";
#endif

// The tests share one real registry key, so it is deleted before a test, in case an aborted run
// left values behind, and again afterwards, so that no test driver stays chosen. Two of these
// tests must not run at once in the same prefix, as each would delete or overwrite the other's
// values.
struct Config : ::testing::Test {
    void SetUp() override { DeleteConfig(); }
    void TearDown() override { DeleteConfig(); }
};

// A stored value as the registry holds it.
struct Stored {
    // The result of the query, or ERROR_FILE_NOT_FOUND if the key could not be opened. The type
    // and text describe a stored string only if this is ERROR_SUCCESS.
    LONG status;
    DWORD type;
    std::wstring text;
};

// Asks the registry directly instead of Aurxconf, so a test sees what was stored and not what the
// tool says it stored. A missing key and a missing value both come back as ERROR_FILE_NOT_FOUND,
// so callers can test for an untouched value without knowing whether the key exists.
Stored Read(const char* name)
{
    Stored s{ERROR_FILE_NOT_FOUND, 0, {}};
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Aurivex", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return s;
    wchar_t buf[1024] = {};
    // One wchar_t is held back because the registry does not promise that a stored string is
    // terminated: at most 2046 of the 2048 zeroed bytes can be filled, so the buffer still ends in
    // a null. A longer value leaves ERROR_MORE_DATA in status.
    DWORD size = sizeof buf - sizeof(wchar_t);
    s.status = RegQueryValueExW(key, WideFromAnsi(name).c_str(), nullptr, &s.type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(key);
    // Stops at the first null, so the terminator stored with a string does not become part of the
    // text and comparisons with WideFromAnsi results hold.
    s.text = buf;
    return s;
}

// A stricter test for "nothing written" than reading single values, since a command that created
// the key and then stored nothing in it would still be caught.
bool KeyExists()
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Aurivex", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// One registry state and what status must make of it. The message is searched for as a part of the
// output, so a case pins down its own line and leaves the rest of the report free to change.
struct StatusCase {
    const char* name;
    // Runs after the key was deleted, so it sets up the whole state by itself. The lambdas refer
    // to locals of the test, so they must be called before it returns.
    std::function<void()> configure;
    DWORD exitCode;
    std::string message;
};

TEST_F(Config, StatusGivesTheVerdictAndWhatToDo)
{
    const std::string bin = BinDir();
    const std::string own = kOwnDriver;
    // Stands beside the test programs and serves two cases: as the driver folder that holds
    // BrokenNeedsGone.dll, and, named without its backslash, as a path that exists but is a
    // folder. Both cases need it to be there before the test starts.
    const std::string gone = bin + "gone\\";
    const std::string other = OtherMachineCopy(kDriver, "StatusOtherMachine.dll");
    // The lengths are picked around the limit of 259 characters. A name of 260 is one too many by
    // itself, while 200 and 100 each fit and only their sum of 300 breaks the limit, so that case
    // reaches the check of the joined path and not those of the single values.
    const StatusCase cases[] = {
        {"a loadable driver", [&] { ConfigureBuiltDriver(kDriver); }, 0,
         std::string("Result: the ") + kArch + " Aurx loads the driver."},
        {"no key", [] {}, 1, "The key HKEY_CURRENT_USER\\Software\\Aurivex does not exist, so Aurx loads no driver"},
        {"file-name value missing", [&] { SetString("Drivers", bin); }, 1,
         "Problem: " + own + " (read by " + kArch + " Aurx) is missing: run Aurxconf set-driver"},
        // clang-format off
        {"only the other build's value", [&] { SetString("Drivers", bin); SetString(kOtherDriver, kDriver); }, 1,
         "Problem: " + own + " (read by " + kArch + " Aurx) is missing"},
        {"file-name value REG_DWORD", [&] { SetString("Drivers", bin); SetDword(kOwnDriver, 1); }, 1,
         own + " (read by " + kArch + " Aurx) has the type REG_DWORD, but must be a string (REG_SZ)"},
        // clang-format on
        {"Drivers missing", [&] { SetString(kOwnDriver, kDriver); }, 1,
         "Drivers (read by x64 and x86 Aurx) is missing"},
        // clang-format off
        {"Drivers REG_BINARY", [&] { SetRaw("Drivers", REG_BINARY, "ab", 3); SetString(kOwnDriver, kDriver); }, 1,
         "Drivers (read by x64 and x86 Aurx) has the type REG_BINARY"},
        {"Drivers too long", [&] { SetString("Drivers", std::string(300, 'a')); SetString(kOwnDriver, kDriver); }, 1,
         "Drivers (read by x64 and x86 Aurx) is too long (300 characters, at most 259 are read)"},
        {"file name of 260", [&] { SetString("Drivers", bin); SetString(kOwnDriver, std::string(260, 'a')); }, 1,
         own + " (read by " + kArch + " Aurx) is too long (260 characters"},
        {"file name empty", [&] { SetString("Drivers", bin); SetString(kOwnDriver, ""); }, 1,
         own + " is empty, so no driver is chosen"},
        // clang-format on
        {"folder without trailing backslash", [&] { ConfigureDriver(bin.substr(0, bin.size() - 1), kDriver); }, 1,
         "Drivers does not end in a backslash, so the file name was joined to the folder's name"},
        {"REG_EXPAND_SZ not expanded",
         [&] {
             // The text ends in a backslash, so the verdict about a missing backslash does not
             // apply here and the one about the unexpanded %...% has to be given.
             SetString("Drivers", "%SystemRoot%\\", REG_EXPAND_SZ);
             SetString(kOwnDriver, kDriver);
         },
         1, "Aurx does not expand the %...% in Drivers"},
        {"path too long", [&] { ConfigureDriver(std::string(200, 'a'), std::string(100, 'b')); }, 1,
         "Drivers and " + own + " together are 300 bytes long, more than the 259 a path may have"},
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
         [&] {
             // The driver is sound and just the library value is wrong. Exit code 0 shows that the
             // library is reported without changing the verdict on the driver.
             ConfigureBuiltDriver(kDriver);
             SetString(kOwnLibrary, bin + "NoAurx.dll");
         },
         0,
         std::string(kOwnLibrary) + " names " + bin +
             "NoAurx.dll, so Cursorlook reports \"Aurivex library not found\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the test and not for each row, so the key is cleared here. Otherwise
        // the "Drivers missing" row would still find the Drivers value that the row before it
        // wrote.
        DeleteConfig();
        c.configure();
        RunResult r = Aurxconf("status");
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        // Exit code 1 has to come with the matching closing line as well, so a report that names
        // the problem but ends in the wrong verdict fails.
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
    // Without a command the tool has to give the status report, which is why the lines expected
    // below are those of status.
    RunResult r = Aurxconf("");
    EXPECT_EQ(r.exitCode, 0u) << r.out;
    EXPECT_NE(r.out.find("  exports: GetHMDData yes GetControllersData yes SetControllerData yes"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Aurx: " + BinPath("Aurx.dll")), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("GetHMDData: 0 (present)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("GetControllersData: 0 (present)"), std::string::npos) << r.out;
}

TEST_F(Config, SetDriverWritesExactlyTheTwoValues)
{
    const std::string bin = BinDir();
    const std::string noSlash = bin.substr(0, bin.size() - 1);
    // A folder with its backslash, one without, and a single path that must be split at its last
    // backslash all have to store the same two values. In the first form the backslash stands
    // right before the closing quote, which the usual Windows argument rules read as an escaped
    // quote, so folder and file name would arrive as one argument; the form has to work all the
    // same.
    const std::string forms[] = {Quoted(bin) + " " + kDriver, Quoted(noSlash) + " " + kDriver, Quoted(bin + kDriver)};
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
        // Choosing a driver may touch Drivers and this build's own file name and nothing else. The
        // key was deleted before the command, so a value found here can only have been written by
        // it.
        for (const char* untouched : {kOtherDriver, "Library64", "Library"})
            EXPECT_EQ(Read(untouched).status, ERROR_FILE_NOT_FOUND) << untouched;
        // Closes the circle: the values just written are read back by status, which has to find a
        // driver it can load.
        EXPECT_EQ(Aurxconf("status").exitCode, 0u) << "Aurx loads what was chosen";
    }
}

TEST_F(Config, SetDriverRefusesWhatAurxCouldNotUse)
{
    const std::string bin = BinDir();
    const std::string other = OtherMachineCopy(kDriver, "SetOtherMachine.dll");
    // The long names each aim at one value: 300 letters push the folder past 259, and 260 letters
    // plus the four of ".dll" give the 264 bytes named in the message. As the folder is valid in
    // that second case, the complaint has to be about the file name.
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
        {Quoted(bin) + " " + std::string(260, 'a') + ".dll",
         std::string("Error: ") + kOwnDriver + " would be 264 bytes"},
        {Quoted(bin) + " sub\\Sample.dll", "give the driver's file name without a folder"},
    };
    // The key is not deleted between rows, since a refusal must leave none behind. If one row does
    // write something, the rows after it fail their KeyExists check too, so look at the first
    // failure.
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
    // The library and the driver are chosen separately, so setting one must not bring the driver
    // folder into being.
    EXPECT_EQ(Read("Drivers").status, ERROR_FILE_NOT_FOUND);

    // Clears the value stored by the accepted call, as otherwise KeyExists below would be true
    // whatever the refused call does.
    DeleteConfig();
    r = Aurxconf("set-library " + Quoted(BinPath(kDriver)));
    EXPECT_EQ(r.exitCode, 2u);
    // SetCentering is what tells Aurx from a driver, and it is used both ways: set-driver refuses
    // a DLL that exports it, and set-library refuses one that does not.
    EXPECT_NE(r.out.find("does not export SetCentering, so it is not a usable library"), std::string::npos) << r.out;
    EXPECT_FALSE(KeyExists());
}

// A faulty command line ends in exit code 2 with a message that names the faulty part. Options
// belong to a command: --force is accepted by set-driver but unknown to watch, and --frames takes
// 1 to 1000000, so 0 falls just below the range.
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
        {"set-driver a b c", "Error: set-driver takes a folder and a file name, or one path"},
        {"watch C:\\Drivers", "Error: watch takes no path; its one option is --frames N"},
        {"status now", "Error: status takes no arguments"},
        {"list a b", "Error: list takes one folder at most"},
        {"check a b", "Error: check takes one DLL"},
        {"help me", "Error: help takes no arguments"},
        {"watch --force", "Error: Unknown option \"--force\" for watch."},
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
    // Gives the output from the first match of start up to its line end. If there is no match it
    // gives an empty string, so the expectation fails with the full output shown instead of substr
    // throwing. It refers to r, so it reads the output of the latest run.
    auto line = [&](const std::string& start) {
        size_t at = r.out.find(start);
        return at == std::string::npos ? std::string() : r.out.substr(at, r.out.find('\n', at) - at);
    };
    // The star marks the configured driver and two spaces stand before the others, so the three
    // lookups also check that the mark sits on the right line.
    EXPECT_NE(line(std::string("* ") + kDriver).find(std::string(kArch) + "   driver exports ok"), std::string::npos)
        << r.out;
    EXPECT_NE(line("  TestNoRumble.dll").find("not a driver: SetControllerData is not exported"), std::string::npos)
        << r.out;
    EXPECT_NE(line("  Aurx.dll").find("Aurx itself, not a driver"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Aurxconf.exe"), std::string::npos) << "DLLs only";
    // The other build's drivers share the folder; that build lists them.
    const std::string other = OtherMachineCopy(kDriver, "ListOtherMachine.dll");
    r = Aurxconf("list");
    // A DLL for the other machine is left out by name but still counted in a closing remark, so a
    // user who misses it learns which Aurxconf lists it.
    EXPECT_EQ(r.out.find("ListOtherMachine.dll"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(std::string(" ") + kOtherArch + " DLL"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(std::string(", which the ") + kOtherArch + " Aurxconf lists"), std::string::npos) << r.out;
    DeleteFileA(other.c_str());

    // With no argument, list takes its folder from the Drivers value. Once that is gone it has
    // nothing to list and must refuse with 2 instead of showing an empty list.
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
    // The leading line break ties the match to the start of a line, and the search goes on one
    // character after each hit, so each printed HMD row is counted once. Three frames must give
    // exactly three rows.
    for (size_t at = r.out.find("\nHMD    0 X   0.000"); at != std::string::npos;
         at = r.out.find("\nHMD    0 X   0.000", at + 1))
        ++frames;
    EXPECT_EQ(frames, 3u) << r.out;
    EXPECT_NE(r.out.find("Ctrl 2 0 X   0.000"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("         Buttons  0  Trigger 0.00  Axes  0.00  0.00"), std::string::npos) << r.out;
    // Every line fits an 80-column console, with values as wide as they go.
    for (size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
        if (r.out.compare(at, 7, "Watchin") != 0) {
            // A carriage return before the line break takes no column, so it is subtracted: 80
            // bytes ending in one count as 79. The test end > at keeps an empty line from looking
            // at the character before it. The line that starts with "Watchin" is exempt from the
            // limit.
            EXPECT_LE(end - at - (end > at && r.out[end - 1] == '\r'), 79u) << r.out.substr(at, end - at);
        }

    DeleteConfig();
    // Watching without a driver is not an error: the row shows result 1 from the read, and the
    // command still ends with 0.
    r = Aurxconf("watch --frames 1");
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_NE(r.out.find("HMD    1"), std::string::npos) << "no driver: result 1\n" << r.out;
}

}  // namespace

namespace {

// The folder must end in a backslash, as the name is simply appended. CreateDirectoryA makes one
// level only, so a parent has to be made by an earlier call; if the folder exists already the call
// fails without harm. FALSE lets the copy replace one left by an earlier run.
std::string CopyOf(const std::string& from, const std::string& folder, const std::string& name)
{
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string to = folder + name;
    CopyFileA(from.c_str(), to.c_str(), FALSE);
    return to;
}

// A DLL of this build from the PE builder: headers only, no code; with
// claimedNames, an export directory that claims that many names.
std::string BuiltDll(const std::string& name, std::uint32_t claimedNames)
{
    // The machine and the header format follow this build, so the file is not turned away as a DLL
    // for the other machine before its export table is looked at.
    aurx::aurxconf::test::PeLayout layout;
#ifdef _WIN64
    layout.machine = 0x8664;
    layout.pe32plus = true;
#else
    layout.machine = 0x014C;
    layout.pe32plus = false;
#endif
    // These are the three functions a driver must export, so a missing export cannot be the reason
    // for a refusal.
    layout.exports = {{"GetHMDData", 0}, {"GetControllersData", 1}, {"SetControllerData", 2}};
    layout.claimedNames = claimedNames;
    const std::vector<unsigned char> bytes = aurx::aurxconf::test::BuildPe(layout);
    const std::string path = BinPath(name);
    // The stream is a temporary that is closed at the end of this statement, so the whole file is
    // on disk before the path is returned and Aurxconf opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// One command run on one faulty DLL. Each row looks for a single piece of text, so a run with two
// things to check appears as two rows.
struct GuardCase {
    const char* dll;
    const char* command;  // status, check, set-driver or list
    DWORD exitCode;
    std::string seen;
};

// Hands the DLL to the command in the way it expects: check gets a full path, set-driver a folder
// and a file name, and the others, such as "watch --frames 1", read it from the registry. The key
// therefore stays absent for check and set-driver.
void RunGuardCases(const std::vector<GuardCase>& cases)
{
    const std::string bin = BinDir();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.dll);
        DeleteConfig();
        const std::string command = c.command;
        std::string args = command;
        if (command == "check")
            args += " " + Quoted(bin + c.dll);
        else if (command == "set-driver")
            args += " " + Quoted(bin) + " " + c.dll;
        else
            ConfigureDriver(bin, c.dll);
        // Finished well inside the limit: each stuck load or call costs 5 s.
        RunResult r =
            aurx::test::Run(L"\"" + WideFromAnsi(BinPath("Aurxconf.exe")) + L"\" " + WideFromAnsi(args), 60000);
        // Inside this helper a failed ASSERT leaves only the helper, not the calling test, so a
        // caller's clean-up after it still runs.
        ASSERT_TRUE(r.finished) << r.out;
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
        EXPECT_NE(r.out.find(c.seen), std::string::npos) << r.out;
        if (command == "set-driver" && c.exitCode == 2) {
            EXPECT_FALSE(KeyExists()) << "nothing written";
        }
    }
}

// A driver that hangs or crashes must cost a command a bounded wait and not its own life. Exit
// codes differ by what was asked: status gives 0 for BrokenReadHangs.dll because it does load,
// while check gives 1 and set-driver refuses with 2. The two check rows for that DLL show that a
// hang in GetHMDData does not keep GetControllersData from being tested.
TEST_F(Config, EveryCommandFinishesWhenTheDriverHangs)
{
    RunGuardCases({
        {"BrokenAttachHangs.dll", "status", 1, "  loads: no, DllMain did not return within 5 s"},
        {"BrokenAttachHangs.dll", "check", 1, "FAIL load: DllMain did not return within 5 s"},
        {"BrokenAttachHangs.dll", "set-driver", 2, "its start-up code (DllMain) did not return within 5 s"},
        {"BrokenAttachHangs.dll", "list", 0, "* BrokenAttachHangs.dll"},
        {"BrokenAttachHangs.dll", "watch --frames 1", 1, "does not return within 5 s, so Aurx would stop here too"},
        // The driver loads; the read through Aurx is what never comes back.
        {"BrokenReadHangs.dll", "status", 0, "  GetHMDData: did not come back within 5 s"},
        {"BrokenReadHangs.dll", "check", 1, "FAIL GetHMDData: GetHMDData did not return within 5 s"},
        {"BrokenReadHangs.dll", "check", 1, "PASS GetControllersData: 20 calls"},
        {"BrokenReadHangs.dll", "set-driver", 2, "one of which hangs or crashes its client"},
        {"BrokenCrash.dll", "set-driver", 2, "exception 0xC0000005 (access violation"},
        {"BrokenCrash.dll", "status", 0, "  GetControllersData: did not come back (exception 0xC0000005"},
    });
}

TEST_F(Config, AnImpossibleExportCountIsDamageAndNeverLoaded)
{
    // This is the largest signed 32-bit number. A table with one 4-byte entry per name would take
    // about 8 GB, more than a 32-bit offset in the file can reach, so the count can be judged from
    // the headers alone.
    const std::string dll = BuiltDll("BrokenNames.dll", 2147483647u);
    // The 3 functions are the real exports that BuiltDll lays out; just the number of names is
    // false. All four commands must give this same reason.
    const std::string damaged = "damaged export table (it claims 3 functions and 2147483647 names";
    RunGuardCases({
        {"BrokenNames.dll", "status", 1, damaged},
        {"BrokenNames.dll", "check", 1, "FAIL file: " + dll + " is " + damaged},
        {"BrokenNames.dll", "set-driver", 2, damaged},
        {"BrokenNames.dll", "list", 0, damaged},
    });
    DeleteFileA(dll.c_str());

    // Sound headers, but nothing the loader can map: its message names the
    // file instead of showing the system's %1.
    const std::string hollow = BuiltDll("BrokenHollow.dll", 0);
    ConfigureBuiltDriver("BrokenHollow.dll");
    RunResult r = Aurxconf("status");
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 1u) << r.out;
    EXPECT_NE(r.out.find("  loads: no"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("%1"), std::string::npos) << r.out;
    DeleteFileA(hollow.c_str());
}

TEST_F(Config, SetDriverChecksTheDriverBeforeStoringIt)
{
    const std::string bin = BinDir();
    // Fake's filled controllers are its known trait, no fault; faults that
    // leave clients working are warnings, as a missing dependency is.
    if (GetFileAttributesA(BinPath("Fake.dll").c_str()) != INVALID_FILE_ATTRIBUTES) {
        RunResult r = Aurxconf("set-driver " + Quoted(bin) + " Fake.dll");
        EXPECT_EQ(r.exitCode, 0u) << r.out;
        EXPECT_EQ(r.out.find("Warning: the driver checker found"), std::string::npos) << r.out;
        EXPECT_EQ(Read(kOwnDriver).text, L"Fake.dll");
    }
    DeleteConfig();
    // Given as one path, which must be split into the gone folder and the file name. A driver that
    // lacks a DLL may work once that is installed, so it is stored with a warning.
    RunResult r = Aurxconf("set-driver " + Quoted(bin + "gone\\BrokenNeedsGone.dll"));
    EXPECT_EQ(r.exitCode, 0u) << r.out;
    EXPECT_NE(r.out.find("Warning: BrokenNeedsGone.dll does not load yet: it needs AurxGone.dll"), std::string::npos)
        << r.out;
    EXPECT_EQ(Read(kOwnDriver).text, L"BrokenNeedsGone.dll");

    // What clients could not survive is refused, unless forced.
    DeleteConfig();
    // Without --force the same driver is refused with 2, as the hang test shows. The option turns
    // the refusal into a warning but does not silence what the checker found.
    r = Aurxconf("set-driver " + Quoted(bin) + " BrokenReadHangs.dll --force");
    EXPECT_EQ(r.exitCode, 0u) << r.out;
    EXPECT_NE(r.out.find("Warning: the driver checker found"), std::string::npos) << r.out;
    EXPECT_EQ(Read(kOwnDriver).text, L"BrokenReadHangs.dll");

    // A bare file name lies in the Drivers folder already chosen.
    ConfigureDriver(bin, "Sample.dll");
    r = Aurxconf(std::string("set-driver ") + kDriver);
    EXPECT_EQ(r.exitCode, 0u) << r.out;
    EXPECT_EQ(Read("Drivers").text, WideFromAnsi(bin));
    EXPECT_EQ(Read(kOwnDriver).text, WideFromAnsi(kDriver));
    DeleteConfig();
    // The same bare name with no folder configured cannot be turned into a path, so the command
    // must refuse and write nothing.
    r = Aurxconf(std::string("set-driver ") + kDriver);
    EXPECT_EQ(r.exitCode, 2u) << r.out;
    EXPECT_NE(r.out.find("no driver folder is configured yet"), std::string::npos) << r.out;
    EXPECT_FALSE(KeyExists());
}

TEST_F(Config, SetDriverWithoutItsDependencyWarnsAndNamesIt)
{
    // Orbsense needs the tracking service's DLL, which lies beside the test
    // programs; a copy of Aurxconf elsewhere cannot see it.
    const std::string orbsense = DriverFile("Orbsense");
    if (GetFileAttributesA(BinPath(orbsense).c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "Orbsense is not built in this tree";
    const std::string alone = BinDir() + "alone\\";
    // Windows looks for a needed DLL in the folder of the running program, so the tool itself has
    // to move; copying just the driver would still let it find the DLL beside the tests. This copy
    // also creates the folder in which the next one makes "drivers".
    const std::string tool = CopyOf(BinPath("Aurxconf.exe"), alone, "Aurxconf.exe");
    CopyOf(BinPath(orbsense), alone + "drivers\\", orbsense);
    // Started by its own path because the Aurxconf helper runs the program in the build folder.
    // Both copies use the same registry key, so Read below sees what this one stored.
    RunResult r = aurx::test::Run(L"\"" + WideFromAnsi(tool) + L"\" set-driver " +
                                  WideFromAnsi(Quoted(alone + "drivers")) + L" " + WideFromAnsi(orbsense));
    EXPECT_EQ(r.exitCode, 0u) << r.out;
    EXPECT_NE(r.out.find("Warning: " + orbsense +
                         " does not load yet: it needs PSMoveClient_CAPI.dll, which Windows cannot find"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(Read(kOwnDriver).text, WideFromAnsi(orbsense));
}

// Both builds share the one Drivers value but have a file name each, so a new folder for this
// build also moves the other build's driver. The command must refuse if the other build's file is
// not in the new folder, unless forced.
TEST_F(Config, SetDriverDoesNotMoveTheFolderFromUnderTheOtherBuild)
{
    const std::string bin = BinDir();
    const std::string moved = bin + "moved\\";
    CopyOf(BinPath(kDriver), moved, "Moved.dll");
    // Gives the third case a file under the name the other build reads, so the move is allowed. It
    // is a copy of this build's driver, so the case rests on the file being there and not on its
    // machine.
    CopyOf(BinPath(kDriver), moved, "Other.dll");
    const struct {
        const char* otherFile;
        const char* force;
        DWORD exitCode;
        std::wstring drivers;  // afterwards
        std::string seen;
    } cases[] = {
        {"Sample.dll", "", 2, WideFromAnsi(bin),
         std::string("Error: the ") + kOtherArch + " Aurx reads " + kOtherDriver +
             " = \"Sample.dll\" from the same Drivers folder, and " + moved + " holds no Sample.dll"},
        {"Sample.dll", " --force", 0, WideFromAnsi(moved), std::string("Warning: the ") + kOtherArch + " Aurx reads"},
        {"Other.dll", "", 0, WideFromAnsi(moved), "Set Drivers = "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.otherFile) + c.force);
        DeleteConfig();
        SetString("Drivers", bin);
        // Makes it look as if the other build had been set up first, with its driver in the old
        // folder and no file name for this build yet.
        SetString(kOtherDriver, c.otherFile);
        RunResult r = Aurxconf("set-driver " + Quoted(moved) + " Moved.dll" + c.force);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
        EXPECT_NE(r.out.find(c.seen), std::string::npos) << r.out;
        // After a refusal this must still be the old folder, and after a forced or harmless move
        // the new one, so the message and the stored value are checked against each other.
        EXPECT_EQ(Read("Drivers").text, c.drivers);
        EXPECT_EQ(Read(kOtherDriver).text, WideFromAnsi(c.otherFile)) << "the other build's value is never written";
    }
}

TEST_F(Config, CommandNamesAreTakenInAnyCase)
{
    // Both status and list need a usable configuration to end with 0, so with one in place a
    // failing exit code points to how the name was read.
    ConfigureBuiltDriver(kDriver);
    for (const char* name : {"STATUS", "Status", "LiSt"}) {
        SCOPED_TRACE(name);
        RunResult r = Aurxconf(name);
        EXPECT_EQ(r.exitCode, 0u) << r.out;
        EXPECT_EQ(r.out.find("Unknown command"), std::string::npos) << r.out;
    }
}

}  // namespace
