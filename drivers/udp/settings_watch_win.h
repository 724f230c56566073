// For the programs that read through Udp and print (Cursorlook, the
// publisher): a changed UdpPort or UdpAddress, which their Udp takes up
// within a second, seen once a pass so that they can say so.
#pragma once
#include <windows.h>

#include "udp_settings_win.h"

namespace aurx::udp {

class SettingsWatch {
public:
    // Reads the values now and watches the key from here on.
    SettingsWatch();
    ~SettingsWatch();
    SettingsWatch(const SettingsWatch&) = delete;
    SettingsWatch& operator=(const SettingsWatch&) = delete;

    // True once for each change of the values, with the new reading; a wait
    // of no time on an event otherwise, so once a pass costs nothing.
    bool Changed(SettingsReading* now);
    // The values as last seen.
    const SettingsReading& Last() const { return last_; }
    // Set when the key may have changed; for a thread that waits on it
    // (and then asks Changed).
    HANDLE Event() const { return changed_; }
    // Changed, for that thread, which has taken the event's signal.
    bool Reread(SettingsReading* now);

private:
    HKEY key_ = nullptr;
    HANDLE changed_ = nullptr;
    SettingsReading last_;
};

}  // namespace aurx::udp
