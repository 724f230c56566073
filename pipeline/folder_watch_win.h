// A change watcher on one folder (Windows binding): a change notification
// looked at without blocking, so a program notices a changed settings file
// without reading it every pass.
#pragma once
#include <windows.h>

#include <string>

#include "reload_schedule.h"

namespace aurx::pipeline {

class FolderWatch {
public:
    // folder need not exist yet: it is watched from when it appears.
    explicit FolderWatch(const std::wstring& folder);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Whether the folder's files should be read again, at time seconds on
    // the caller's steady clock. Looks at the notification at most every
    // 50 ms (a folder that does not exist yet: every second), then follows
    // ReloadSchedule, so a read comes 0.1 to 0.45 s after a change. After
    // true, the caller reads and calls Read.
    bool Due(double seconds);
    // The outcome of that read: on failure (a half-written file, a file
    // still locked) Due answers true again 0.1 s later.
    void Read(double seconds, bool ok) { schedule_.Read(seconds, ok); }
    bool Watching() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    void Open(double seconds);

    std::wstring folder_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    bool checked_ = false;
    double lastCheck_ = 0, lastOpen_ = 0;
    ReloadSchedule schedule_;
};

}  // namespace aurx::pipeline
