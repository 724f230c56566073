// The window's sentences about drivers.
#include <gtest/gtest.h>

#include "words.h"

using namespace aurivex;

TEST(Words, LoadSummaryNamesWhatIsPresent)
{
    EXPECT_EQ(LoadSummary("Emulation", 0, 0), "Emulation loads: HMD and both controllers present");
    EXPECT_EQ(LoadSummary("Fake", 0, 1), "Fake loads: HMD present, controllers not present");
    EXPECT_EQ(LoadSummary("X", 1, 0), "X loads: both controllers present, HMD not present");
    EXPECT_EQ(LoadSummary("Sample", 1, 1), "Sample loads: no device present");
    EXPECT_EQ(LoadSummary("Odd", 2, -1), "Odd loads: no device present");
    EXPECT_EQ(DriverName("C:\\Drivers\\Emulation.DLL"), "Emulation");
    EXPECT_EQ(DriverName("Fake32.dll"), "Fake32");
    EXPECT_EQ(DriverName(".dll"), ".dll");
}

TEST(Words, CheckVerdictFromTheChildRun)
{
    const struct {
        ToolRun run;
        const char* verdict;
    } cases[] = {
        {{ToolRun::Finished, 0, "PASS a: b\nResult: PASSED\n", 5}, "passes the contract check"},
        {{ToolRun::Finished, 0, "PASS a: b\r\nNOTE c: a trait\r\nResult: PASSED\r\n", 5},
         "passes the contract check; note: c: a trait"},
        {{ToolRun::Finished, 1, "PASS a: b\r\nFAIL zeroed: result 1 left X set\r\nFAIL other\r\n", 5},
         "fails: zeroed: result 1 left X set"},
        {{ToolRun::Finished, 1, "Error: no file\n", 5}, "fails the contract check"},
        {{ToolRun::Finished, 0xC0000005u, "", 5}, "the check crashed (exit code 0xC0000005)"},
        {{ToolRun::TimedOut, 0, "", 5}, "did not finish within 5 s: its DllMain or one of its calls waits for ever"},
        {{ToolRun::NotStarted, 0, "", 5}, "not checked: the checker for this build is not installed"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckVerdict(c.run), c.verdict);
    EXPECT_TRUE(CheckPassed(cases[0].run));
    EXPECT_FALSE(CheckPassed(cases[4].run));
}

TEST(Words, FindingsTwinsAndConsoleHints)
{
    EXPECT_EQ(CheckFindings("PASS a: b\r\nFAIL c: d\r\nNOTE e: f\r\nINFO g: h\r\nResult: FAILED (c)\r\n"),
              "Fails c: d\nNote: e: f\n");
    EXPECT_EQ(CheckFindings("Result: PASSED\n"), "");

    EXPECT_EQ(TwinFile("Udp.dll", false), "Udp32.dll");
    EXPECT_EQ(TwinFile("Udp32.dll", true), "Udp.dll");
    EXPECT_EQ(TwinFile("Fake32.DLL", true), "Fake.dll");
    EXPECT_EQ(TwinFile("Odd.dll", true), "") << "an x86 build without the suffix has no twin by name";
    EXPECT_EQ(TwinFile("Udp", false), "");

    EXPECT_EQ(ForWindow("Publishing the HMD to FreeTrack games at 120 Hz through C:\\Aurx.dll; Ctrl+C stops\r\n"),
              "Publishing the HMD to FreeTrack games at 120 Hz through C:\\Aurx.dll\r\n");
    EXPECT_EQ(ForWindow("Result 0 present, 1 absent; press a key or Ctrl+C to stop\n"), "Result 0 present, 1 absent\n");
    EXPECT_EQ(ForWindow("HMD absent\n"), "HMD absent\n");
}
