#include "settings_watch_win.h"

#include "registry_win.h"

namespace aurx::udp {

namespace {

bool Arm(HKEY key, HANDLE event)
{
    return key && event && RegNotifyChangeKeyValue(key, FALSE, REG_NOTIFY_CHANGE_LAST_SET, event, TRUE) == 0;
}

bool Same(const SettingsReading& a, const SettingsReading& b)
{
    return a.Ok() == b.Ok() && (!a.Ok() || (a.values.port == b.values.port && a.values.address == b.values.address));
}

}  // namespace

SettingsWatch::SettingsWatch() : changed_(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{
    if (aurx::OpenConfigKey(&key_) != ERROR_SUCCESS)
        key_ = nullptr;
    Arm(key_, changed_);
    last_ = ReadSettings();
}

SettingsWatch::~SettingsWatch()
{
    if (key_)
        RegCloseKey(key_);
    if (changed_)
        CloseHandle(changed_);
}

bool SettingsWatch::Changed(SettingsReading* now)
{
    // An auto-reset event: whoever waited on it has taken the signal.
    if (!changed_ || WaitForSingleObject(changed_, 0) != WAIT_OBJECT_0)
        return false;
    return Reread(now);
}

bool SettingsWatch::Reread(SettingsReading* now)
{
    Arm(key_, changed_);  // before the read: a change in between is not lost
    const SettingsReading reading = ReadSettings();
    if (Same(reading, last_))
        return false;
    last_ = reading;
    *now = reading;
    return true;
}

}  // namespace aurx::udp
