// The window's sentences about drivers, made from what Aurx answered and
// what the settings tool's child process reported. Portable and tested
// natively; the Windows side only shows them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "machine.h"

namespace aurx::window {

// "Emulation loads: HMD and both controllers present".
std::string LoadSummary(const std::string& driverName, int32_t hmdResult, int32_t controllersResult);

// The driver's name as people say it: the file name without ".dll".
std::string DriverName(const std::string& fileName);

// How a child run of the settings tool ended.
struct ToolRun {
    enum class Outcome {
        Finished,
        TimedOut,
        NotStarted
    } outcome;
    uint32_t exitCode;   // when Finished
    std::string output;  // everything it printed
    uint32_t seconds;    // the time limit it had
};

// The verdict of "Aurxconf check --machine DLL" in a few words: "passes the contract
// check", "fails: <its first failed check>", "did not finish within 5 s ...".
std::string CheckVerdict(const ToolRun& run);
// True when the check passed.
bool CheckPassed(const ToolRun& run);

// The check's findings, its Fail and Note lines, one a line, for the
// details pane.
std::string CheckFindings(const std::string& output);

// The same driver built for the other Aurx, by the folder's naming rule
// (the x86 build carries "32": Udp.dll and Udp32.dll).
std::string TwinFile(const std::string& file, bool fileIsX86);

// A console program's words as the window shows them: hints for a console
// ("Ctrl+C stops") dropped, since the window has its own controls.
std::string ForWindow(const std::string& consoleText);

// What status --machine says the window should show: live means the driver
// loads and nothing but Udp's traffic is amiss (the window shows that
// itself, as it changes); otherwise problem holds the first problem's words.
struct StatusVerdict {
    bool loads = false, live = false;
    std::string problem;
};
StatusVerdict ReadStatusVerdict(const std::string& machineOutput);

// set-driver's lines as the report for people words them; --force is the
// window's question, not a line.
std::string SetDriverReport(const std::vector<aurxconf::MachineLine>& lines);

}  // namespace aurx::window
