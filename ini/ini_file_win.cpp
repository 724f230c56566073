// Windows binding of IniFile: the module that holds this code and its path.
#include <windows.h>

#include "ini_file.h"

namespace aurx::ini {

std::string ThisModulePath()
{
    HMODULE module = nullptr;
    // The address of one of our own functions names our module; the
    // reference count stays as it is.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&ThisModulePath), &module))
        module = nullptr;
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
    if (n >= MAX_PATH)
        n = MAX_PATH - 1;  // cut; XP leaves the buffer unterminated
    return std::string(path, n);
}

IniFile::IniFile(const std::string& fileName) : IniFile(fileName, ThisModulePath()) {}

}  // namespace aurx::ini
