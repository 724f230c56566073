// The example client as a process: its bounded run, its messages, and its
// re-centring key.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "wine_test.h"

namespace {

#ifdef _WIN64
const char kLibraryValue[] = "Library64";
#else
const char kLibraryValue[] = "Library";
#endif

// Points the registry at the example driver and the built Aurx.dll before each test, because the
// client runs as a separate process and finds Aurx only there.
class ExampleClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        aurx::test::DeleteConfig();
        aurx::test::ConfigureBuiltDriver(aurx::test::DriverFile("ExampleDriver"));
        aurx::test::SetString(kLibraryValue, aurx::test::BinPath("Aurx.dll"));
    }
    void TearDown() override { aurx::test::DeleteConfig(); }

    static std::wstring Command(const char* args)
    {
        // The quotes keep a program path with spaces in one piece; args follow unquoted and may
        // hold several.
        return aurx::test::WideFromAnsi("\"" + aurx::test::BinPath("client.exe") + "\" " + args);
    }
};

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    // The search resumes one character after each match, so overlapping matches count too: "aa"
    // occurs twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST_F(ExampleClient, PrintsTheGivenNumberOfReadingsAndEnds)
{
    auto run = aurx::test::Run(Command("3"));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u) << run.out;
    // Only a successful reading prints this text; an absent HMD prints "HMD  not present" and
    // would lower the count.
    EXPECT_EQ(Count(run.out, "HMD  yaw"), 3u) << run.out;
    EXPECT_NE(run.out.find("position (0.000, 1.700, 0.000) m"), std::string::npos) << run.out;
}

TEST_F(ExampleClient, SaysWhatIsMissing)
{
    struct Case {
        const char* what;
        // A plain function pointer suffices because the lambdas capture nothing.
        void (*prepare)();
        const char* args;
        const char* expected;
    };
    const Case cases[] = {
        {"no key", [] { aurx::test::DeleteConfig(); }, "1", "the key HKEY_CURRENT_USER\\Software\\Aurivex is missing"},
        {"path of the wrong type", [] { aurx::test::SetDword(kLibraryValue, 1); }, "1", "is missing or not a path"},
        {"bad count", [] {}, "x", "usage: client [COUNT]"},
    };
    for (const Case& c : cases) {
        // Restores a working configuration for each row, since the row before may have deleted the
        // key or changed the value's type.
        SetUp();
        c.prepare();
        auto run = aurx::test::Run(Command(c.args));
        ASSERT_TRUE(run.finished) << c.what;
        EXPECT_NE(run.exitCode, 0u) << c.what;
        EXPECT_NE(run.out.find(c.expected), std::string::npos) << c.what << ": " << run.out;
    }
}

TEST_F(ExampleClient, CtrlAltRReCentresTheTurningHMD)
{
    // At about 100 ms a reading, the client ends by itself after some ten seconds.
    aurx::test::Child client(Command("100"));
    ASSERT_TRUE(client.started());
    // Let it turn past 10 degrees first, so that centring shows.
    ASSERT_TRUE(client.WaitForOutput("HMD  yaw   1", 10000)) << client.Output();
    {
        // The client samples the keys once per reading, so they stay down until it reports the
        // press.
        aurx::test::HeldKeys keys({VK_CONTROL, VK_MENU, 'R'});
        ASSERT_TRUE(client.WaitForOutput("re-centred", 10000)) << client.Output();
    }
    // The reading just before the key, and the one after it.
    ASSERT_TRUE(client.WaitForOutput("re-centred\r\nHMD  yaw", 10000)) << client.Output();
    std::string out = client.Output();
    double before = 0, after = 0;
    size_t mark = out.find("re-centred\r\n");
    size_t last = out.rfind("HMD  yaw", mark);
    ASSERT_EQ(std::sscanf(out.c_str() + last, "HMD  yaw %lf", &before), 1);
    // 12 is the length of "re-centred" plus the two line-end characters.
    ASSERT_EQ(std::sscanf(out.c_str() + mark + 12, "HMD  yaw %lf", &after), 1);
    EXPECT_GT(before, 10.0) << out;
    EXPECT_LT(after, before - 5.0) << out;  // without centring it would be a degree more
    EXPECT_GT(after, -1.0) << out;
    client.Kill();
}

}  // namespace
