// Orbsense on Windows: the exports, the library entry point and the
// polling thread.
//
// The polling loop runs on the shared pool worker (pool_worker_win.h says
// why not on a thread of ours). At process termination (lpReserved not
// null) the system has already ended every other thread, the polling one
// included, possibly in the middle of a client-library call: there we
// neither wait nor call the library again, and the service sees the
// connection close.
#include <windows.h>

#include "orbsense.h"
#include "pool_worker_win.h"

namespace {

aurx::orbsense::Service g_service;
aurx::lazy::PoolWorker g_polling;

bool StartPolling(aurx::orbsense::Service& service)
{
    return g_polling.Start([](void* s) { aurx::orbsense::PollService(*static_cast<aurx::orbsense::Service*>(s)); },
                           &service);
}

void WaitPolling(aurx::orbsense::Service&)
{
    g_polling.Wait();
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
        g_polling.Close();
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
