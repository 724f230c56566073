// What reaches Cursorlook's loop from outside it: the commands of its
// control channel (standard input, cursorlook_control.h), on a thread that
// waits for them; the loop looks at one flag a pass and takes them when it
// is set. And the read of a settings file that another program may be
// writing at that moment.
#pragma once
#include <string>
#include <vector>

#include "cursorlook_control.h"

namespace aurx::cursorlook {

// Starts the reader of standard input, if there is one. Once; the thread
// runs for the life of the process.
void StartCommandReader();

// Whether commands have come: a plain atomic load.
bool CommandsPending();

// Takes the commands that have come since the last call, in their order.
std::vector<ControlCommand> TakeCommands();

enum class ReadOutcome {
    Read,
    Missing,
    Busy  // open for writing elsewhere: perhaps half-written
};

// The whole file as the INI reader's text mode gives it (CR LF as LF,
// nothing from a Ctrl+Z on). Busy while another program has it open for
// writing, so a file being written is never read.
ReadOutcome ReadSettingsText(const std::string& path, std::string* text);

}  // namespace aurx::cursorlook
