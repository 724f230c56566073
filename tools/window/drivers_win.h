// The driver part's Windows side: which driver DLLs the folder holds, what
// the registry chose, and the settings tool that checks and stores them.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace aurx::window {

struct DriverEntry {
    std::wstring path;
    std::string file;    // UTF-8 file name, as the list shows it
    bool x86 = false;    // built for the x86 Aurx
    bool usable = true;  // a driver Aurx can load; else listed greyed with its reason
    bool checked = false;
    bool passed = false;
    std::string verdict;  // empty until checked; for one not usable, why not
    std::string details;  // the check's findings, one a line, for the details pane
};

struct Configured {
    std::wstring folder;  // Drivers, or this program's folder when none is set
    bool folderFromRegistry = false;
    std::string driver64, driver32;  // Driver64 and Driver, UTF-8, empty when not set
};

Configured ReadConfigured();

// The DLLs of the folder: the drivers (x64 ones first, each group by name),
// then every other .dll file with the reason it is no driver, as the
// settings tool's list gives it. Only the files' headers are read: nothing
// is loaded into this process.
std::vector<DriverEntry> ScanDrivers(const std::wstring& folder);

// The settings tool of each build: beside this program for x64, in the x86
// folder next to it for x86 (the installed and the dist layout alike).
std::wstring SettingsTool(bool x86);

// The Aurx that clients of this build load: Library64 when it names a file,
// else the one beside this program.
std::wstring AurxPath();

// How long one child run of the settings tool may take.
constexpr DWORD kToolSeconds = 15;

}  // namespace aurx::window
