// Reads what the settings tool needs from a Windows image file's bytes: the
// machine, whether it is a DLL, its exports and the DLLs it imports.
// Portable and bounds-checked throughout, since the bytes come from any file
// a user names.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace aurxconf {

constexpr std::uint16_t kMachineX86 = 0x014C;
constexpr std::uint16_t kMachineX64 = 0x8664;

struct PeExport {
    std::string name;
    std::uint32_t ordinal;
};

struct PeImage {
    bool valid = false;      // a PE image whose headers could be read
    std::string problem;     // why not, when !valid
    std::uint16_t machine = 0;
    bool isDll = false;
    bool hasExportTable = false;
    std::vector<PeExport> exports;     // named exports only
    std::vector<std::string> imports;  // DLL names, in table order
};

PeImage ReadPeImage(const unsigned char* data, std::size_t size);

// "x64", "x86", or the machine number in hex.
std::string MachineName(std::uint16_t machine);

// The export named exactly so, or nullptr.
const PeExport* FindExport(const PeImage& image, const std::string& name);

}  // namespace aurxconf
