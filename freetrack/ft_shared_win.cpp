/*
 * Opens and closes the named mapping, its view and the mutex as one unit. The handles stay in
 * locals until all three exist and reach *shared only then, so a failure leaves it empty; closing
 * resets it, so a second close does nothing.
 */
#include "ft_shared_win.h"

namespace aurx::freetrack {

DWORD OpenSharedHeap(OpenMode mode, SharedHeap* shared)
{
    *shared = SharedHeap();
    HANDLE mapping = mode == OpenMode::Create ? CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                                                   sizeof(FTHeap), kMappingName)
                                              : OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, kMappingName);
    if (!mapping)
        return GetLastError();
    // CreateFileMappingA succeeds for a name that exists too and tells the two cases apart only
    // through GetLastError, so no other call may come between.
    const bool existed = mode == OpenMode::Existing || GetLastError() == ERROR_ALREADY_EXISTS;
    void* view = MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(FTHeap));
    if (!view) {
        // Kept before CloseHandle, which may overwrite it.
        const DWORD error = GetLastError();
        CloseHandle(mapping);
        return error;
    }
    HANDLE mutex = CreateMutexA(nullptr, FALSE, kMutexName);
    if (!mutex) {
        const DWORD error = GetLastError();
        UnmapViewOfFile(view);
        CloseHandle(mapping);
        return error;
    }
    shared->mapping = mapping;
    shared->mutex = mutex;
    shared->heap = static_cast<FTHeap*>(view);
    shared->existed = existed;
    return ERROR_SUCCESS;
}

void CloseSharedHeap(SharedHeap* shared)
{
    if (shared->heap)
        UnmapViewOfFile(shared->heap);
    if (shared->mutex)
        CloseHandle(shared->mutex);
    if (shared->mapping)
        CloseHandle(shared->mapping);
    *shared = SharedHeap();
}

}  // namespace aurx::freetrack
