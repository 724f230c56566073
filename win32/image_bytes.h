// A file's first bytes, for judging an image by its headers.
#pragma once
#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

namespace aurx::win32 {

// Headers, export and import tables of any driver or program lie well
// within this: every tool that judges an image reads at most this much, so
// a large DLL gets one verdict everywhere.
constexpr std::size_t kImageReadCap = 64u << 20;

struct FileBytes {
    std::vector<unsigned char> bytes;  // the first kImageReadCap bytes at most
    DWORD error = 0;                   // why it could not be opened or read
};
FileBytes ReadImageBytes(const std::wstring& path);

}  // namespace aurx::win32
