/*
 * Opens the configuration key and reads its values into fixed buffers, with the string queries
 * leaving acceptance to AcceptStringValue.
 */
#include "registry_win.h"

namespace aurx {

LONG OpenConfigKey(HKEY* key)
{
    return RegOpenKeyExA(HKEY_CURRENT_USER, kKeyPath, 0, kKeyAccess, key);
}

LONG QueryNarrow(HKEY key, const char* name, char (&buf)[kNarrowBufferBytes])
{
    DWORD type = 0, size = sizeof buf;
    LONG status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    LONG verdict = AcceptStringValue(status, type, buf, size, 1);
    // A value of size 0 brings no terminator with it, so one is set here.
    if (verdict == 0 && size == 0)
        buf[0] = '\0';
    return verdict;
}

LONG QueryWide(HKEY key, const wchar_t* name, wchar_t (&buf)[kWideBufferBytes / 2])
{
    // The size is in bytes in the wide interface too: 520 for 260 units.
    DWORD type = 0, size = sizeof buf;
    LONG status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    LONG verdict = AcceptStringValue(status, type, buf, size, 2);
    if (verdict == 0 && size == 0)
        buf[0] = L'\0';
    return verdict;
}

LONG QueryDword(HKEY key, const char* name, DWORD* type, DWORD* size, DWORD* value)
{
    // Zeroed so that a shorter value reads as if padded: the two bytes 34 12 give 0x1234.
    BYTE data[8] = {};
    *type = 0;
    *size = sizeof data;
    LONG status = RegQueryValueExA(key, name, nullptr, type, data, size);
    if (status == ERROR_MORE_DATA)
        status = ERROR_SUCCESS;  // too long for a DWORD; the size tells
    *value = static_cast<DWORD>(data[0] | data[1] << 8 | data[2] << 16 | static_cast<DWORD>(data[3]) << 24);
    return status;
}

}  // namespace aurx
