#include "drivers_win.h"

#include <algorithm>

#include "child_win.h"
#include "contract.h"
#include "pe_image.h"
#include "registry_win.h"

namespace aurivex {

namespace {

std::string FromAnsi(const char* ansi)
{
    int n = MultiByteToWideChar(CP_ACP, 0, ansi, -1, nullptr, 0);
    std::wstring w(static_cast<size_t>(n > 0 ? n - 1 : 0), L'\0');
    if (n > 1)
        MultiByteToWideChar(CP_ACP, 0, ansi, -1, &w[0], n);
    return Utf8FromWide(w);
}

bool ReadHeaders(const std::wstring& path, aurxconf::PeImage* image)
{
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    // The headers and export table of any driver lie well within this.
    constexpr DWORD kMaxRead = 16u << 20;
    LARGE_INTEGER size = {};
    GetFileSizeEx(f, &size);
    const DWORD want = size.QuadPart > kMaxRead ? kMaxRead : static_cast<DWORD>(size.QuadPart);
    std::vector<unsigned char> bytes(want);
    DWORD got = 0;
    const BOOL ok = want == 0 || ReadFile(f, bytes.data(), want, &got, nullptr);
    CloseHandle(f);
    if (!ok)
        return false;
    *image = aurxconf::ReadPeImage(bytes.data(), got);
    return image->valid;
}

}  // namespace

Configured ReadConfigured()
{
    Configured c;
    HKEY key;
    if (aurx::OpenConfigKey(&key) == ERROR_SUCCESS) {
        char buf[aurx::kNarrowBufferBytes];
        if (aurx::QueryNarrow(key, aurx::kDriversValue, buf) == 0 && buf[0]) {
            c.folder = WideFromUtf8(FromAnsi(buf));
            c.folderFromRegistry = true;
        }
        if (aurx::QueryNarrow(key, "Driver64", buf) == 0)
            c.driver64 = FromAnsi(buf);
        if (aurx::QueryNarrow(key, "Driver", buf) == 0)
            c.driver32 = FromAnsi(buf);
        RegCloseKey(key);
    }
    const DWORD attributes = c.folder.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(c.folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        c.folder = ProgramFolder();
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
    HANDLE h = FindFirstFileW((folder + L"*.dll").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
        return found;
    do {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        DriverEntry e;
        e.path = folder + data.cFileName;
        e.file = Utf8FromWide(data.cFileName);
        aurxconf::PeImage image;
        const bool read = ReadHeaders(e.path, &image);
        e.x86 = read && image.machine == aurxconf::kMachineX86;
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
        if (!e.verdict.empty()) {
            e.usable = false;
            e.checked = true;
        }
        found.push_back(std::move(e));
    } while (FindNextFileW(h, &data));
    FindClose(h);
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
    parent = parent.substr(0, parent.find_last_of(L'\\') + 1);
    return parent + L"x86\\Aurxconf.exe";
}

std::wstring AurxPath()
{
    HKEY key;
    if (aurx::OpenConfigKey(&key) == ERROR_SUCCESS) {
        wchar_t buf[aurx::kWideBufferBytes / 2];
        const LONG verdict = aurx::QueryWide(key, aurx::kLibraryValueW, buf);
        RegCloseKey(key);
        if (verdict == 0 && buf[0] && GetFileAttributesW(buf) != INVALID_FILE_ATTRIBUTES)
            return buf;
    }
    return ProgramFolder() + L"Aurx.dll";
}

}  // namespace aurivex
