// The window's sentences about drivers.
#include <gtest/gtest.h>

#include "words.h"

using namespace aurx::window;

// The second and third arguments are result codes, HMD first and then controllers. Zero counts as
// present, so (1, 0) reports the controllers and not the HMD.
TEST(Words, LoadSummaryNamesWhatIsPresent)
{
    EXPECT_EQ(LoadSummary("Emulation", 0, 0), "Emulation loads: HMD and both controllers present");
    EXPECT_EQ(LoadSummary("Fake", 0, 1), "Fake loads: HMD present, controllers not present");
    EXPECT_EQ(LoadSummary("X", 1, 0), "X loads: both controllers present, HMD not present");
    EXPECT_EQ(LoadSummary("Sample", 1, 1), "Sample loads: no device present");
    // Codes other than 0 and 1 also count as absent, so 2 and -1 read the same as 1, 1.
    EXPECT_EQ(LoadSummary("Odd", 2, -1), "Odd loads: no device present");
    // The folder and the extension go, whatever the extension's case. The 32 suffix of the next
    // line is part of the name and stays.
    EXPECT_EQ(DriverName("C:\\Drivers\\Emulation.DLL"), "Emulation");
    EXPECT_EQ(DriverName("Fake32.dll"), "Fake32");
    // A name that is nothing but the extension comes back whole rather than empty.
    EXPECT_EQ(DriverName(".dll"), ".dll");
}

// The child's --machine lines decide; their texts are what is shown.
TEST(Words, CheckVerdictFromTheChildRun)
{
    // Each run lists its outcome, exit code, output and time limit in seconds. Output lines hold
    // four fields split by tabs: outcome, name, file and text. The rows end lines with both \n and
    // \r\n, so a stray \r must not reach the verdict.
    const struct {
        ToolRun run;
        const char* verdict;
    } cases[] = {
        {{ToolRun::Outcome::Finished, 0, "Pass\ta\tX.dll\tb\nPassed\tresult\tX.dll\t\n", 5},
         "passes the contract check"},
        {{ToolRun::Outcome::Finished, 0, "Pass\ta\tX.dll\tb\r\nNote\tc\tX.dll\ta trait\r\nPassed\tresult\tX.dll\t\r\n",
          5},
         "passes the contract check; note: c: a trait"},
        {{ToolRun::Outcome::Finished, 1,
          "Pass\ta\tX.dll\tb\r\nFail\tzeroed\tX.dll\tresult 1 left X set\r\nFail\tother\tX.dll\tno\r\n"
          "Failed\tresult\tX.dll\tzeroed, other\r\n",
          5},
         "fails: zeroed: result 1 left X set"},
        // A reworded report changes nothing: only the fields count.
        {{ToolRun::Outcome::Finished, 1, "FAIL zeroed: words for people\nFailed\tresult\tX.dll\t\n", 5},
         "fails the contract check"},
        {{ToolRun::Outcome::Finished, 0, "Result: PASSED\n", 5}, "the check crashed (exit code 0x00000000)"},
        {{ToolRun::Outcome::Finished, 0xC0000005u, "", 5}, "the check crashed (exit code 0xC0000005)"},
        {{ToolRun::Outcome::TimedOut, 0, "", 5},
         "did not finish within 5 s: its DllMain or one of its calls waits for ever"},
        {{ToolRun::Outcome::NotStarted, 0, "", 5}, "not checked: the checker for this build is not installed"},
    };
    // The child's output is printed on a mismatch, since it tells which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(CheckVerdict(c.run), c.verdict) << c.run.output;
    // These indexes follow the order of the table, so a row inserted above them shifts what they
    // test. Row 0 has a Passed result line.
    EXPECT_TRUE(CheckPassed(cases[0].run));
    // Row 4 exits with 0 and prints PASSED in prose, but has no result line, so it must not count
    // as passed.
    EXPECT_FALSE(CheckPassed(cases[4].run));
}

// Covers the status and set-driver outputs, which share the same four tab-separated fields. The
// line named result gives the overall outcome and the lines before it give the details.
TEST(Words, StatusAndSetDriverFromTheirMachineLines)
{
    const struct {
        const char* output;
        // The two flags can differ: in the Library64 row the result is Loaded, yet the NoFile line
        // before it makes live false.
        bool loads, live;
        // Expected text of the finding, not of the result line: the X.dll row wants "No file
        // exists", not "no driver". It is empty when there is nothing to show.
        const char* problem;
    } status[] = {
        {"Loaded\tresult\tC:\\D\\Fake.dll\tthe x64 Aurx loads the driver.\n", true, true, ""},
        // Udp's traffic is the window's own line, shown live.
        {"Problem\tudp\t\tNothing received\nLoaded\tresult\tC:\\D\\Udp.dll\tloads\n", true, true, ""},
        {"NoFile\tLibrary64\t\tLibrary64 names nothing\nLoaded\tresult\tC:\\D\\Fake.dll\tloads\n", true, false,
         "Library64 names nothing"},
        {"NoFile\tdriver\tC:\\D\\X.dll\tNo file exists\nNoFile\tresult\tC:\\D\\X.dll\tno driver\n", false, false,
         "No file exists"},
        {"Problem: words for people\nResult: the x64 Aurx loads the driver.\n", false, false, ""},
    };
    for (const auto& c : status) {
        const StatusVerdict v = ReadStatusVerdict(c.output);
        EXPECT_EQ(v.loads, c.loads) << c.output;
        EXPECT_EQ(v.live, c.live) << c.output;
        EXPECT_EQ(v.problem, c.problem) << c.output;
    }

    // Two lines start with Forcible, so the outcome has to be taken from the one named result.
    const std::string forcible =
        "Forcible\tload\tC:\\D\\X.dll\tthe driver checker says Aurx could not use X.dll\n"
        "Fail\tunload\tC:\\D\\X.dll\thangs\n"
        "Forcible\tresult\tC:\\D\\X.dll\tnot stored; --force stores it anyway\n";
    EXPECT_EQ(aurx::aurxconf::MachineResult(aurx::aurxconf::MachineLines(forcible)).outcome, "Forcible");
    // The load line becomes the error and the Fail line an indented detail. The result line's
    // text, with its --force hint, is left out.
    EXPECT_EQ(SetDriverReport(aurx::aurxconf::MachineLines(forcible)),
              "Error: the driver checker says Aurx could not use X.dll\n  FAIL unload: hangs\n");
    // For a stored setting the second field is the setting's name, the third is empty and the
    // fourth is the value.
    const std::string stored =
        "Stored\tDrivers\t\tC:\\D\\\r\nStored\tDriver64\t\tX.dll\r\n"
        "Stored\tresult\tC:\\D\\X.dll\tPrograms use this driver.\r\n";
    EXPECT_EQ(SetDriverReport(aurx::aurxconf::MachineLines(stored)),
              "Set Drivers = \"C:\\D\\\"\nSet Driver64 = \"X.dll\"\nPrograms use this driver.\n");
    // A Stored line alone is not success: output cut off before its result line gives an empty
    // outcome.
    EXPECT_EQ(aurx::aurxconf::MachineResult(aurx::aurxconf::MachineLines("Stored\tDriver64\t\tX.dll\n")).outcome, "")
        << "no result line";
}

TEST(Words, FindingsTwinsAndConsoleHints)
{
    // Fail and Note lines are kept in their order; Pass, Info and the closing result line are
    // dropped.
    EXPECT_EQ(CheckFindings("Pass\ta\tX\tb\r\nFail\tc\tX\td\r\nNote\te\tX\tf\r\nInfo\tg\tX\th\r\n"
                            "Failed\tresult\tX\tc\r\n"),
              "Fails c: d\nNote: e: f\n");
    EXPECT_EQ(CheckFindings("Passed\tresult\tX\t\n"), "");

    // The flag says whether the given file is the x86 build: false adds 32 before the extension,
    // true takes it away.
    EXPECT_EQ(TwinFile("Udp.dll", false), "Udp32.dll");
    EXPECT_EQ(TwinFile("Udp32.dll", true), "Udp.dll");
    // The suffix is found before an upper-case extension too, and the twin's name is written with
    // a lower-case one.
    EXPECT_EQ(TwinFile("Fake32.DLL", true), "Fake.dll");
    EXPECT_EQ(TwinFile("Odd.dll", true), "") << "an x86 build without the suffix has no twin by name";
    // Without a .dll extension no twin is named.
    EXPECT_EQ(TwinFile("Udp", false), "");

    // The clause about Ctrl+C goes together with its semicolon, while the line ending, here \r\n,
    // is kept.
    EXPECT_EQ(ForWindow("Publishing the HMD to FreeTrack games at 120 Hz through C:\\Aurx.dll; Ctrl+C stops\r\n"),
              "Publishing the HMD to FreeTrack games at 120 Hz through C:\\Aurx.dll\r\n");
    // The cut starts at the semicolon, so the earlier comma and the text around it survive.
    EXPECT_EQ(ForWindow("Result 0 present, 1 absent; press a key or Ctrl+C to stop\n"), "Result 0 present, 1 absent\n");
    EXPECT_EQ(ForWindow("HMD absent\n"), "HMD absent\n");
}
