#include "drivers_win.h"

#include <algorithm>

#include "aurx_client_win.h"
#include "child_win.h"
#include "contract.h"
#include "pe_image.h"
#include "owners.h"
#include "registry_win.h"
#include "settings_win.h"

namespace aurx::window {

namespace {

std::string FromAnsi(const char* ansi)
{
    return aurx::win32::Utf8FromAnsi(ansi);
}

}  // namespace

Configured ReadConfigured()
{
    Configured c;
    aurx::win32::UniqueKey key;
    if (aurx::OpenConfigKey(key.Put()) == ERROR_SUCCESS) {
        char buf[aurx::kNarrowBufferBytes];
        // One buffer serves all three reads, so each value is converted before the next query. An
        // empty folder value counts as not set.
        if (aurx::QueryNarrow(key.Get(), aurx::kDriversValue, buf) == 0 && buf[0]) {
            c.folder = WideFromUtf8(FromAnsi(buf));
            c.folderFromRegistry = true;
        }
        if (aurx::QueryNarrow(key.Get(), "Driver64", buf) == 0)
            c.driver64 = FromAnsi(buf);
        if (aurx::QueryNarrow(key.Get(), "Driver", buf) == 0)
            c.driver32 = FromAnsi(buf);
    }
    const DWORD attributes = c.folder.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(c.folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        c.folder = ProgramFolder();
        // Cleared so that the flag tells where the final path came from, also when the registry
        // named a folder that is gone.
        c.folderFromRegistry = false;
    }
    if (!c.folder.empty() && c.folder.back() != L'\\')
        c.folder += L'\\';
    return c;
}

std::vector<DriverEntry> ScanDrivers(const std::wstring& folder)
{
    std::vector<DriverEntry> found;
    WIN32_FIND_DATAW data;
    aurx::win32::UniqueFind h(FindFirstFileW((folder + L"*.dll").c_str(), &data));
    if (!h)
        return found;
    do {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        DriverEntry e;
        e.path = folder + data.cFileName;
        e.file = Utf8FromWide(data.cFileName);
        const aurxconf::PeImage image = aurxconf::ReadImageFile(e.path);
        const bool read = image.valid;
        e.x86 = read && image.machine == aurxconf::kMachineX86;
        // The first test that fails gives the verdict, so the order matters: exports are looked at
        // only in a readable x64 or x86 DLL that is not Aurx itself.
        if (!read) {
            e.verdict = "not a DLL Aurx can load: " + (image.problem.empty() ? "it cannot be read" : image.problem);
        } else if (!image.isDll) {
            e.verdict = "not a DLL";
        } else if (aurxconf::IsApiLibrary(image)) {
            e.verdict = "Aurx itself, not a driver";
        } else if (image.machine != aurxconf::kMachineX64 && image.machine != aurxconf::kMachineX86) {
            e.verdict = "built for " + aurxconf::MachineName(image.machine) + ", which Aurx cannot load";
        } else {
            const auto missing = aurxconf::MissingExports(image);
            if (!missing.empty())
                e.verdict = "not a driver: " + missing[0];
        }
        // An empty verdict leaves a possible driver still to be checked; for the others the reason
        // is already known.
        if (!e.verdict.empty()) {
            e.usable = false;
            e.checked = true;
        }
        found.push_back(std::move(e));
    } while (FindNextFileW(h.Get(), &data));
    // The machine orders only usable entries: an x64 b.dll precedes an x86 a.dll, but among
    // unusable ones a.dll comes first.
    std::sort(found.begin(), found.end(), [](const DriverEntry& a, const DriverEntry& b) {
        if (a.usable != b.usable)
            return a.usable;
        if (a.usable && a.x86 != b.x86)
            return !a.x86;
        return _stricmp(a.file.c_str(), b.file.c_str()) < 0;
    });
    return found;
}

std::wstring SettingsTool(bool x86)
{
    const std::wstring here = ProgramFolder();
    if (!x86)
        return here + L"Aurxconf.exe";
    // ...\x64\ -> ...\x86\Aurxconf.exe
    std::wstring parent = here.substr(0, here.size() - 1);
    // From C:\Aurx\x64 the cut leaves C:\Aurx\, with its backslash.
    parent = parent.substr(0, parent.find_last_of(L'\\') + 1);
    return parent + L"x86\\Aurxconf.exe";
}

std::wstring AurxPath()
{
    return aurx::client::FindClientAurx(aurx::client::Unnamed::BesideProgram).path;
}

}  // namespace aurx::window
