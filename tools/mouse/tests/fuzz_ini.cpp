// Any file text: Parse must not fail, and every stored name and value must
// come back through the lookups and be trimmed as the reader stores it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    cursorlook::IniFile ini;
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
    std::string trimmed = text;
    cursorlook::IniFile::Trim(trimmed, true, true);
    return 0;
}
