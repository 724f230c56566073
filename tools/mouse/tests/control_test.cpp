// The control channel's words: commands as a controller or a person types
// them, the replies read back, and lines however the reads cut them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cursorlook_control.h"

using namespace aurx::cursorlook;

namespace {

// Covers both directions of the channel: command lines going in and state replies coming out, each
// parsed back from the text its own writer produces.
TEST(ControlChannel, ReadsCommandsAndAnswersStates)
{
    // The command column is the return value, which is true for any line that is not blank, even
    // an unknown word. Only blank lines give false, so a caller can answer the one with an error
    // and ignore the other.
    const struct {
        const char* line;
        bool command;
        ControlCommand parsed;
    } cases[] = {
        {"pause", true, ControlCommand::Pause},        {"resume\r", true, ControlCommand::Resume},
        {"  reload \t", true, ControlCommand::Reload}, {"state", true, ControlCommand::State},
        {"stop", true, ControlCommand::Stop},          {"STOP", true, ControlCommand::Unknown},
        {"pause now", true, ControlCommand::Unknown},  {"p", true, ControlCommand::Unknown},
        {"", false, ControlCommand::Unknown},          {" \r", false, ControlCommand::Unknown},
    };
    for (const auto& c : cases) {
        // Set afresh for each case, so a command parsed earlier cannot leak into the next check.
        ControlCommand parsed = ControlCommand::Unknown;
        EXPECT_EQ(ParseControlLine(c.line, &parsed), c.command) << c.line;
        EXPECT_EQ(parsed, c.parsed) << c.line;
    }
    // Each command's own line reads back as that command.
    for (ControlCommand c : {ControlCommand::Pause, ControlCommand::Resume, ControlCommand::Reload,
                             ControlCommand::State, ControlCommand::Stop}) {
        std::string line = CommandLine(c);
        // Asserted rather than expected, because the next parse cuts off the last character on the
        // strength of it.
        ASSERT_EQ(line.back(), '\n');
        ControlCommand parsed = ControlCommand::Unknown;
        EXPECT_TRUE(ParseControlLine(line.substr(0, line.size() - 1), &parsed));
        EXPECT_EQ(parsed, c) << line;
    }
    EXPECT_STREQ(StateReply(RunState::Running), "state running\n");
    EXPECT_STREQ(StateReply(RunState::Paused), "state paused\n");
    EXPECT_STREQ(StateReply(RunState::Stopped), "state stopped\n");
    for (RunState s : {RunState::Running, RunState::Paused, RunState::Stopped}) {
        // Starts from a state other than the expected one, so a parse that returns true without
        // storing anything fails.
        RunState read = RunState::Stopped == s ? RunState::Running : RunState::Stopped;
        EXPECT_TRUE(ParseStateReply(StateReply(s), &read));
        EXPECT_EQ(read, s);
    }
    RunState read = RunState::Running;
    EXPECT_TRUE(ParseStateReply("state paused\r\n", &read));
    EXPECT_EQ(read, RunState::Paused);
    // The whole reply must match: neither a bare "state" nor one with an extra letter passes.
    for (const char* other : {"state", "state pausedx", "error unknown-command\n", "HMD not found.\n", ""})
        EXPECT_FALSE(ParseStateReply(other, &read)) << other;
}

TEST(ControlChannel, CutsLinesHoweverTheReadsSplitThem)
{
    const std::string stream = "pause\r\nresume\n\nstate\nsto";
    // Tries all 25 cuts of the 24 characters, both ends included, where one of the two reads is
    // empty. Cut 6 falls between the \r and the \n.
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        LineSplitter lines;
        std::vector<std::string> got;
        auto keep = [&](const std::string& line) { got.push_back(line); };
        lines.Feed(stream.data(), cut, keep);
        lines.Feed(stream.data() + cut, stream.size() - cut, keep);
        // The splitter removes only the \n. The \r stays for ParseControlLine to trim, the blank
        // line is delivered, and "sto" is held back until its line ends.
        EXPECT_EQ(got, (std::vector<std::string>{"pause\r", "resume", "", "state"})) << cut;
        lines.Feed("p\n", 2, keep);
        EXPECT_EQ(got.back(), "stop") << cut;
    }
    // An endless line is kept in part and can be no command.
    LineSplitter lines;
    std::string longLine(100000, 'x');
    std::vector<std::string> got;
    lines.Feed(longLine.data(), longLine.size(), [&](const std::string& l) { got.push_back(l); });
    // Ends the long line instead of starting a new one, so its "stop" is swallowed and must not
    // run as a command.
    lines.Feed("stop\n", 5, [&](const std::string& l) { got.push_back(l); });
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].size(), LineSplitter::kMaxLine);
    ControlCommand parsed;
    EXPECT_TRUE(ParseControlLine(got[0], &parsed));
    EXPECT_EQ(parsed, ControlCommand::Unknown);
}

}  // namespace
