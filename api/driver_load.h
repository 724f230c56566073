// Whether Aurx loads a driver, and why not: the one decision that Aurx makes
// when it is loaded, with what it found on the way, so that the tools that
// explain a setup (Aurxconf, the window) name the same reason Aurx acted on.
//
// Aurx ignores the reason. A tool formats it; no text is made here. The
// Windows half (driver_load_win.h) reads the key and loads; this half is
// portable, so the verdict and its wire form are tested off Windows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace aurx {

enum class LoadOutcome : std::uint8_t {
    Loaded,          // the module and its three entries are in use
    NoKey,           // the key does not open; error says why
    ValueMissing,    // value (the file name, or Drivers) does not exist
    ValueRejected,   // value is refused; error: ERROR_MORE_DATA (too long),
                     // ERROR_INVALID_DATA (wrong valueType, or not terminated), or the read's own error
    NoDriverChosen,  // the file-name value is empty
    PathTooLong,     // Drivers + file name is longer than kMaxPathBytes
    NoFile,          // nothing exists at path
    WrongBitness,    // the image at path is for machine, not this build
    LoadFailed,      // the system's loader refused it; error is its code
    ExportMissing,   // missingExport is absent; the module stays loaded, never called
    AurxItself,      // the module is an Aurx, not a driver; released again
    // Only a tool that reads the file's headers before loading finds these;
    // Aurx hands such a file to the loader, which refuses it.
    Damaged,  // the headers are unreadable or claim more than the file holds
    NotADll,  // a program, not a library
};
constexpr int kLoadOutcomeCount = static_cast<int>(LoadOutcome::NotADll) + 1;

struct LoadVerdict {
    LoadOutcome outcome = LoadOutcome::NoKey;
    const char* value = nullptr;  // the registry value concerned, for the value outcomes
    long error = 0;               // registry or loader error code
    std::uint32_t valueType = 0;  // registry type of a rejected value
    std::uint16_t machine = 0;    // WrongBitness: the image's machine
    int missingExport = -1;       // ExportMissing: index into kDriverExportNames
    std::string folder, file;     // Drivers and the file name as read (ANSI code page)
    std::string path;             // folder + file, when formed
};

// The ANSI path functions take MAX_PATH bytes with the terminator.
constexpr std::size_t kMaxPathBytes = 259;

constexpr std::uint16_t kMachineX86 = 0x014C;
constexpr std::uint16_t kMachineX64 = 0x8664;
#ifdef _WIN64
constexpr std::uint16_t kOwnMachine = kMachineX64;
#else
constexpr std::uint16_t kOwnMachine = kMachineX86;
#endif

// The machine field of a PE image's file header from the file's first
// bytes, or 0 when they are no image.
std::uint16_t ImageMachine(const unsigned char* data, std::size_t size);

// One line for a pipe between processes: the outcome, its numbers and the
// missing export, without the strings (the reader knows the path it asked
// about). ParseVerdictLine answers false for anything it did not write.
std::string VerdictLine(const LoadVerdict& verdict);
bool ParseVerdictLine(const std::string& line, LoadVerdict* verdict);

}  // namespace aurx
