// Where the configuration lives and when a stored string value is accepted.
// Portable: the Windows binding (registry_win.h) feeds it what the registry
// query returned, so the rule is tested and fuzzed off Windows.
#pragma once
#include <cstdint>
#include <string>

namespace aurx {

constexpr const char* kKeyPath = "Software\\Aurivex";
constexpr const wchar_t* kKeyPathW = L"Software\\Aurivex";
constexpr const char* kKeyName = "HKEY_CURRENT_USER\\Software\\Aurivex";  // as people read it
constexpr std::uint32_t kKeyAccess = 0x2001F;                             // KEY_READ | KEY_WRITE; nothing is written

// The values. Drivers is shared by both builds; each build has its own
// driver file name and Cursorlook its own library path.
constexpr const char* kDriversValue = "Drivers";
constexpr const char* kDriver64Value = "Driver64";
constexpr const char* kDriver32Value = "Driver";
constexpr const char* kLibrary64Value = "Library64";
constexpr const char* kLibrary32Value = "Library";
#ifdef _WIN64
constexpr const char* kDriverValue = kDriver64Value;  // the ones this build reads
constexpr const char* kLibraryValue = kLibrary64Value;
constexpr const char* kOtherDriverValue = kDriver32Value;
#else
constexpr const char* kDriverValue = kDriver32Value;
constexpr const char* kLibraryValue = kLibrary32Value;
constexpr const char* kOtherDriverValue = kDriver64Value;
#endif

// Aurx reads 8-bit values into 260 bytes; Cursorlook reads UTF-16 into 260 units.
constexpr std::uint32_t kNarrowBufferBytes = 260;
constexpr std::uint32_t kWideBufferBytes = 520;

constexpr long kErrorFileNotFound = 2;  // ERROR_FILE_NOT_FOUND
constexpr long kErrorInvalidData = 13;  // ERROR_INVALID_DATA
constexpr long kErrorMoreData = 234;    // ERROR_MORE_DATA
constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegExpandSz = 2;

// Decides one string value from the outcome of its query.
//   status: the query's result (0 on success); type: the registry type;
//   data/size: the bytes the query wrote; unitBytes: 1 for the 8-bit reader,
//   2 for the UTF-16 reader.
// Answers 0 when the value is accepted (size 0 is the empty string), the
// query's own error when it failed, and kErrorInvalidData for a wrong type
// or data that does not end in its terminator. REG_EXPAND_SZ is taken as it
// is stored: nothing is expanded.
long AcceptStringValue(long status, std::uint32_t type, const void* data, std::uint32_t size, std::uint32_t unitBytes);

// The driver's path: the folder followed directly by the file name, nothing
// inserted between them (a folder without its trailing backslash simply
// names another file).
std::string DriverPath(const char* folder, const char* file);

}  // namespace aurx
