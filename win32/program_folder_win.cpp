/*
 * Asks Windows for the running program's path in a buffer that grows from MAX_PATH, and cuts it
 * after the last backslash; empty on failure.
 */
#include <windows.h>

#include "program_folder.h"

namespace aurx::win32 {

std::wstring ProgramFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (int tries = 0; tries < 6; ++tries) {
        const DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (n == 0)
            return {};
        // When truncated, n equals the buffer size.
        if (n < path.size()) {
            path.resize(n);
            return path.substr(0, path.find_last_of(L'\\') + 1);
        }
        path.resize(path.size() * 4);  // truncated: a long path
    }
    return {};
}

}  // namespace aurx::win32
