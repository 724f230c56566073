/*
 * Reads both values through one open key and has the portable rules judge each separately, so a
 * bad port does not hide a bad address.
 */
#include "udp_settings_win.h"

#include "registry_win.h"

namespace aurx::udp {

SettingsReading ReadSettings()
{
    SettingsReading r;
    HKEY key;
    if (OpenConfigKey(&key) != ERROR_SUCCESS)
        return r;
    DWORD type = 0, size = 0, value = 0;
    LONG status = QueryDword(key, kPortValue, &type, &size, &value);
    r.portStored = status != ERROR_FILE_NOT_FOUND;
    r.port = DecidePort(status, type, size, value, &r.values.port);
    char text[kNarrowBufferBytes];
    LONG verdict = QueryNarrow(key, kAddressValue, text);
    r.addressStored = verdict != ERROR_FILE_NOT_FOUND;
    // text is still unset when the value is missing; DecideAddress reads it only for verdict 0.
    r.address = DecideAddress(verdict, text, &r.values.address);
    RegCloseKey(key);
    return r;
}

}  // namespace aurx::udp
