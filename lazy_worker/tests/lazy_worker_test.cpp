// The worker as a driver uses it, in a library of its own: first calls
// from many threads at once start one worker, and the unload stops it
// without deadlocking in DLL_PROCESS_DETACH.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "proc_address.h"

using aurx::win32::ProcAddress;

namespace {

using Touch = long(__cdecl*)(LONG*);
using Count = long(__cdecl*)();

DWORD WINAPI Unload(LPVOID module)
{
    return FreeLibrary(static_cast<HMODULE>(module)) ? 0 : 1;
}

// FreeLibrary on a thread of its own, so that a deadlock fails the test
// instead of hanging it.
bool UnloadsWithin(HMODULE module, DWORD ms)
{
    HANDLE t = CreateThread(nullptr, 0, Unload, module, 0, nullptr);
    if (!t)
        return false;
    const bool ended = WaitForSingleObject(t, ms) == WAIT_OBJECT_0;
    CloseHandle(t);
    return ended;
}

TEST(LazyWorker, FirstCallsFromManyThreadsStartOneWorkerThatTheUnloadStops)
{
    HMODULE probe = LoadLibraryW(L"LazyWorkerProbe.dll");
    ASSERT_NE(probe, nullptr);
    const auto touch = ProcAddress<Touch>(probe, "ProbeTouch");
    const auto setUps = ProcAddress<Count>(probe, "ProbeSetUps");
    const auto loops = ProcAddress<Count>(probe, "ProbeLoops");
    ASSERT_TRUE(touch && setUps && loops);

    LONG exited = 0;
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::atomic<int> started{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < 8; ++i) {
        callers.emplace_back([&] {
            ready.fetch_add(1);
            while (!go.load())
                std::this_thread::yield();
            started.fetch_add(static_cast<int>(touch(&exited)));
        });
    }
    while (ready.load() < 8)
        std::this_thread::yield();
    go.store(true);
    for (std::thread& t : callers)
        t.join();
    // Every caller returns with the worker running; its loop is entered
    // just after it says it runs.
    EXPECT_EQ(started.load(), 8);
    EXPECT_EQ(setUps(), 1);
    const ULONGLONG end = GetTickCount64() + 10000;
    while (loops() == 0 && GetTickCount64() < end)
        Sleep(1);
    EXPECT_EQ(loops(), 1);

    ASSERT_TRUE(UnloadsWithin(probe, 20000));
    // The loop had returned before the unload did.
    EXPECT_EQ(InterlockedCompareExchange(&exited, 0, 0), 1);
}

TEST(LazyWorker, AnUnloadBeforeAnyCallWaitsForNothing)
{
    HMODULE probe = LoadLibraryW(L"LazyWorkerProbe.dll");
    ASSERT_NE(probe, nullptr);
    EXPECT_TRUE(UnloadsWithin(probe, 20000));
}

}  // namespace
