// The stand-in's logic; portable, so the native tests link it directly.
#include "standin.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "psmove_client.h"

namespace {

const int kMaxDevices = 8;
const int kCountedIds = 64;  // counts per identifier 0..63, the rest in one bucket

struct Device {
    int32_t Id;
    float Position[3], Orientation[4];          // as the reads return them
    float NextPosition[3], NextOrientation[4];  // scripted, taken by PSM_Update
    unsigned char State[StandIn_StateSize];     // handed out by PSM_GetController
    unsigned char NextState[StandIn_StateSize];
};

struct Table {
    int32_t Count;  // as listed
    int Used;       // entries in Devices
    Device Devices[kMaxDevices];
};

struct Script {
    bool Unreachable;  // zero: reachable
    Table Hmds, Controllers;
    int RefusedCount;
    int32_t Refused[16][2];
    bool Animate;
    uint32_t Updates;
    bool TearingDown;
    int32_t LogCount;
    StandInCall Log[StandIn_LogSize];
    int64_t Counts[StandIn_OpCount][kCountedIds + 1];
};

std::mutex g_lock;
Script g_script;  // under g_lock
std::atomic<int32_t> g_updateDelay{0}, g_initializeDelay{0};
// Written by PSM_Update on every animated cycle; a cache line of its own.
struct alignas(64) CycleLine {
    std::atomic<uint32_t> Value{0};
};
CycleLine g_cycleLine;

Device* Find(Table& t, int32_t id)
{
    for (int i = 0; i < t.Used; ++i)
        if (t.Devices[i].Id == id)
            return &t.Devices[i];
    return nullptr;
}

Device* FindOrAdd(Table& t, int32_t id)
{
    if (Device* d = Find(t, id))
        return d;
    if (t.Used == kMaxDevices)
        return nullptr;
    Device* d = &t.Devices[t.Used++];
    std::memset(d, 0, sizeof *d);
    d->Id = id;
    return d;
}

bool IsPerCycle(int32_t op)
{
    return op >= StandIn_Update && op <= StandIn_GetController;
}

void Record(int32_t op, int32_t id, int32_t a = 0, int32_t b = 0)
{
    g_script.Counts[op][id >= 0 && id < kCountedIds ? id : kCountedIds]++;
    if (op >= StandIn_StopHmdDataStream)
        g_script.TearingDown = true;
    if (IsPerCycle(op) && !g_script.TearingDown)
        return;
    if (g_script.LogCount < StandIn_LogSize)
        g_script.Log[g_script.LogCount] = StandInCall{op, id, a, b};
    g_script.LogCount++;
}

bool IsRefused(int32_t op, int32_t id)
{
    for (int i = 0; i < g_script.RefusedCount; ++i)
        if (g_script.Refused[i][0] == op && g_script.Refused[i][1] == id)
            return true;
    return false;
}

void Delay(const std::atomic<int32_t>& milliseconds)
{
    auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(milliseconds.load()))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void WriteId(unsigned char* list, int index, int32_t id)
{
    std::memcpy(list + 4 * index, &id, sizeof id);
}

int32_t StartOrAllocate(int32_t op, int32_t id, int32_t a = 0, int32_t b = 0)
{
    std::lock_guard<std::mutex> hold(g_lock);
    Record(op, id, a, b);
    return IsRefused(op, id) ? 1 : PSM_SUCCESS;
}

int32_t Plain(int32_t op, int32_t id, int32_t a = 0)
{
    std::lock_guard<std::mutex> hold(g_lock);
    Record(op, id, a);
    return PSM_SUCCESS;
}

void Read(Table& t, int32_t op, int32_t id, float* out, bool orientation)
{
    std::lock_guard<std::mutex> hold(g_lock);
    Record(op, id);
    if (Device* d = Find(t, id))
        std::memcpy(out, orientation ? d->Orientation : d->Position, (orientation ? 4 : 3) * sizeof(float));
}

void Animate(Device& d, uint32_t n, bool controller)
{
    for (float& p : d.Position)
        p = static_cast<float>(n);
    if (!controller)
        return;
    d.State[900] = static_cast<unsigned char>(n & 255);
    const int32_t pressed = static_cast<int32_t>(n & 1);
    std::memcpy(d.State + 880, &pressed, sizeof pressed);
}

}  // namespace

extern "C" {

void StandIn_Reset(void)
{
    std::lock_guard<std::mutex> hold(g_lock);
    std::memset(&g_script, 0, sizeof g_script);
    g_updateDelay = 0;
    g_initializeDelay = 0;
}

void StandIn_SetReachable(int32_t reachable)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_script.Unreachable = reachable == 0;
}

void StandIn_SetDevices(int32_t hmdCount, const int32_t* hmdIds, int32_t controllerCount, const int32_t* controllerIds)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_script.Hmds.Count = hmdCount;
    g_script.Controllers.Count = controllerCount;
    for (int i = 0; i < hmdCount && i < kMaxDevices; ++i)
        FindOrAdd(g_script.Hmds, hmdIds[i]);
    for (int i = 0; i < controllerCount && i < kMaxDevices; ++i)
        FindOrAdd(g_script.Controllers, controllerIds[i]);
}

void StandIn_Refuse(int32_t op, int32_t id)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_script.RefusedCount < 16) {
        g_script.Refused[g_script.RefusedCount][0] = op;
        g_script.Refused[g_script.RefusedCount][1] = id;
        g_script.RefusedCount++;
    }
}

void StandIn_SetPose(int32_t hmd, int32_t id, const float position[3], const float orientation[4])
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (Device* d = FindOrAdd(hmd ? g_script.Hmds : g_script.Controllers, id)) {
        std::memcpy(d->NextPosition, position, sizeof d->NextPosition);
        std::memcpy(d->NextOrientation, orientation, sizeof d->NextOrientation);
    }
}

void StandIn_SetState(int32_t controller, int32_t offset, const void* bytes, int32_t size)
{
    std::lock_guard<std::mutex> hold(g_lock);
    Device* d = FindOrAdd(g_script.Controllers, controller);
    if (d && offset >= 0 && size >= 0 && offset + size <= StandIn_StateSize)
        std::memcpy(d->NextState + offset, bytes, static_cast<size_t>(size));
}

void StandIn_SetUpdateDelay(int32_t milliseconds)
{
    g_updateDelay = milliseconds;
}

void StandIn_SetInitializeDelay(int32_t milliseconds)
{
    g_initializeDelay = milliseconds;
}

void StandIn_SetAnimate(int32_t on)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_script.Animate = on != 0;
}

const void* StandIn_CycleLine(void)
{
    return &g_cycleLine.Value;
}

int32_t StandIn_Calls(StandInCall* out, int32_t max)
{
    std::lock_guard<std::mutex> hold(g_lock);
    const int32_t kept = g_script.LogCount < StandIn_LogSize ? g_script.LogCount : StandIn_LogSize;
    for (int32_t i = 0; i < kept && i < max; ++i)
        out[i] = g_script.Log[i];
    return g_script.LogCount;
}

int64_t StandIn_Count(int32_t op, int32_t id)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (op <= 0 || op >= StandIn_OpCount)
        return 0;
    if (id >= 0)
        return g_script.Counts[op][id < kCountedIds ? id : kCountedIds];
    int64_t sum = 0;
    for (int64_t c : g_script.Counts[op])
        sum += c;
    return sum;
}

const char* StandIn_OpName(int32_t op)
{
    // clang-format off
    static const char* const names[StandIn_OpCount] = {
        "?", "Initialize", "GetControllerList", "GetHmdList", "AllocateHmdListener", "StartHmdDataStream",
        "AllocateControllerListener", "StartControllerDataStream", "Update", "GetHmdPosition",
        "GetHmdOrientation", "GetControllerPosition", "GetControllerOrientation", "GetController",
        "StopHmdDataStream", "FreeHmdListener", "StopControllerDataStream", "FreeControllerListener", "Shutdown"};
    // clang-format on
    return op > 0 && op < StandIn_OpCount ? names[op] : "?";
}

int32_t PSM_Initialize(const char* host, const char* port, int32_t timeout)
{
    Delay(g_initializeDelay);
    std::lock_guard<std::mutex> hold(g_lock);
    Record(StandIn_Initialize, -1, host ? std::atoi(port) : -1, timeout);
    return g_script.Unreachable ? 1 : PSM_SUCCESS;
}

int32_t PSM_GetControllerList(PsmControllerList* list, int32_t timeout)
{
    std::lock_guard<std::mutex> hold(g_lock);
    Record(StandIn_GetControllerList, -1, timeout);
    auto bytes = reinterpret_cast<unsigned char*>(list);
    for (int i = 0; i < g_script.Controllers.Count && i < g_script.Controllers.Used; ++i)
        WriteId(bytes, i, g_script.Controllers.Devices[i].Id);
    list->Count = g_script.Controllers.Count;
    return PSM_SUCCESS;
}

int32_t PSM_GetHmdList(PsmHmdList* list, int32_t timeout)
{
    std::lock_guard<std::mutex> hold(g_lock);
    Record(StandIn_GetHmdList, -1, timeout);
    auto bytes = reinterpret_cast<unsigned char*>(list);
    for (int i = 0; i < g_script.Hmds.Count && i < g_script.Hmds.Used; ++i)
        WriteId(bytes, i, g_script.Hmds.Devices[i].Id);
    list->Count = g_script.Hmds.Count;
    return PSM_SUCCESS;
}

int32_t PSM_AllocateHmdListener(int32_t hmd)
{
    return StartOrAllocate(StandIn_AllocateHmdListener, hmd);
}

int32_t PSM_StartHmdDataStream(int32_t hmd, uint32_t flags, int32_t timeout)
{
    return StartOrAllocate(StandIn_StartHmdDataStream, hmd, static_cast<int32_t>(flags), timeout);
}

int32_t PSM_AllocateControllerListener(int32_t controller)
{
    return StartOrAllocate(StandIn_AllocateControllerListener, controller);
}

int32_t PSM_StartControllerDataStream(int32_t controller, uint32_t flags, int32_t timeout)
{
    return StartOrAllocate(StandIn_StartControllerDataStream, controller, static_cast<int32_t>(flags), timeout);
}

int32_t PSM_Update(void)
{
    Delay(g_updateDelay);
    std::lock_guard<std::mutex> hold(g_lock);
    Record(StandIn_Update, -1);
    const uint32_t n = ++g_script.Updates % 10000;
    if (g_script.Animate)
        g_cycleLine.Value.store(n, std::memory_order_release);
    for (Table* t : {&g_script.Hmds, &g_script.Controllers}) {
        for (int i = 0; i < t->Used; ++i) {
            Device& d = t->Devices[i];
            std::memcpy(d.Position, d.NextPosition, sizeof d.Position);
            std::memcpy(d.Orientation, d.NextOrientation, sizeof d.Orientation);
            std::memcpy(d.State, d.NextState, sizeof d.State);
            if (g_script.Animate)
                Animate(d, n, t == &g_script.Controllers);
        }
    }
    return PSM_SUCCESS;
}

int32_t PSM_GetHmdPosition(int32_t hmd, float position[3])
{
    Read(g_script.Hmds, StandIn_GetHmdPosition, hmd, position, false);
    return PSM_SUCCESS;
}

int32_t PSM_GetHmdOrientation(int32_t hmd, float orientation[4])
{
    Read(g_script.Hmds, StandIn_GetHmdOrientation, hmd, orientation, true);
    return PSM_SUCCESS;
}

int32_t PSM_GetControllerPosition(int32_t controller, float position[3])
{
    Read(g_script.Controllers, StandIn_GetControllerPosition, controller, position, false);
    return PSM_SUCCESS;
}

int32_t PSM_GetControllerOrientation(int32_t controller, float orientation[4])
{
    Read(g_script.Controllers, StandIn_GetControllerOrientation, controller, orientation, true);
    return PSM_SUCCESS;
}

PsmControllerState* PSM_GetController(int32_t controller)
{
    std::lock_guard<std::mutex> hold(g_lock);
    Record(StandIn_GetController, controller);
    Device* d = Find(g_script.Controllers, controller);
    return d ? reinterpret_cast<PsmControllerState*>(d->State) : nullptr;
}

int32_t PSM_StopHmdDataStream(int32_t hmd, int32_t timeout)
{
    return Plain(StandIn_StopHmdDataStream, hmd, timeout);
}

int32_t PSM_FreeHmdListener(int32_t hmd)
{
    return Plain(StandIn_FreeHmdListener, hmd);
}

int32_t PSM_StopControllerDataStream(int32_t controller, int32_t timeout)
{
    return Plain(StandIn_StopControllerDataStream, controller, timeout);
}

int32_t PSM_FreeControllerListener(int32_t controller)
{
    return Plain(StandIn_FreeControllerListener, controller);
}

int32_t PSM_Shutdown(void)
{
    return Plain(StandIn_Shutdown, -1);
}

}  // extern "C"
