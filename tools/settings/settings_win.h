// The shared core of Aurxconf's commands on Windows: output, text
// conversion, the registry values as the readers see them, reading an image
// file and explaining a failed load. Each command lives in its own file.
#pragma once
#include <windows.h>

#include <string>

#include "cli.h"
#include "driver_load.h"
#include "encoding.h"
#include "machine.h"
#include "pe_image.h"
#include "registry_rules.h"

namespace aurx::client {
struct AurxClient;
}

namespace aurx::aurxconf {

#ifdef _WIN64
constexpr const char* kOwnArch = "x64";
constexpr const char* kOtherArch = "x86";
#else
constexpr const char* kOwnArch = "x86";
constexpr const char* kOtherArch = "x64";
#endif
using aurx::kOwnMachine;

// Writes UTF-8 text to standard output: through the console's UTF-16
// interface when it is a console, as bytes otherwise (pipes, files).
void Print(const std::string& text);
void PrintLine(const std::string& text);
// The same on standard error, for hints about settings.
void HintLine(const std::string& text);

// With --machine, Print and PrintLine stay silent and only PrintFinding
// writes (its line, see machine.h); without it, the reverse.
void SetMachineOutput(bool machine);
void PrintFinding(const char* outcome, const std::string& subject, const std::string& file, const std::string& text);
inline void PrintFinding(Mark mark, const std::string& subject, const std::string& file, const std::string& text)
{
    PrintFinding(MarkName(mark), subject, file, text);
}

// Aurx's 8-bit registry reads see the ANSI code page.
using aurx::win32::AnsiFromWide;
using aurx::win32::Utf8FromAnsi;
using aurx::win32::Utf8FromWide;
using aurx::win32::WideFromAnsi;
using aurx::win32::WideFromUtf8;

// The system's text for an error code, without the line end; an insert
// such as the %1 of "%1 is not a valid Win32 application" becomes what.
std::string SystemMessage(DWORD error, const std::string& what = "the file");

// What to run to mend a value, with the build of Aurxconf that writes it.
std::string Fix(const char* command, const char* arch = kOwnArch);
std::string Quote(const std::string& s);
std::string Pad(std::string s, size_t n);

bool IsFolder(const std::wstring& path);
bool Exists(const std::wstring& path);
// Absolute, so a stored choice does not depend on each program's current folder.
std::wstring FullPath(const std::wstring& path);

// One registry value as its reader sees it.
struct ValueInfo {
    const char* name;
    bool narrow;  // read through the 8-bit interface (Aurx) or UTF-16 (Cursorlook)
    const char* reader;
    const char* arch;     // the build that reads it, or nullptr for both
    const char* command;  // the Aurxconf command that writes it
};

struct ValueState {
    long verdict = ERROR_FILE_NOT_FOUND;  // of the shared acceptance rule
    DWORD type = REG_NONE;
    uint32_t storedChars = 0;  // as a plain query sees it, for the messages
    std::string text;          // UTF-8, when accepted
};

ValueState ReadValue(HKEY key, const ValueInfo& value);
// This build's Cursorlook value, read on its own.
ValueState ReadLibraryValue();
// The Aurx a client would use: Cursorlook's value of this build, else the
// Aurx.dll beside this program. UTF-8.
std::string ClientAurxPath(const ValueState& library);
// That Aurx, loaded for a command that reads through it (watch, send,
// freetrack). False, with "Error: no usable Aurx at PATH: ..." printed, when
// it does not load or is no Aurx.
bool LoadCommandAurx(aurx::client::AurxClient* aurx);

// The PE headers of the file at path (its first aurx::win32::kImageReadCap
// bytes); image.valid is false with the reason in image.problem when the
// file is unreadable or not an image.
PeImage ReadImageFile(const std::wstring& path);
// "<shown> is not a Windows program or library (...)" or "... cannot be read: ...".
std::string ImageProblem(const std::string& shown, const PeImage& image);

// The first of the image's direct imports that the loader's search does not
// find, or empty.
std::string MissingDependency(const PeImage& image);

// Why LoadLibrary failed with error, in a line a user can act on. For a
// missing dependency it names the DLL that cannot be found.
std::string LoadFailure(const std::string& file, DWORD error, const PeImage& image, const std::wstring& folder);

}  // namespace aurx::aurxconf
