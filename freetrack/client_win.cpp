// FreeTrackClient.dll (x86) and FreeTrackClient64.dll (x64): what a game
// loads from the folder in HKCU\Software\Freetrack\FreetrackClient, Path, to
// read the head pose a tracker publishes. Silent; nothing happens at load.
#include <windows.h>

#include <atomic>

#include "ft_frame.h"
#include "ft_shared_win.h"

using namespace aurx::freetrack;

namespace {

// The mutex is taken only when a frame is being written; a game's frame
// must not wait on the tracker longer than this.
constexpr DWORD kMutexWaitMs = 2;

SRWLOCK g_openLock = SRWLOCK_INIT;
SharedHeap g_shared;                    // written once, under g_openLock
std::atomic<FTHeap*> g_heap{nullptr};   // published after g_shared is complete
std::atomic<uint32_t> g_lastDataId{0};  // the frame this process last got
std::atomic<int32_t> g_gameId{0};       // as the game reported it; 0 none

// The mapping is the tracker's: a game started first retries on each call
// until one runs, and keeps it open from then on.
FTHeap* Heap()
{
    FTHeap* heap = g_heap.load(std::memory_order_acquire);
    if (heap)
        return heap;
    AcquireSRWLockExclusive(&g_openLock);
    heap = g_heap.load(std::memory_order_acquire);
    if (!heap && OpenSharedHeap(OpenMode::Existing, &g_shared) == ERROR_SUCCESS) {
        heap = g_shared.heap;
        // The game number stands alone: nothing is ordered by it.
        if (const int32_t id = g_gameId.load())
            heap->GameID.store(id, std::memory_order_relaxed);
        g_heap.store(heap, std::memory_order_release);
    }
    ReleaseSRWLockExclusive(&g_openLock);
    return heap;
}

}  // namespace

extern "C" {

// TRUE when *data holds a frame newer than the one this process last got;
// FALSE, *data untouched, when no tracker runs or no new frame came.
BOOL __stdcall FTGetData(FTData* data)
{
    FTHeap* heap = Heap();
    if (!heap)
        return FALSE;
    const uint32_t last = g_lastDataId.load(std::memory_order_relaxed);
    switch (TryReadFrame(heap, last, data)) {
    case ReadResult::Same:
        return FALSE;
    case ReadResult::Copied:
        g_lastDataId.store(data->DataID, std::memory_order_relaxed);
        return TRUE;
    case ReadResult::Contended:
        break;
    }
    MutexHold hold(g_shared.mutex, kMutexWaitMs);
    if (!hold.held())
        return FALSE;
    FTData frame;
    CopyFrame(heap, &frame);
    // Busy under the mutex: its writer died mid-frame.
    if (frame.DataID == last || (frame.DataID & kBusyBit))
        return FALSE;
    *data = frame;
    g_lastDataId.store(frame.DataID, std::memory_order_relaxed);
    return TRUE;
}

// Games pass their FreeTrack game number here; the tracker reads it from
// GameID.
void __stdcall FTReportName(int32_t gameId)
{
    g_gameId.store(gameId);
    if (FTHeap* heap = g_heap.load(std::memory_order_acquire))
        heap->GameID.store(gameId, std::memory_order_relaxed);
}

const char* __stdcall FTGetDllVersion()
{
    return "1.0.0.0";
}

const char* __stdcall FTProvider()
{
    return "FreeTrack";
}

}  // extern "C"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        // Unloaded by FreeLibrary; at process exit the system closes all.
        CloseSharedHeap(&g_shared);
    }
    return TRUE;
}
