#include "words.h"

#include <cstdio>
#include <cstring>

namespace aurivex {

std::string DriverName(const std::string& fileName)
{
    const size_t slash = fileName.find_last_of("\\/");
    std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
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
    const bool hmd = hmdResult == 0, controllers = controllersResult == 0;
    const char* devices = hmd && controllers ? "HMD and both controllers present"
                          : hmd              ? "HMD present, controllers not present"
                          : controllers      ? "both controllers present, HMD not present"
                                             : "no device present";
    return driverName + " loads: " + devices;
}

std::string LineAfter(const std::string& output, const std::string& prefix)
{
    size_t pos = 0;
    while (pos < output.size()) {
        size_t end = output.find('\n', pos);
        if (end == std::string::npos)
            end = output.size();
        if (output.compare(pos, prefix.size(), prefix) == 0) {
            std::string line = output.substr(pos + prefix.size(), end - pos - prefix.size());
            while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
                line.pop_back();
            return line;
        }
        pos = end + 1;
    }
    return {};
}

bool CheckPassed(const ToolRun& run)
{
    return run.outcome == ToolRun::Finished && run.exitCode == 0;
}

std::string CheckVerdict(const ToolRun& run)
{
    char buf[160];
    switch (run.outcome) {
    case ToolRun::NotStarted:
        return "not checked: the checker for this build is not installed";
    case ToolRun::TimedOut:
        std::snprintf(buf, sizeof buf, "did not finish within %u s: its DllMain or one of its calls waits for ever",
                      static_cast<unsigned>(run.seconds));
        return buf;
    case ToolRun::Finished:
        break;
    }
    if (run.exitCode == 0) {
        const std::string note = LineAfter(run.output, "NOTE ");
        return note.empty() ? "passes the contract check" : "passes the contract check; note: " + note;
    }
    const std::string failed = LineAfter(run.output, "FAIL ");
    if (run.exitCode == 1 && !failed.empty())
        return "fails: " + failed;
    if (run.exitCode == 1)
        return "fails the contract check";
    // An exception code: the checker itself was brought down.
    std::snprintf(buf, sizeof buf, "the check crashed (exit code 0x%08X)", static_cast<unsigned>(run.exitCode));
    return buf;
}

}  // namespace aurivex

namespace aurivex {

std::string CheckFindings(const std::string& output)
{
    std::string found;
    size_t pos = 0;
    while (pos < output.size()) {
        size_t end = output.find('\n', pos);
        if (end == std::string::npos)
            end = output.size();
        std::string line = output.substr(pos, end - pos);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line.compare(0, 5, "FAIL ") == 0)
            found += "Fails " + line.substr(5) + "\n";
        else if (line.compare(0, 5, "NOTE ") == 0)
            found += "Note: " + line.substr(5) + "\n";
        pos = end + 1;
    }
    return found;
}

std::string TwinFile(const std::string& file, bool fileIsX86)
{
    const std::string name = DriverName(file);
    if (name.size() == file.size())
        return {};  // not a .dll name
    if (!fileIsX86)
        return name + "32.dll";
    if (name.size() > 2 && name.compare(name.size() - 2, 2, "32") == 0)
        return name.substr(0, name.size() - 2) + ".dll";
    return {};
}

std::string ForWindow(const std::string& consoleText)
{
    static const char* const kConsoleHints[] = {"; Ctrl+C stops", "; press a key or Ctrl+C to stop", " (Ctrl+C stops)"};
    std::string text = consoleText;
    for (const char* hint : kConsoleHints)
        for (size_t at; (at = text.find(hint)) != std::string::npos;)
            text.erase(at, std::strlen(hint));
    return text;
}

}  // namespace aurivex

namespace aurivex {

std::vector<aurxconf::MachineLine> MachineLines(const std::string& output)
{
    std::vector<aurxconf::MachineLine> lines;
    size_t pos = 0;
    while (pos < output.size()) {
        size_t end = output.find('\n', pos);
        if (end == std::string::npos)
            end = output.size();
        std::string line = output.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        aurxconf::MachineLine parsed;
        if (aurxconf::ParseMachineLine(line, &parsed))
            lines.push_back(parsed);
        pos = end + 1;
    }
    return lines;
}

aurxconf::MachineLine MachineResult(const std::vector<aurxconf::MachineLine>& lines)
{
    if (!lines.empty() && lines.back().subject == aurxconf::kResultSubject)
        return lines.back();
    return {};
}

StatusVerdict ReadStatusVerdict(const std::string& machineOutput)
{
    const std::vector<aurxconf::MachineLine> lines = MachineLines(machineOutput);
    StatusVerdict v;
    v.loads = MachineResult(lines).outcome == aurxconf::LoadOutcomeName(aurx::LoadOutcome::Loaded);
    for (const aurxconf::MachineLine& l : lines)
        if (l.subject != aurxconf::kResultSubject && l.subject != "udp" && v.problem.empty())
            v.problem = l.text;
    v.live = v.loads && v.problem.empty();
    return v;
}

}  // namespace aurivex
