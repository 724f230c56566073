// Builds small PE images in memory for the portable tests: the headers, one
// section, and an export and an import table as asked.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace aurx::aurxconf::test {

struct PeLayout {
    std::uint16_t machine = 0x8664;
    bool pe32plus = true;
    bool dll = true;
    std::uint32_t ordinalBase = 1;
    // name, index into the function table (ordinal = base + index)
    std::vector<std::pair<std::string, std::uint16_t>> exports;
    std::vector<std::string> imports;
    // What the export directory claims, when not the real count (0).
    std::uint32_t claimedNames = 0;
};

std::vector<unsigned char> BuildPe(const PeLayout& layout);

}  // namespace aurx::aurxconf::test
