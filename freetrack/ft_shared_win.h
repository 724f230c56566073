// The FreeTrack mapping and mutex on Windows, for the client libraries and
// the publisher.
#pragma once
#include <windows.h>

#include "ft_layout.h"
#include "owners.h"
#include "shared_mapping.h"

namespace aurx::freetrack {

// Closed by its owners, or at once by CloseSharedHeap.
struct SharedHeap {
    aurx::win32::SharedMapping mapping;
    aurx::win32::UniqueHandle mutex;
    FTHeap* heap = nullptr;
    bool existed = false;  // the mapping was there before this process opened it
};

enum class OpenMode {
    Existing,
    Create
};

// Opens (or creates) the mapping, its view and the mutex. On failure
// returns the error and leaves shared empty.
DWORD OpenSharedHeap(OpenMode mode, SharedHeap* shared);
void CloseSharedHeap(SharedHeap* shared);

// Holds the FreeTrack mutex for a scope when it was taken within timeoutMs.
// A mutex left behind by a process that died holding it counts as taken.
class MutexHold {
public:
    MutexHold(const aurx::win32::UniqueHandle& mutex, DWORD timeoutMs) : MutexHold(mutex.Get(), timeoutMs) {}
    MutexHold(HANDLE mutex, DWORD timeoutMs)
    {
        const DWORD r = mutex ? WaitForSingleObject(mutex, timeoutMs) : WAIT_FAILED;
        mutex_ = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED ? mutex : nullptr;
    }
    ~MutexHold()
    {
        if (mutex_)
            ReleaseMutex(mutex_);
    }
    MutexHold(const MutexHold&) = delete;
    MutexHold& operator=(const MutexHold&) = delete;
    bool held() const { return mutex_ != nullptr; }

private:
    HANDLE mutex_;
};

}  // namespace aurx::freetrack
