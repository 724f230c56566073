// Aurxconf's --machine lines, as a program reads them: four tab-separated
// fields per line, the outcome's enum name first, the result line last, and
// none of the text meant for people.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <vector>

#include "aurxconf_run.h"

using namespace aurx::test;
using namespace aurx::aurxconf::test;

namespace {

#ifdef _WIN64
const char* const kDriver = "Sample.dll";
#else
const char* const kDriver = "CheckerSound.dll";
#endif

struct Line {
    std::string outcome, subject, file, text;
};

// Split as a client would; a line of other than four fields fails the test.
std::vector<Line> Lines(const RunResult& r)
{
    std::vector<Line> lines;
    std::istringstream in(r.out);
    std::string raw;
    while (std::getline(in, raw)) {
        std::vector<std::string> f;
        // Empty fields are kept: a tab at the end of a line still yields one last, empty field, so
        // exactly three tabs make the four fields a line must have.
        size_t at = 0;
        for (;;) {
            const size_t tab = raw.find('\t', at);
            f.push_back(raw.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
            if (tab == std::string::npos)
                break;
            at = tab + 1;
        }
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value. A malformed line fails the test and is left out of the result.
        EXPECT_EQ(f.size(), 4u) << "not a machine line: " << raw;
        if (f.size() == 4)
            lines.push_back({f[0], f[1], f[2], f[3]});
    }
    EXPECT_FALSE(lines.empty()) << r.out;
    // back() on an empty vector is undefined, and the EXPECT above does not stop the function.
    if (!lines.empty()) {
        EXPECT_EQ(lines.back().subject, "result") << r.out;
    }
    return lines;
}

// Gives the first line with this outcome and subject, or null. The pointer leads into the caller's
// vector, so that vector must be a named one that outlives it.
const Line* Find(const std::vector<Line>& lines, const std::string& outcome, const std::string& subject)
{
    for (const Line& l : lines)
        if (l.outcome == outcome && l.subject == subject)
            return &l;
    return nullptr;
}

// Aurxconf reads the stored configuration when it is run, so what one test sets would reach the
// next. It is cleared on both sides of each test.
struct Machine : ::testing::Test {
    void SetUp() override { DeleteConfig(); }
    void TearDown() override { DeleteConfig(); }
};

TEST_F(Machine, StatusNamesEachProblemByItsOutcome)
{
    const std::string bin = BinDir();
    const std::string other = OtherMachineCopy(kDriver, "MachineOtherMachine.dll");
    const struct {
        const char* name;
        // Called only after the row's DeleteConfig(), not when the table is built. The lambdas
        // hold bin by reference, which lives to the end of the test.
        std::function<void()> configure;
        DWORD exitCode;
        std::string outcome, subject;  // one of the problems; empty: none at all
        std::string result;
    } cases[] = {
        {"a loadable driver and Cursorlook's library",
         [&] {
             ConfigureBuiltDriver(kDriver);
             SetString(kOwnLibrary, BinPath("Aurx.dll"));
         },
         0, "", "", "Loaded"},
        {"no key", [] {}, 1, "NoKey", "key", "NoKey"},
        {"file-name value missing", [&] { SetString("Drivers", bin); }, 1, "ValueMissing", kOwnDriver, "ValueMissing"},
        {"file-name value REG_DWORD",
         [&] {
             // The value exists but is no string, which is told apart from the missing value of
             // the row above.
             SetString("Drivers", bin);
             SetDword(kOwnDriver, 1);
         },
         1, "ValueRejected", kOwnDriver, "ValueRejected"},
        {"file name empty",
         [&] {
             SetString("Drivers", bin);
             SetString(kOwnDriver, "");
         },
         1, "NoDriverChosen", kOwnDriver, "NoDriverChosen"},
        {"path too long", [&] { ConfigureDriver(std::string(200, 'a'), std::string(100, 'b')); }, 1, "PathTooLong",
         kOwnDriver, "PathTooLong"},
        {"no such file", [&] { ConfigureDriver(bin, "NoSuchDriver.dll"); }, 1, "NoFile", "driver", "NoFile"},
        {"other machine", [&] { ConfigureDriver(bin, "MachineOtherMachine.dll"); }, 1, "WrongBitness", "driver",
         "WrongBitness"},
        {"Aurx as its own driver", [&] { ConfigureBuiltDriver("Aurx.dll"); }, 1, "AurxItself", "driver", "AurxItself"},
        {"missing export", [&] { ConfigureBuiltDriver("TestNoRumble.dll"); }, 1, "ExportMissing", "driver",
         "ExportMissing"},
        {"missing dependency", [&] { ConfigureDriver(bin + "gone\\", "BrokenNeedsGone.dll"); }, 1, "LoadFailed",
         "driver", "LoadFailed"},
        {"start-up hangs", [&] { ConfigureBuiltDriver("BrokenAttachHangs.dll"); }, 1, "TimedOut", "driver", "TimedOut"},
        {"Cursorlook's library missing",
         [&] {
             ConfigureBuiltDriver(kDriver);
             // A missing library for Cursorlook is reported as a problem but does not change the
             // result: the driver still loads, so the exit code is 0.
             SetString(kOwnLibrary, bin + "NoAurx.dll");
         },
         0, "NoFile", kOwnLibrary, "Loaded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp() runs once per test, not per row; without this the "no key" row would find the
        // values of the row before it.
        DeleteConfig();
        c.configure();
        const RunResult r = Aurxconf("status --machine");
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
        const std::vector<Line> lines = Lines(r);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().outcome, c.result) << r.out;
        if (c.outcome.empty()) {
            EXPECT_EQ(lines.size(), 1u) << r.out;
        } else {
            const Line* problem = Find(lines, c.outcome, c.subject);
            ASSERT_NE(problem, nullptr) << r.out;
            EXPECT_FALSE(problem->text.empty());
        }
        // The same sentences as the human report's problem lines.
        const RunResult human = Aurxconf("status");
        // Leaves out the last line, the result. Each line before it must be a problem that the
        // human report, run on the same configuration, prints word for word.
        for (size_t i = 0; i + 1 < lines.size(); ++i)
            EXPECT_NE(human.out.find("Problem: " + lines[i].text), std::string::npos) << human.out;
    }
    DeleteFileA(other.c_str());
}

// The rows cover a pass, a pass with a note and two failures. The line sought is found by outcome
// and check name, while the result line's text names the failed checks, such as "exports" for
// BrokenMissing.dll.
TEST_F(Machine, CheckGivesOneLinePerCheckAndTheFailedChecksLast)
{
    const struct {
        std::string dll;
        DWORD exitCode;
        std::string outcome, subject, text;  // one line that must be there
        std::string result, failed;
    } cases[] = {
        {"CheckerSound.dll", 0, "Pass", "load", "loads, and its start-up code returned success", "Passed", ""},
        {DriverFile("Fake"), 0, "Note", "GetControllersData", "result 1 but not every field zeroed, a known trait",
         "Passed", ""},
        {"BrokenMissing.dll", 1, "Fail", "exports", "", "Failed", "exports"},
        {"BrokenAttachHangs.dll", 1, "Fail", "load", "DllMain did not return within 5 s", "Failed", "load"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dll);
        const std::string path = BinPath(c.dll);
        const RunResult r = Aurxconf("check --machine " + Quoted(path));
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
        const std::vector<Line> lines = Lines(r);
        const Line* line = Find(lines, c.outcome, c.subject);
        ASSERT_NE(line, nullptr) << r.out;
        EXPECT_EQ(line->file, path);
        // Compares only the opening of the text, so a row can stop early: the Fake row ends at "a
        // known trait" and leaves open what follows.
        EXPECT_EQ(line->text.compare(0, c.text.size(), c.text), 0) << line->text;
        EXPECT_EQ(lines.back().outcome, c.result);
        EXPECT_EQ(lines.back().text, c.failed);
        // Taken by reference so that the result line, whose outcome is Passed or Failed, can be
        // told by its address.
        for (const Line& l : lines)
            EXPECT_TRUE(l.outcome == "Pass" || l.outcome == "Fail" || l.outcome == "Info" || l.outcome == "Note" ||
                        &l == &lines.back())
                << l.outcome;
    }
}

TEST_F(Machine, ListNamesEachDllByWhatItIs)
{
    // The list command below is given no folder and takes the configured one, so this and the copy
    // made next must come before the run.
    ConfigureBuiltDriver(kDriver);
    const std::string other = OtherMachineCopy(kDriver, "MachineListOther.dll");
    const RunResult r = Aurxconf("list --machine");
    EXPECT_EQ(r.exitCode, 0u) << r.out;
    const std::vector<Line> lines = Lines(r);
    const struct {
        std::string file, outcome, subject;
    } cases[] = {
        {kDriver, "Driver", "chosen"},
        {"TestNoRumble.dll", "ExportMissing", ""},
        {"Aurx.dll", "AurxItself", ""},
        {"MachineListOther.dll", "WrongBitness", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Looked up by full path rather than with Find(), because the outcome is the thing under
        // test.
        const Line* found = nullptr;
        for (const Line& l : lines)
            if (l.file == BinPath(c.file))
                found = &l;
        ASSERT_NE(found, nullptr) << r.out;
        EXPECT_EQ(found->outcome, c.outcome);
        EXPECT_EQ(found->subject, c.subject);
    }
    EXPECT_EQ(lines.back().outcome, "Listed");
    EXPECT_EQ(lines.back().file, BinDir());
    DeleteFileA(other.c_str());

    // With neither a path argument nor a stored folder, the command ends with exit code 2 and
    // ValueMissing as its result.
    DeleteConfig();
    const RunResult none = Aurxconf("list --machine");
    EXPECT_EQ(none.exitCode, 2u);
    EXPECT_EQ(Lines(none).back().outcome, "ValueMissing") << none.out;
}

// Stored exits with 0, Refused and Forcible with 2. BrokenReadHangs.dll shows the difference
// --force makes: its failed GetHMDData check gives Forcible, and with --force it is stored with a
// warning. A driver that cannot load for want of a dependency is stored with a warning even
// without --force.
TEST_F(Machine, SetDriverSaysWhetherForceWouldStoreIt)
{
    const std::string bin = BinDir();
    const struct {
        std::string args;
        DWORD exitCode;
        std::string result;
        std::string outcome, subject;  // one more line that must be there; empty: none
    } cases[] = {
        {Quoted(bin) + " " + kDriver, 0, "Stored", "Stored", kOwnDriver},
        {Quoted(bin) + " NoSuchDriver.dll", 2, "Refused", "", ""},
        {Quoted(bin) + " Aurx.dll", 2, "Refused", "", ""},
        {Quoted(bin) + " BrokenReadHangs.dll", 2, "Forcible", "Fail", "GetHMDData"},
        {Quoted(bin) + " BrokenReadHangs.dll --force", 0, "Stored", "Warning", "check"},
        {Quoted(bin + "gone\\BrokenNeedsGone.dll"), 0, "Stored", "Warning", "load"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        DeleteConfig();
        const RunResult r = Aurxconf("set-driver --machine " + c.args);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
        const std::vector<Line> lines = Lines(r);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().outcome, c.result) << r.out;
        if (!c.outcome.empty()) {
            EXPECT_NE(Find(lines, c.outcome, c.subject), nullptr) << r.out;
        }
        // A Stored line whose subject is the value reports the write, so it must not appear when
        // the result is Refused or Forcible.
        if (c.result != "Stored") {
            EXPECT_EQ(Find(lines, "Stored", kOwnDriver), nullptr) << "nothing written";
        }
    }
}

TEST_F(Machine, AWrongCommandLineIsOneUsageLine)
{
    // One mistake each: a command that does not take --machine, a word too many, a missing path
    // and too many arguments.
    for (const char* args : {"watch --machine", "status --machine now", "check --machine", "list --machine a b"}) {
        SCOPED_TRACE(args);
        const RunResult r = Aurxconf(args);
        EXPECT_EQ(r.exitCode, 2u) << r.out;
        const std::vector<Line> lines = Lines(r);
        // Stops here if the count is wrong, as the next line reads the first element.
        ASSERT_EQ(lines.size(), 1u) << r.out;
        EXPECT_EQ(lines[0].outcome, "UsageError");
    }
}

}  // namespace
