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
//
// UdpPort and UdpAddress are watched while the driver runs: when either
// changes, the worker leaves the old port and block and takes up the new
// ones within moments, in every process, so no program keeps the old port.
// A reader may still be copying from the old block: earlier blocks stay
// mapped until the library is unloaded.
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <utility>
#include <initializer_list>

#include "aurx.h"
#include "pool_worker_win.h"
#include "receiver_win.h"
#include "records.h"
#include "settings_watch_win.h"
#include "run_once.h"
#include "udp_settings_win.h"

namespace {

using namespace aurx::udp;

aurx::lazy::RunOnce g_setUp;
// The block readers copy from; null while the values give no device.
std::atomic<SharedBlock*> g_block{nullptr};
aurx::win32::SharedMapping g_mapping;
aurx::win32::UniqueHandle g_mutex, g_stop;
SettingsWatch* g_watch = nullptr;  // made at set-up, ended at unload
SettingsReading g_next;            // the values a change brought
Settings g_values;
bool g_valuesOk = false;
aurx::lazy::PoolWorker g_receiver;

// Blocks of earlier values, kept mapped (see above); beyond these few, a
// block stays mapped until the process ends.
aurx::win32::SharedMapping g_retired[16];
int g_retiredCount = 0;

// Opens the block and mutex of the values read; false for values that give
// no device, or a block that cannot be made.
bool OpenSession(const SettingsReading& r)
{
    g_values = r.values;
    g_valuesOk = r.Ok();
    if (!g_valuesOk)
        return false;
    SharedBlock* block = OpenBlock(r.values, &g_mapping, true);
    if (!block)
        return false;
    g_mutex.Reset(CreateMutexA(nullptr, FALSE, ReceiverMutexName(r.values).c_str()));
    if (!g_mutex) {
        g_mapping.Close();
        return false;
    }
    g_block.store(block, std::memory_order_release);
    return true;
}

void RetireSession()
{
    SharedBlock* block = g_block.exchange(nullptr, std::memory_order_acq_rel);
    if (block && g_retiredCount < static_cast<int>(sizeof g_retired / sizeof g_retired[0]))
        g_retired[g_retiredCount++] = std::move(g_mapping);
    else if (block)
        new aurx::win32::SharedMapping(std::move(g_mapping));  // mapped until the process ends
    g_mapping.Close();
    g_mutex.Reset();
}

// The worker: the receiver of the current values until stop; a change of
// the values moves it to the new ones.
void Supervise(void*)
{
    // Watched from this thread from here on: a notification ends with the
    // thread that asked for it, and the first reader's may end any time.
    if (g_watch->Reread(&g_next)) {
        RetireSession();
        OpenSession(g_next);
    }
    const HANDLE waits[2] = {g_stop.Get(), g_watch->Event()};
    for (;;) {
        SharedBlock* block = g_block.load(std::memory_order_acquire);
        if (block) {
            ReceiverContext c = {};
            c.values = g_values;
            c.block = block;
            c.mutex = g_mutex.Get();
            c.stop = g_stop.Get();
            c.changed = g_watch->Event();
            c.differ = [](const Settings&) { return g_watch->Reread(&g_next); };
            if (RunReceiver(c) == ReceiverEnd::Stopped)
                return;
        } else {
            // No device on these values: wait for them to change.
            if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1)
                return;
            if (!g_watch->Reread(&g_next))
                continue;
        }
        RetireSession();
        OpenSession(g_next);
    }
}

bool StartReceiver()
{
    return g_receiver.Start(Supervise, nullptr);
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
    if (!StartWinsock())
        return;
    g_stop.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    g_watch = new SettingsWatch();
    if (!g_stop || !g_watch->Event())
        return;
    // A malformed value gives no device until it is mended; Aurxconf status
    // says which.
    OpenSession(g_watch->Last());
    if (!StartReceiver()) {
        RetireSession();
        return;
    }
    if (SharedBlock* block = g_block.load(std::memory_order_acquire))
        AwaitFirstPose(*block);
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
        SetEvent(g_stop.Get());
        g_receiver.Wait();
    }
    g_receiver.Close();
    RetireSession();
    for (int i = 0; i < g_retiredCount; ++i)
        g_retired[i].Close();
    g_retiredCount = 0;
    g_stop.Reset();
    delete g_watch;
    g_watch = nullptr;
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
    const SharedBlock* block = g_block.load(std::memory_order_acquire);
    if (block && ReadPose(*block, hmd) == BlockRead::Fresh)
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
