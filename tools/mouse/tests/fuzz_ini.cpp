// Any file text: Parse must not fail, stored names and values hold no line
// end or comment marker, and every lookup answers. The same bytes also go
// through path resolution, the hints about them are whole lines, the
// comfort keys read from them are usable, and as control channel input they
// give one command or none for each line.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "comfort.h"
#include "config.h"
#include "cursorlook_control.h"
#include "ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    aurx::ini::IniFile ini;
    if (ini.Parse(text) != !text.empty())
        std::abort();
    for (const auto& section : ini.Sections()) {
        for (const auto& kv : section.second) {
            // No line end survives, and no comment marker.
            if (kv.first.find('\n') != std::string::npos || kv.second.find('\n') != std::string::npos ||
                kv.first.find(';') != std::string::npos || kv.second.find(';') != std::string::npos)
                std::abort();
            (void)ini.GetString(section.first, kv.first, "");
            (void)ini.GetFloat(section.first, kv.first, 1.0f);
        }
    }
    (void)ini.GetFloat("Main", "SensX", 4.5f);
    // The comfort keys: each either off or a usable positive number.
    aurx::cursorlook::ComfortSettings comfort = aurx::cursorlook::ReadComfortSettings(ini);
    const double values[] = {comfort.rate, comfort.minCutoff, comfort.beta, comfort.deadzone};
    for (double v : values)
        if (!std::isfinite(v) || v < 0)
            std::abort();
    if (comfort.rate > 100000 || !std::isfinite(comfort.dCutoff) || !(comfort.dCutoff > 0))
        std::abort();
    for (const aurx::cursorlook::ConfigHint& hint : aurx::cursorlook::CheckConfig(ini)) {
        std::string line = aurx::cursorlook::HintText(hint);
        if (line.empty() || line.back() != '\n')
            std::abort();
    }
    (void)aurx::cursorlook::DescribeConfig(aurx::cursorlook::ReadConfig(ini), "Config.ini", false);
    aurx::cursorlook::LineSplitter lines;
    size_t ends = 0, seen = 0;
    for (char c : text)
        ends += c == '\n';
    lines.Feed(text.data(), text.size(), [&](const std::string& line) {
        ++seen;
        aurx::cursorlook::ControlCommand command;
        if (line.size() > aurx::cursorlook::LineSplitter::kMaxLine || line.find('\n') != std::string::npos)
            std::abort();
        (void)aurx::cursorlook::ParseControlLine(line, &command);
    });
    if (seen != ends)
        std::abort();
    std::string trimmed = text;
    aurx::ini::IniFile::Trim(trimmed, true, true);
    // The same bytes as a module path and a file name, split at the first NUL.
    size_t nul = text.find('\0');
    std::string module = text.substr(0, nul), file = nul == std::string::npos ? "" : text.substr(nul + 1);
    std::string path = aurx::ini::ResolveIniPath(module, file);
    if (file.empty() ? path.size() < 4 || path.compare(path.size() - 4, 4, ".ini") != 0
                     : path.find(file) == std::string::npos)
        std::abort();
    return 0;
}
