/*
 * Fills a SharedHeap in steps, mapping first and then mutex, and empties it by assigning a fresh
 * one, which leaves the closing to its owners.
 */
#include "ft_shared_win.h"

#include <string>

namespace aurx::freetrack {

DWORD OpenSharedHeap(OpenMode mode, SharedHeap* shared)
{
    *shared = SharedHeap();
    const std::string narrow = kMappingName;
    const std::wstring name(narrow.begin(), narrow.end());  // ASCII
    const DWORD opened = mode == OpenMode::Create ? shared->mapping.Create(name.c_str(), sizeof(FTHeap))
                                                  : shared->mapping.Open(name.c_str(), sizeof(FTHeap),
                                                                         aurx::win32::SharedMapping::Access::ReadWrite);
    if (opened != ERROR_SUCCESS)
        return opened;
    // In both modes this opens the mutex if it exists and creates it otherwise; FALSE leaves it
    // untaken, so callers still need MutexHold.
    shared->mutex.Reset(CreateMutexA(nullptr, FALSE, kMutexName));
    if (!shared->mutex) {
        // Read before the reset, whose closing calls could overwrite the thread's last error.
        const DWORD error = GetLastError();
        *shared = SharedHeap();
        return error;
    }
    // Points into the view that mapping owns, so it dangles once that is closed.
    shared->heap = shared->mapping.As<FTHeap>();
    shared->existed = shared->mapping.Existed();
    return ERROR_SUCCESS;
}

void CloseSharedHeap(SharedHeap* shared)
{
    *shared = SharedHeap();
}

}  // namespace aurx::freetrack
