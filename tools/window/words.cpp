#include "words.h"

#include <cstdio>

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
    if (run.exitCode == 0)
        return "passes the contract check";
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
