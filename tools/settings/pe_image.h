// Reads what the settings tool needs from a Windows image file's bytes: the
// machine, whether it is a DLL, its exports and the DLLs it imports.
// Portable and bounds-checked throughout, since the bytes come from any file
// a user names.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver_load.h"

namespace aurx::aurxconf {

using aurx::kMachineX64;
using aurx::kMachineX86;

struct PeExport {
    std::string name;
    std::uint32_t ordinal;
};

struct PeImage {
    bool valid = false;       // a PE image whose headers could be read
    bool unreadable = false;  // the file could not be read; problem is the system's text
    std::string problem;      // why not, when !valid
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

}  // namespace aurx::aurxconf
