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
    r.PortStored = status != ERROR_FILE_NOT_FOUND;
    r.Port = DecidePort(status, type, size, value, &r.Values.Port);
    char text[kNarrowBufferBytes];
    LONG verdict = QueryNarrow(key, kAddressValue, text);
    r.AddressStored = verdict != ERROR_FILE_NOT_FOUND;
    r.Address = DecideAddress(verdict, text, &r.Values.Address);
    RegCloseKey(key);
    return r;
}

}  // namespace aurx::udp
