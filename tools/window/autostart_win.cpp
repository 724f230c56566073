/*
 * Keeps the whole start-up choice in one value under the current user's Run key: its presence
 * means on and its absence off.
 */
#include "autostart_win.h"

#include <windows.h>

#include <string>

#include "owners.h"
#include "window_ids.h"

namespace aurx::window {

namespace {

std::wstring RunCommand()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    // Quoted, since a path with a space would otherwise be cut before /tray.
    return L"\"" + std::wstring(path) + L"\" /tray";
}

}  // namespace

bool StartsWithWindows()
{
    aurx::win32::UniqueKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, key.Put()) != ERROR_SUCCESS)
        return false;
    return RegQueryValueExW(key.Get(), kRunValue, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

void SetStartWithWindows(bool on)
{
    aurx::win32::UniqueKey key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.Put(), nullptr) !=
        ERROR_SUCCESS)
        return;
    if (on) {
        const std::wstring command = RunCommand();
        // The size is in bytes and counts the closing null: a command of 10 characters gives 22.
        RegSetValueExW(key.Get(), kRunValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                       static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    } else {
        RegDeleteValueW(key.Get(), kRunValue);
    }
}

}  // namespace aurx::window
