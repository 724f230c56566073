/*
 * Translates between the text lines of the control channel and the command and state enums, in
 * both directions. Two tables hold the words, so parsing and replying share one spelling of each
 * state; nothing is kept between calls.
 */
#include "cursorlook_control.h"

#include <cstring>

namespace aurx::cursorlook {

namespace {

// LF is not among the blanks, so ParseStateReply removes it itself.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string Trimmed(const std::string& line)
{
    size_t start = 0, end = line.size();
    while (start < end && IsBlank(line[start]))
        ++start;
    while (end > start && IsBlank(line[end - 1]))
        --end;
    return line.substr(start, end - start);
}

const struct {
    ControlCommand command;
    const char* word;
} kCommands[] = {
    {ControlCommand::Pause, "pause"}, {ControlCommand::Resume, "resume"}, {ControlCommand::Reload, "reload"},
    {ControlCommand::State, "state"}, {ControlCommand::Stop, "stop"},
};

const struct {
    RunState state;
    const char* reply;
} kStates[] = {
    {RunState::Running, "state running\n"},
    {RunState::Paused, "state paused\n"},
    {RunState::Stopped, "state stopped\n"},
};

}  // namespace

const char kUnknownCommandReply[] = "error unknown-command\n";

// A blank line leaves command untouched. An unrecognised word still returns true, with Unknown, so
// that the caller can answer it.
bool ParseControlLine(const std::string& line, ControlCommand* command)
{
    std::string word = Trimmed(line);
    if (word.empty())
        return false;
    *command = ControlCommand::Unknown;
    for (const auto& c : kCommands)
        if (word == c.word)
            *command = c.command;
    return true;
}

const char* CommandLine(ControlCommand command)
{
    // Indexed by the enum's value: the order must follow ControlCommand, with the empty string for
    // Unknown last.
    static const char* const kLines[] = {"pause\n", "resume\n", "reload\n", "state\n", "stop\n", ""};
    return kLines[static_cast<int>(command)];
}

const char* StateReply(RunState state)
{
    for (const auto& s : kStates)
        if (s.state == state)
            return s.reply;
    return kStates[0].reply;
}

bool ParseStateReply(const std::string& line, RunState* state)
{
    std::string text = Trimmed(line.size() && line.back() == '\n' ? line.substr(0, line.size() - 1) : line);
    for (const auto& s : kStates) {
        // The stored replies end in LF and text does not, hence the 1: "state paused" has 12
        // characters, its reply 13.
        if (text.size() + 1 == std::strlen(s.reply) && text.compare(0, text.size(), s.reply, text.size()) == 0) {
            *state = s.state;
            return true;
        }
    }
    return false;
}

}  // namespace aurx::cursorlook
