// Cursorlook's control channel, for a program that runs Cursorlook as its
// child (the Aurivex window) or a person at its console: commands on
// Cursorlook's standard input, one a line, each answered on its standard
// output by one line.
//
//   pause     stop moving the pointer, as Ctrl+Alt+P does   -> state paused
//   resume    move it again, from the pose of that moment   -> state running
//   reload    read Config.ini again now                      -> state running (or paused)
//   state     ask only                                       -> state running (or paused)
//   stop      end Cursorlook, exit code 0                    -> state stopped
//
// A reply comes once the loop has carried the command out: after "state
// paused" no further move is sent. A line that is no command is answered
// "error unknown-command"; empty lines are ignored. Commands are lower case;
// blanks and a CR around them do not matter; a line ends at LF. Once any
// command has come, a change made otherwise (Ctrl+Alt+P) is announced by the
// same state line. Replies are the only lines Cursorlook adds to standard
// output, and only when commands come; its hints stay on standard error.
// The end of standard input ends the channel, not Cursorlook.
#pragma once
#include <cstddef>
#include <string>

namespace aurx::cursorlook {

enum class ControlCommand {
    Pause,
    Resume,
    Reload,
    State,
    Stop,
    Unknown
};

enum class RunState {
    Running,
    Paused,
    Stopped
};

// The command of one line (without its LF); false for an empty line.
bool ParseControlLine(const std::string& line, ControlCommand* command);

// The line that sends a command, LF included (empty for Unknown), and the
// reply line of a state.
const char* CommandLine(ControlCommand command);
const char* StateReply(RunState state);
extern const char kUnknownCommandReply[];

// A reply line (with or without its LF) read back: false when it is no
// state line.
bool ParseStateReply(const std::string& line, RunState* state);

// Cuts what arrives on the channel into lines, however the reads split it.
// A line longer than kMaxLine is kept only in part: it can be no command.
class LineSplitter {
public:
    static constexpr size_t kMaxLine = 256;

    template <class OnLine>
    void Feed(const char* data, size_t size, OnLine&& onLine)
    {
        for (size_t i = 0; i < size; ++i) {
            if (data[i] == '\n') {
                onLine(partial_);
                partial_.clear();
            } else if (partial_.size() < kMaxLine) {
                partial_ += data[i];
            }
        }
    }

private:
    std::string partial_;
};

}  // namespace aurx::cursorlook
