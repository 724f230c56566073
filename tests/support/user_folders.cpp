/*
 * Resolves this user's folders, registry keys and files for the tests, and turns a Windows path
 * into the form Wine's host drive gives it. InstallDir and OpenVrPaths both build on KnownFolder.
 */
#include "user_folders.h"

#include <fstream>
#include <iterator>

#include "proc_address.h"

namespace aurx::test {

std::wstring KnownFolder(REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    std::wstring result;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)))
        result = path;
    // Due on failure as well as success; a null pointer is accepted.
    CoTaskMemFree(path);
    return result;
}

std::wstring InstallDir()
{
    return KnownFolder(FOLDERID_LocalAppData) + L"\\Programs\\Aurivex";
}

std::filesystem::path OpenVrPaths()
{
    return KnownFolder(FOLDERID_LocalAppData) + L"\\openvr\\openvrpaths.vrpath";
}

bool KeyExists(const wchar_t* subkey)
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

std::string FileBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::wstring HostDrivePath(const std::wstring& path)
{
    using ToUnix = char*(__cdecl*)(LPCWSTR);
    // Looked up at run time because Windows' own kernel32 has no such export; there the pointer is
    // null and the result empty.
    const auto toUnix = aurx::win32::ProcAddress<ToUnix>(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
    char* unix = toUnix ? toUnix(path.c_str()) : nullptr;
    if (!unix)
        return {};
    // Wine answers through dosdevices\c:, a link to drive_c; a name with a
    // colon is no Windows path, so the link's target stands for it.
    std::string host = unix;
    HeapFree(GetProcessHeap(), 0, unix);
    const std::size_t link = host.find("/dosdevices/c:/");
    // The 15 is the length of "/dosdevices/c:/". So /p/dosdevices/c:/a/b becomes /p/drive_c/a/b,
    // and the result is Z:\p\drive_c\a\b.
    if (link != std::string::npos)
        host.replace(link, 15, "/drive_c/");
    std::wstring out = L"Z:";
    for (const char* c = host.c_str(); *c; ++c)
        out += *c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(*c));
    return out;
}

}  // namespace aurx::test
