// Orbsense on Windows: the exports, the library entry point and the
// polling thread.
//
// Why the polling loop is a thread-pool callback and not a thread of ours:
// the unload steps run in DLL_PROCESS_DETACH, under the loader lock, and
// must wait until the loop has stopped calling the client library. Waiting
// there for our own thread to exit deadlocks, because an exiting thread
// needs the loader lock for its DLL_THREAD_DETACH notifications; and with
// the static runtime a thread's exit path would run code of this DLL after
// it has been unmapped. A pool callback instead returns to the pool and the
// worker thread lives on, so nothing needs the loader lock, and
// SetEventWhenCallbackReturns sets g_pollDone only once the callback has left
// our code. At process termination (lpReserved not null) the system has
// already ended every other thread, the polling one included, possibly in
// the middle of a client-library call: there we neither wait nor call the
// library again, and the service sees the connection close.
#include <windows.h>

#include <initializer_list>

#include "orbsense.h"

namespace {

aurx::orbsense::Service g_service;
HANDLE g_pollStarted = nullptr;  // set by the callback as it begins
HANDLE g_pollDone = nullptr;     // set by the pool once the callback has returned
HANDLE g_pollWorker = nullptr;   // the worker thread running the callback

VOID CALLBACK PollCallback(PTP_CALLBACK_INSTANCE instance, PVOID)
{
    SetEventWhenCallbackReturns(instance, g_pollDone);
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &g_pollWorker, SYNCHRONIZE, FALSE, 0);
    SetEvent(g_pollStarted);
    aurx::orbsense::PollService(g_service);
}

bool StartPolling(aurx::orbsense::Service&)
{
    g_pollStarted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_pollDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    bool submitted = false;
    if (g_pollStarted && g_pollDone) {
        TP_CALLBACK_ENVIRON environment;
        InitializeThreadpoolEnvironment(&environment);
        SetThreadpoolCallbackRunsLong(&environment);  // it runs until unload
        submitted = TrySubmitThreadpoolCallback(PollCallback, nullptr, &environment) != FALSE;
        DestroyThreadpoolEnvironment(&environment);
    }
    if (submitted)
        WaitForSingleObject(g_pollStarted, INFINITE);
    return submitted;
}

// The worker's handle too: should a loader ever run this detach after the
// system has ended the worker, its handle is signalled and we do not hang.
void WaitPolling(aurx::orbsense::Service&)
{
    const HANDLE handles[2] = {g_pollDone, g_pollWorker};
    WaitForMultipleObjects(g_pollWorker ? 2 : 1, handles, FALSE, INFINITE);
}

void Connect()
{
    aurx::orbsense::EnsureConnected(g_service, StartPolling);
}

}  // namespace

// Nothing at attach: the connection waits for the first read call.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_DETACH && !reserved) {
        aurx::orbsense::StopService(g_service, WaitPolling);
        for (HANDLE h : {g_pollStarted, g_pollDone, g_pollWorker})
            if (h)
                CloseHandle(h);
    }
    return TRUE;
}

extern "C" {

int32_t AURX_CALL GetHMDData(HMDData* hmd)
{
    Connect();
    return aurx::orbsense::ReadHMD(g_service, hmd);
}

int32_t AURX_CALL GetControllersData(ControllerData* first, ControllerData* second)
{
    Connect();
    return aurx::orbsense::ReadControllers(g_service, first, second);
}

int32_t AURX_CALL SetControllerData(int32_t, uint8_t)
{
    return AURX_OK;
}

}  // extern "C"
