// Any file: after the edit, Cursorlook's reader sees the new value, and at
// most one line of the old text differs (the edited one); the rest is kept
// or only added to.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ini_edit.h"
#include "ini_file.h"

namespace {

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    for (;;) {
        size_t lf = text.find('\n', pos);
        lines.push_back(text.substr(pos, lf == std::string::npos ? std::string::npos : lf - pos));
        if (lf == std::string::npos)
            return lines;
        pos = lf + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string edited = aurx::window::SetIniValue(text, "Main", "SensX", "1.25");
    aurx::ini::IniFile ini;
    ini.Parse(edited);
    if (ini.GetString("Main", "SensX", "absent") != "1.25")
        std::abort();
    const auto before = Lines(text), after = Lines(edited);
    if (after.size() < before.size())
        std::abort();
    size_t head = 0, tail = 0;
    while (head < before.size() && before[head] == after[head])
        ++head;
    while (tail < before.size() - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    if (head + tail + 1 < before.size())
        std::abort();
    // Taken out, the key is absent for the reader, and only lines went.
    const std::string removed = aurx::window::RemoveIniValue(text, "Main", "SensX");
    aurx::ini::IniFile without;
    without.Parse(removed);
    if (without.GetString("Main", "SensX", "absent") != "absent" || removed.size() > text.size())
        std::abort();
    return 0;
}
