// Windows helpers shared by the settings tool's commands: output, text
// conversion, reading an image file and explaining a failed load.
#pragma once
#include <windows.h>

#include <string>

#include "pe_image.h"

namespace aurxconf {

#ifdef _WIN64
constexpr const char* kOwnArch = "x64";
constexpr std::uint16_t kOwnMachine = kMachineX64;
#else
constexpr const char* kOwnArch = "x86";
constexpr std::uint16_t kOwnMachine = kMachineX86;
#endif

// Writes UTF-8 text to standard output: through the console's UTF-16
// interface when it is a console, as bytes otherwise (pipes, files).
void Print(const std::string& text);
void PrintLine(const std::string& text);

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);
std::string Utf8FromAnsi(const char* ansi);
// The text in the ANSI code page, as Aurx's 8-bit registry reads see it;
// false when a character has no exact ANSI form.
bool ToAnsi(const std::wstring& wide, std::string* ansi);

// The system's text for an error code, without the line end.
std::string SystemMessage(DWORD error);

// The PE headers of the file at path; image.valid is false with the reason
// in image.problem when the file is unreadable or not an image.
PeImage ReadImageFile(const std::wstring& path);

// Why LoadLibrary failed with error, in a line a user can act on. For a
// missing dependency it names the DLL that cannot be found (the first of the
// image's direct imports that the loader's search does not find).
std::string LoadFailure(const std::string& file, DWORD error, const PeImage& image, const std::wstring& folder);

// Runs the driver checker on the DLL at path; the exit code.
int RunCheck(const std::string& path);

}  // namespace aurxconf
