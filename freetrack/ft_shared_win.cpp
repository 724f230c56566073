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
    const bool existed = mode == OpenMode::Existing || GetLastError() == ERROR_ALREADY_EXISTS;
    void* view = MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(FTHeap));
    if (!view) {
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
    shared->Mapping = mapping;
    shared->Mutex = mutex;
    shared->Heap = static_cast<FTHeap*>(view);
    shared->Existed = existed;
    return ERROR_SUCCESS;
}

void CloseSharedHeap(SharedHeap* shared)
{
    if (shared->Heap)
        UnmapViewOfFile(shared->Heap);
    if (shared->Mutex)
        CloseHandle(shared->Mutex);
    if (shared->Mapping)
        CloseHandle(shared->Mapping);
    *shared = SharedHeap();
}

}  // namespace aurx::freetrack
