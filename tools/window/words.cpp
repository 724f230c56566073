/*
 * Turns result codes and the printed output of tool runs into the window's sentences about
 * drivers. The output is split into lines of subject, outcome and text, outcomes are compared with
 * the names of Mark or LoadOutcome values, and the matching lines supply the words. The line whose
 * subject is kResultSubject carries the overall outcome, so searches for single findings skip it.
 * The functions keep no state between calls.
 */
#include "words.h"

#include <cstdio>
#include <cstring>

namespace aurx::window {

std::string DriverName(const std::string& fileName)
{
    const size_t slash = fileName.find_last_of("\\/");
    std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    // The size must exceed 4, so a file called just ".dll" keeps its name instead of becoming
    // empty. The extension matches in any case: "C:\d\Udp.DLL" gives "Udp".
    if (name.size() > 4) {
        std::string ext = name.substr(name.size() - 4);
        for (char& c : ext)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (ext == ".dll")
            name.erase(name.size() - 4);
    }
    return name;
}

std::string LoadSummary(const std::string& driverName, int32_t hmdResult, int32_t controllersResult)
{
    // A result of 0 means present; every other code counts as absent, whatever its reason.
    const bool hmd = hmdResult == 0, controllers = controllersResult == 0;
    const char* devices = hmd && controllers ? "HMD and both controllers present"
                          : hmd              ? "HMD present, controllers not present"
                          : controllers      ? "both controllers present, HMD not present"
                                             : "no device present";
    return driverName + " loads: " + devices;
}

namespace {

// The pointer returned points into lines, so it is valid only while the caller's vector lives
// unchanged; null means no such line.
const aurxconf::MachineLine* FirstOf(const std::vector<aurxconf::MachineLine>& lines, aurxconf::Mark mark)
{
    for (const aurxconf::MachineLine& l : lines)
        if (l.outcome == aurxconf::MarkName(mark) && l.subject != aurxconf::kResultSubject)
            return &l;
    return nullptr;
}

std::string Finding(const aurxconf::MachineLine& l)
{
    return l.subject + ": " + l.text;
}

}  // namespace

// Exit code and result line must agree: a zero exit code without a Passed result line is not a
// pass.
bool CheckPassed(const ToolRun& run)
{
    return run.outcome == ToolRun::Outcome::Finished && run.exitCode == 0 &&
           aurxconf::MachineResult(aurxconf::MachineLines(run.output)).outcome ==
               aurxconf::MarkName(aurxconf::Mark::Passed);
}

std::string CheckVerdict(const ToolRun& run)
{
    char buf[160];
    switch (run.outcome) {
    case ToolRun::Outcome::NotStarted:
        return "not checked: the checker for this build is not installed";
    case ToolRun::Outcome::TimedOut:
        std::snprintf(buf, sizeof buf, "did not finish within %u s: its DllMain or one of its calls waits for ever",
                      static_cast<unsigned>(run.seconds));
        return buf;
    case ToolRun::Outcome::Finished:
        break;
    }
    // Only a finished run gets this far; for the other outcomes neither the exit code nor the
    // output is consulted.
    const std::vector<aurxconf::MachineLine> lines = aurxconf::MachineLines(run.output);
    if (CheckPassed(run)) {
        const aurxconf::MachineLine* note = FirstOf(lines, aurxconf::Mark::Note);
        return note ? "passes the contract check; note: " + Finding(*note) : "passes the contract check";
    }
    // Exit code 1 is the checker's own report of failure, so the first Fail line explains it.
    // Without such a line the general sentence stands in.
    if (run.exitCode == 1) {
        const aurxconf::MachineLine* failed = FirstOf(lines, aurxconf::Mark::Fail);
        return failed ? "fails: " + Finding(*failed) : "fails the contract check";
    }
    // An exception code: the checker itself was brought down.
    std::snprintf(buf, sizeof buf, "the check crashed (exit code 0x%08X)", static_cast<unsigned>(run.exitCode));
    return buf;
}

// Findings keep the order in which the checker printed them; lines with other marks are dropped,
// so the text is empty when there is nothing to tell.
std::string CheckFindings(const std::string& output)
{
    std::string found;
    for (const aurxconf::MachineLine& l : aurxconf::MachineLines(output)) {
        if (l.subject == aurxconf::kResultSubject)
            continue;
        if (l.outcome == aurxconf::MarkName(aurxconf::Mark::Fail))
            found += "Fails " + Finding(l) + "\n";
        else if (l.outcome == aurxconf::MarkName(aurxconf::Mark::Note))
            found += "Note: " + Finding(l) + "\n";
    }
    return found;
}

std::string TwinFile(const std::string& file, bool fileIsX86)
{
    const std::string name = DriverName(file);
    // For a bare file name, DriverName shortens it only by taking ".dll" off, so an equal length
    // means there was no such ending.
    if (name.size() == file.size())
        return {};  // not a .dll name
    if (!fileIsX86)
        return name + "32.dll";
    // From the x86 side "Udp32.dll" gives "Udp.dll", but "Udp.dll" gives nothing, as it does not
    // follow the naming rule. More than two characters are required, so "32.dll" does not turn
    // into a bare ".dll".
    if (name.size() > 2 && name.compare(name.size() - 2, 2, "32") == 0)
        return name.substr(0, name.size() - 2) + ".dll";
    return {};
}

std::string ForWindow(const std::string& consoleText)
{
    static const char* const kConsoleHints[] = {"; Ctrl+C stops", "; press a key or Ctrl+C to stop", " (Ctrl+C stops)"};
    std::string text = consoleText;
    // Each hint is removed wherever it occurs; every erase shortens the text, so the inner loop
    // ends.
    for (const char* hint : kConsoleHints)
        for (size_t at; (at = text.find(hint)) != std::string::npos;)
            text.erase(at, std::strlen(hint));
    return text;
}

StatusVerdict ReadStatusVerdict(const std::string& machineOutput)
{
    const std::vector<aurxconf::MachineLine> lines = aurxconf::MachineLines(machineOutput);
    StatusVerdict v;
    v.loads = aurxconf::MachineResult(lines).outcome == aurxconf::LoadOutcomeName(aurx::LoadOutcome::Loaded);
    // The first line with text wins, as problem is no longer empty after it. Lines about "udp" are
    // passed over, so they alone leave live true; a line on another subject makes it false even
    // when the driver loads.
    for (const aurxconf::MachineLine& l : lines)
        if (l.subject != aurxconf::kResultSubject && l.subject != "udp" && v.problem.empty())
            v.problem = l.text;
    v.live = v.loads && v.problem.empty();
    return v;
}

std::string SetDriverReport(const std::vector<aurxconf::MachineLine>& lines)
{
    using aurxconf::Mark;
    using aurxconf::MarkName;
    std::string text;
    // The order of the tests matters. A Stored line about a setting becomes, say, Set Driver =
    // "Udp.dll", while a Stored result line falls through to the later branch and shows its text
    // alone. Outcomes that no branch knows are shown as errors rather than lost.
    for (const aurxconf::MachineLine& l : lines) {
        const bool result = l.subject == aurxconf::kResultSubject;
        if (l.outcome == MarkName(Mark::Stored) && !result)
            text += "Set " + l.subject + " = \"" + l.text + "\"\n";
        else if (l.outcome == MarkName(Mark::Warning))
            text += "Warning: " + l.text + "\n";
        else if (l.outcome == MarkName(Mark::Fail))
            text += "  FAIL " + Finding(l) + "\n";
        else if (l.outcome == MarkName(Mark::Forcible) && result)
            continue;  // the window asks instead
        else if (l.outcome == MarkName(Mark::Stored) || l.outcome == MarkName(Mark::Info))
            text += l.text + "\n";
        else
            text += "Error: " + l.text + "\n";
    }
    return text;
}

}  // namespace aurx::window
