// Udp on Windows: the exports, the library entry point and the receiver's
// thread.
//
// Set-up waits for the first GetHMDData: the registry values, the session's
// shared block and mutex, Winsock, and one thread-pool callback that runs
// the receiver (receiver_win.cpp). That first read then waits up to 100 ms
// for a pose, so that a client that reads once at start (Cursorlook says
// "HMD found" or not) finds a tracker that is already sending: the socket
// did not exist before, and a tracker sends every few milliseconds. Every
// later read only copies the latest pose out of the block. The receiver
// runs on the shared pool worker (pool_worker_win.h says why): at
// FreeLibrary, DLL_PROCESS_DETACH sets the stop event and waits for it. At
// process exit (lpReserved not null) the system has ended the thread
// already: nothing is waited for, and the mutex, abandoned, passes to the
// next instance.
#include <winsock2.h>
#include <windows.h>

#include <initializer_list>

#include "aurx.h"
#include "pool_worker_win.h"
#include "receiver_win.h"
#include "records.h"
#include "run_once.h"
#include "udp_settings_win.h"

namespace {

using namespace aurx::udp;

aurx::lazy::RunOnce g_setUp;
SharedBlock* g_block = nullptr;  // null: no device for the rest of the load
aurx::win32::SharedMapping g_mapping;
// The receiver's mutex and stop event, lent to g_context.
aurx::win32::UniqueHandle g_mutex, g_stop;
ReceiverContext g_context = {};
aurx::lazy::PoolWorker g_receiver;

bool StartReceiver()
{
    return g_receiver.Start([](void* context) { RunReceiver(*static_cast<ReceiverContext*>(context)); }, &g_context);
}

// Winsock starts here, on the caller's thread, and is never cleaned up: the
// first socket loads the transport provider DLLs, and a WSACleanup would
// unload them, and either needs the loader lock, which DLL_PROCESS_DETACH
// holds while it waits for the receiver's thread.
bool StartWinsock()
{
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0)
        return false;
    SOCKET warm = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (warm == INVALID_SOCKET)
        return false;
    closesocket(warm);
    return true;
}

constexpr ULONGLONG kFirstPoseWaitMs = 100;

void AwaitFirstPose(const SharedBlock& b)
{
    const ULONGLONG end = GetTickCount64() + kFirstPoseWaitMs;
    HMDData h;
    while (ReadPose(b, &h) != BlockRead::Fresh && GetTickCount64() < end) {
        // A port another program holds, or no socket at all: no pose will come.
        const auto state = static_cast<ReceiverState>(b.state.load(std::memory_order_acquire));
        if (IsKnown(b) && (state == ReceiverState::PortInUse || state == ReceiverState::NoSocket))
            return;
        Sleep(1);
    }
}

void SetUp()
{
    const SettingsReading settings = ReadSettings();
    if (!settings.Ok())
        return;  // a malformed value: no device; Aurxconf status says which
    if (!StartWinsock())
        return;
    g_context.values = settings.values;
    SharedBlock* block = OpenBlock(settings.values, &g_mapping, true);
    if (!block)
        return;
    const std::string mutexName = ReceiverMutexName(settings.values);
    g_mutex.Reset(CreateMutexA(nullptr, FALSE, mutexName.c_str()));
    g_stop.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    g_context.mutex = g_mutex.Get();
    g_context.stop = g_stop.Get();
    g_context.block = block;
    if (g_context.mutex && g_context.stop && StartReceiver()) {
        AwaitFirstPose(*block);
        g_block = block;
    }
}

#ifdef _MSC_VER
#define UDP_NOINLINE __declspec(noinline)
#else
#define UDP_NOINLINE __attribute__((noinline))
#endif

// Out of line, so that the read path carries none of its stack frame.
UDP_NOINLINE void SetUpOnce()
{
    g_setUp.Run(SetUp);
}

inline void EnsureSetUp()
{
    if (!g_setUp.Done())
        SetUpOnce();
}

void TearDown()
{
    if (g_receiver.Started()) {
        SetEvent(g_context.stop);
        g_receiver.Wait();
    }
    g_receiver.Close();
    g_context = {};
    g_stop.Reset();
    g_mutex.Reset();
    g_mapping.Close();
}

}  // namespace

// Nothing at attach: set-up waits for the first read call.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_DETACH && !reserved)
        TearDown();
    return TRUE;
}

extern "C" {

int32_t AURX_CALL GetHMDData(HMDData* hmd)
{
    EnsureSetUp();
    if (g_block && ReadPose(*g_block, hmd) == BlockRead::Fresh)
        return AURX_OK;
    ZeroHMD(hmd);
    return AURX_NO_DEVICE;
}

// No controllers: the answers of a driver without that device.
int32_t AURX_CALL GetControllersData(ControllerData* first, ControllerData* second)
{
    ZeroController(first);
    ZeroController(second);
    return AURX_NO_DEVICE;
}

int32_t AURX_CALL SetControllerData(int32_t, uint8_t)
{
    return AURX_NO_DEVICE;
}

}  // extern "C"
