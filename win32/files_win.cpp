/*
 * Finds the running program's folder and reads the leading bytes of a file, reporting failure by
 * an empty path or an error code.
 */
#include "files.h"

#include "owners.h"

namespace aurx::win32 {

std::wstring ProgramFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (int tries = 0; tries < 6; ++tries) {
        const DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (n == 0)
            return {};
        // A result equal to the buffer size means the path was cut off. The buffer grows from 260
        // to 1040, 4160 and so on, soon past the longest path Windows allows.
        if (n < path.size()) {
            path.resize(n);
            // Keeps the trailing backslash, so a file name can be appended directly:
            // "C:\Tools\a.exe" gives "C:\Tools\".
            return path.substr(0, path.find_last_of(L'\\') + 1);
        }
        path.resize(path.size() * 4);  // truncated: a long path
    }
    return {};
}

FileBytes ReadImageBytes(const std::wstring& path)
{
    FileBytes f;
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        f.error = GetLastError();
        return f;
    }
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file.Get(), &size)) {
        f.error = GetLastError();
        return f;
    }
    const DWORD want = static_cast<ULONGLONG>(size.QuadPart) > kImageReadCap ? static_cast<DWORD>(kImageReadCap)
                                                                             : static_cast<DWORD>(size.QuadPart);
    f.bytes.resize(want);
    DWORD got = 0;
    // An empty file skips the read and returns no bytes with error 0, so emptiness alone does not
    // mean failure.
    if (want != 0 && !ReadFile(file.Get(), f.bytes.data(), want, &got, nullptr)) {
        f.error = GetLastError();
        f.bytes.clear();
        return f;
    }
    f.bytes.resize(got);
    return f;
}

}  // namespace aurx::win32
