/*
 * Reads a file from its start up to kImageReadCap, returning either bytes or the system's error.
 */
#include "image_bytes.h"

#include "owners.h"

namespace aurx::win32 {

FileBytes ReadImageBytes(const std::wstring& path)
{
    FileBytes f;
    // Others may read, rename or delete the file meanwhile, but not open it for writing.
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
    // The size is capped before it is narrowed to a DWORD, so a file over 4 GB cannot wrap to a
    // small count.
    const DWORD want = static_cast<ULONGLONG>(size.QuadPart) > kImageReadCap ? static_cast<DWORD>(kImageReadCap)
                                                                             : static_cast<DWORD>(size.QuadPart);
    f.bytes.resize(want);
    DWORD got = 0;
    if (want != 0 && !ReadFile(file.Get(), f.bytes.data(), want, &got, nullptr)) {
        f.error = GetLastError();
        f.bytes.clear();
        return f;
    }
    // Trims to what was really read, in case the file gave less than its size promised.
    f.bytes.resize(got);
    return f;
}

}  // namespace aurx::win32
