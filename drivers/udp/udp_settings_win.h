// The driver's registry values through the shared registry code of Aurx:
// the same reads for the driver and for Aurxconf.
#pragma once
#include "udp_settings.h"

namespace aurx::udp {

struct SettingsReading {
    Settings values;
    SettingsStatus port = SettingsStatus::Ok;  // Ok also when missing
    SettingsStatus address = SettingsStatus::Ok;
    bool portStored = false, addressStored = false;
    bool Ok() const { return port == SettingsStatus::Ok && address == SettingsStatus::Ok; }
};

// Reads UdpPort and UdpAddress from HKCU\Software\Aurivex; a missing key or
// value gives the default.
SettingsReading ReadSettings();

}  // namespace aurx::udp
