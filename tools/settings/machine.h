// Aurxconf's output for programs (--machine): one line per finding, four
// fields separated by tabs,
//
//   OUTCOME <tab> SUBJECT <tab> FILE <tab> TEXT
//
// OUTCOME is an enum name (aurx::LoadOutcome's, ProbeEnd's or a Mark's),
// SUBJECT what the finding concerns (a check, a value, "driver"), FILE the
// file it is about (may be empty) and TEXT the sentence a person would read.
// The last line's SUBJECT is "result". No Windows path holds a tab, and
// tabs and line breaks in a text become spaces, so a line splits at tabs.
// Portable, so the grammar is tested natively.
#pragma once
#include <string>
#include <vector>

#include "driver_load.h"

namespace aurx::aurxconf {

// The outcomes of the commands' own findings.
enum class Mark {
    Pass,         // check: one check passed
    Fail,         // check: one check failed; set-driver: one fault of the driver
    Info,         // check: a note, neither pass nor fail
    Note,         // check: a known trait of this driver, not counted as a failure
    Passed,       // check's result: every check passed
    Failed,       // check's result: at least one failed
    Driver,       // list: a DLL with the three driver exports
    Listed,       // list's result
    Problem,      // status: a problem of no load outcome (Udp, the devices' answers)
    Warning,      // set-driver: stored all the same
    Refused,      // set-driver: not stored; --force does not change that
    Forcible,     // set-driver: not stored; --force stores it
    Stored,       // set-driver: a value written; its result when it stored the choice
    WriteFailed,  // set-driver: the registry refused the write
    UsageError,   // the command line is wrong
};

const char* MarkName(Mark mark);
const char* LoadOutcomeName(aurx::LoadOutcome outcome);

struct MachineLine {
    std::string outcome, subject, file, text;
};

constexpr const char* kResultSubject = "result";

// Without the line end.
std::string FormatMachineLine(const MachineLine& line);
// False for a line that does not hold exactly four fields.
bool ParseMachineLine(const std::string& line, MachineLine* parsed);

// A whole run's output, line by line; lines that are not four fields are
// left out.
std::vector<MachineLine> MachineLines(const std::string& output);
// Its result line; all fields empty when there is none.
MachineLine MachineResult(const std::vector<MachineLine>& lines);

}  // namespace aurx::aurxconf
