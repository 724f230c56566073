// A library that starts its worker as the drivers do: once, at the first
// call of any thread, and stops it at unload.
#include <windows.h>

#include <atomic>

#include "pool_worker_win.h"
#include "run_once.h"

namespace {

aurx::lazy::RunOnce g_setUp;
aurx::lazy::PoolWorker g_worker;
std::atomic<bool> g_stop{false};
std::atomic<long> g_setUps{0}, g_loops{0};
LONG* g_exited = nullptr;  // the test's own word, set as the loop returns

void Loop(void*)
{
    g_loops.fetch_add(1);
    while (!g_stop.load(std::memory_order_acquire))
        Sleep(1);
    if (g_exited)
        InterlockedExchange(g_exited, 1);
}

}  // namespace

extern "C" {

__declspec(dllexport) long __cdecl ProbeTouch(LONG* exited)
{
    g_setUp.Run([exited] {
        g_exited = exited;
        g_setUps.fetch_add(1);
        g_worker.Start(Loop, nullptr);
    });
    return g_worker.Started() ? 1 : 0;
}

__declspec(dllexport) long __cdecl ProbeSetUps()
{
    return g_setUps.load();
}

__declspec(dllexport) long __cdecl ProbeLoops()
{
    return g_loops.load();
}

}  // extern "C"

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_DETACH && !reserved) {
        g_stop.store(true, std::memory_order_release);
        g_worker.Wait();
        g_worker.Close();
    }
    return TRUE;
}
