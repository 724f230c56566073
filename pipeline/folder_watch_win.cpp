/*
 * Polls one folder's change notification with a zero wait and passes each change to the reload
 * schedule, which decides when Due answers true. While there is no handle, Due keeps trying to
 * open one, so the folder may appear, vanish and come back during the object's life.
 */
#include "folder_watch_win.h"

namespace aurx::pipeline {

namespace {

const double kCheckSeconds = 0.05, kOpenSeconds = 1;
const DWORD kChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE;

}  // namespace

FolderWatch::FolderWatch(const std::wstring& folder) : folder_(folder)
{
    handle_ = FindFirstChangeNotificationW(folder_.c_str(), FALSE, kChanges);
}

FolderWatch::~FolderWatch()
{
    if (handle_ != INVALID_HANDLE_VALUE)
        FindCloseChangeNotification(handle_);
}

void FolderWatch::Open(double seconds)
{
    lastOpen_ = seconds;
    handle_ = FindFirstChangeNotificationW(folder_.c_str(), FALSE, kChanges);
    // The folder has just appeared, perhaps with its files already in it.
    if (handle_ != INVALID_HANDLE_VALUE)
        schedule_.Changed(seconds);
}

bool FolderWatch::Due(double seconds)
{
    if (!checked_ || seconds - lastCheck_ >= kCheckSeconds) {
        // The constructor has already tried to open the folder but had no clock, so the first
        // check only starts the one-second wait for the next attempt.
        if (!checked_)
            lastOpen_ = seconds;
        checked_ = true;
        lastCheck_ = seconds;
        if (handle_ == INVALID_HANDLE_VALUE) {
            if (seconds - lastOpen_ >= kOpenSeconds)
                Open(seconds);
        } else if (WaitForSingleObject(handle_, 0) == WAIT_OBJECT_0) {
            schedule_.Changed(seconds);
            // Re-arms the handle; left as it is, it would stay signalled and later checks would
            // report the same change again.
            if (!FindNextChangeNotification(handle_)) {
                // The folder went away: watch for it to come back.
                FindCloseChangeNotification(handle_);
                handle_ = INVALID_HANDLE_VALUE;
                lastOpen_ = seconds;
            }
        }
    }
    return schedule_.Due(seconds);
}

}  // namespace aurx::pipeline
