#include "whole_file.h"

#include "owners.h"

namespace aurx::win32 {

WholeFile ReadWholeFile(const std::wstring& path, Sharing sharing)
{
    WholeFile f;
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_DELETE | (sharing == Sharing::WithWriters ? FILE_SHARE_WRITE : 0);
    UniqueFile file(
        CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        f.error = GetLastError();
        f.outcome =
            f.error == ERROR_FILE_NOT_FOUND || f.error == ERROR_PATH_NOT_FOUND ? WholeFile::Outcome::Missing
            : f.error == ERROR_SHARING_VIOLATION || f.error == ERROR_LOCK_VIOLATION || f.error == ERROR_ACCESS_DENIED
                ? WholeFile::Outcome::Busy
                : WholeFile::Outcome::Failed;
        return f;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.Get(), &size)) {
        f.error = GetLastError();
        return f;
    }
    if (size.QuadPart > static_cast<LONGLONG>(kWholeFileCap)) {
        f.error = ERROR_FILE_TOO_LARGE;
        return f;
    }
    // The size at the open: a writer sharing the file may change it
    // meanwhile, and a short read ends the text where the file ended.
    f.bytes.resize(static_cast<std::size_t>(size.QuadPart));
    std::size_t got = 0;
    while (got < f.bytes.size()) {
        DWORD n = 0;
        if (!ReadFile(file.Get(), &f.bytes[got], static_cast<DWORD>(f.bytes.size() - got), &n, nullptr)) {
            f.error = GetLastError();
            f.bytes.clear();
            return f;
        }
        if (n == 0)
            break;
        got += n;
    }
    f.bytes.resize(got);
    f.outcome = WholeFile::Outcome::Read;
    return f;
}

DWORD ReplaceWholeFile(const std::wstring& path, const std::string& bytes)
{
    const std::wstring folder = path.substr(0, path.find_last_of(L"\\/") + 1);
    wchar_t temp[MAX_PATH + 1];
    if (!GetTempFileNameW(folder.empty() ? L"." : folder.c_str(), L"aur", 0, temp))
        return GetLastError();
    DWORD error = ERROR_SUCCESS;
    {
        UniqueFile file(CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD written = 0;
        if (!file || !WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
            !FlushFileBuffers(file.Get()))
            error = GetLastError();
        else if (written != bytes.size())
            error = ERROR_WRITE_FAULT;
    }
    if (error == ERROR_SUCCESS && !MoveFileExW(temp, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error = GetLastError();
    if (error != ERROR_SUCCESS)
        DeleteFileW(temp);
    return error;
}

}  // namespace aurx::win32
