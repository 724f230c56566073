// Windows binding of IniFile: the module that holds this code and its path.
#include <windows.h>

#include "encoding.h"
#include "ini_file.h"
#include "whole_file.h"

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

bool ReadIniText(const std::string& path, std::string* text)
{
    // Config.ini's one way of reading: not while a writer holds it. An
    // editor saving it in place is done within a moment.
    aurx::win32::WholeFile file;
    for (int attempt = 0; attempt < 20; ++attempt) {
        file = aurx::win32::ReadWholeFile(aurx::win32::WideFromAnsi(path), aurx::win32::Sharing::NotWithWriters);
        if (file.outcome != aurx::win32::WholeFile::Outcome::Busy)
            break;
        Sleep(50);
    }
    if (file.outcome != aurx::win32::WholeFile::Outcome::Read)
        return false;
    *text = TextFromFileBytes(file.bytes);
    return true;
}

}  // namespace aurx::ini
