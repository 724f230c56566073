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

std::mutex Lock;
Script S;  // under Lock
std::atomic<int32_t> UpdateDelay{0}, InitializeDelay{0};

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
    S.Counts[op][id >= 0 && id < kCountedIds ? id : kCountedIds]++;
    if (op >= StandIn_StopHmdDataStream)
        S.TearingDown = true;
    if (IsPerCycle(op) && !S.TearingDown)
        return;
    if (S.LogCount < StandIn_LogSize)
        S.Log[S.LogCount] = StandInCall{op, id, a, b};
    S.LogCount++;
}

bool IsRefused(int32_t op, int32_t id)
{
    for (int i = 0; i < S.RefusedCount; ++i)
        if (S.Refused[i][0] == op && S.Refused[i][1] == id)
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
    std::lock_guard<std::mutex> hold(Lock);
    Record(op, id, a, b);
    return IsRefused(op, id) ? 1 : PSM_SUCCESS;
}

int32_t Plain(int32_t op, int32_t id, int32_t a = 0)
{
    std::lock_guard<std::mutex> hold(Lock);
    Record(op, id, a);
    return PSM_SUCCESS;
}

void Read(Table& t, int32_t op, int32_t id, float* out, bool orientation)
{
    std::lock_guard<std::mutex> hold(Lock);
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
    std::lock_guard<std::mutex> hold(Lock);
    std::memset(&S, 0, sizeof S);
    UpdateDelay = 0;
    InitializeDelay = 0;
}

void StandIn_SetReachable(int32_t reachable)
{
    std::lock_guard<std::mutex> hold(Lock);
    S.Unreachable = reachable == 0;
}

void StandIn_SetDevices(int32_t hmdCount, const int32_t* hmdIds, int32_t controllerCount, const int32_t* controllerIds)
{
    std::lock_guard<std::mutex> hold(Lock);
    S.Hmds.Count = hmdCount;
    S.Controllers.Count = controllerCount;
    for (int i = 0; i < hmdCount && i < kMaxDevices; ++i)
        FindOrAdd(S.Hmds, hmdIds[i]);
    for (int i = 0; i < controllerCount && i < kMaxDevices; ++i)
        FindOrAdd(S.Controllers, controllerIds[i]);
}

void StandIn_Refuse(int32_t op, int32_t id)
{
    std::lock_guard<std::mutex> hold(Lock);
    if (S.RefusedCount < 16) {
        S.Refused[S.RefusedCount][0] = op;
        S.Refused[S.RefusedCount][1] = id;
        S.RefusedCount++;
    }
}

void StandIn_SetPose(int32_t hmd, int32_t id, const float position[3], const float orientation[4])
{
    std::lock_guard<std::mutex> hold(Lock);
    if (Device* d = FindOrAdd(hmd ? S.Hmds : S.Controllers, id)) {
        std::memcpy(d->NextPosition, position, sizeof d->NextPosition);
        std::memcpy(d->NextOrientation, orientation, sizeof d->NextOrientation);
    }
}

void StandIn_SetState(int32_t controller, int32_t offset, const void* bytes, int32_t size)
{
    std::lock_guard<std::mutex> hold(Lock);
    Device* d = FindOrAdd(S.Controllers, controller);
    if (d && offset >= 0 && size >= 0 && offset + size <= StandIn_StateSize)
        std::memcpy(d->NextState + offset, bytes, static_cast<size_t>(size));
}

void StandIn_SetUpdateDelay(int32_t milliseconds)
{
    UpdateDelay = milliseconds;
}

void StandIn_SetInitializeDelay(int32_t milliseconds)
{
    InitializeDelay = milliseconds;
}

void StandIn_SetAnimate(int32_t on)
{
    std::lock_guard<std::mutex> hold(Lock);
    S.Animate = on != 0;
}

int32_t StandIn_Calls(StandInCall* out, int32_t max)
{
    std::lock_guard<std::mutex> hold(Lock);
    const int32_t kept = S.LogCount < StandIn_LogSize ? S.LogCount : StandIn_LogSize;
    for (int32_t i = 0; i < kept && i < max; ++i)
        out[i] = S.Log[i];
    return S.LogCount;
}

int64_t StandIn_Count(int32_t op, int32_t id)
{
    std::lock_guard<std::mutex> hold(Lock);
    if (op <= 0 || op >= StandIn_OpCount)
        return 0;
    if (id >= 0)
        return S.Counts[op][id < kCountedIds ? id : kCountedIds];
    int64_t sum = 0;
    for (int64_t c : S.Counts[op])
        sum += c;
    return sum;
}

const char* StandIn_OpName(int32_t op)
{
    static const char* const names[StandIn_OpCount] = {
        "?", "Initialize", "GetControllerList", "GetHmdList", "AllocateHmdListener", "StartHmdDataStream",
        "AllocateControllerListener", "StartControllerDataStream", "Update", "GetHmdPosition",
        "GetHmdOrientation", "GetControllerPosition", "GetControllerOrientation", "GetController",
        "StopHmdDataStream", "FreeHmdListener", "StopControllerDataStream", "FreeControllerListener", "Shutdown"};
    return op > 0 && op < StandIn_OpCount ? names[op] : "?";
}

int32_t PSM_Initialize(const char* host, const char* port, int32_t timeout)
{
    Delay(InitializeDelay);
    std::lock_guard<std::mutex> hold(Lock);
    Record(StandIn_Initialize, -1, host ? std::atoi(port) : -1, timeout);
    return S.Unreachable ? 1 : PSM_SUCCESS;
}

int32_t PSM_GetControllerList(PsmControllerList* list, int32_t timeout)
{
    std::lock_guard<std::mutex> hold(Lock);
    Record(StandIn_GetControllerList, -1, timeout);
    auto bytes = reinterpret_cast<unsigned char*>(list);
    for (int i = 0; i < S.Controllers.Count && i < S.Controllers.Used; ++i)
        WriteId(bytes, i, S.Controllers.Devices[i].Id);
    list->Count = S.Controllers.Count;
    return PSM_SUCCESS;
}

int32_t PSM_GetHmdList(PsmHmdList* list, int32_t timeout)
{
    std::lock_guard<std::mutex> hold(Lock);
    Record(StandIn_GetHmdList, -1, timeout);
    auto bytes = reinterpret_cast<unsigned char*>(list);
    for (int i = 0; i < S.Hmds.Count && i < S.Hmds.Used; ++i)
        WriteId(bytes, i, S.Hmds.Devices[i].Id);
    list->Count = S.Hmds.Count;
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
    Delay(UpdateDelay);
    std::lock_guard<std::mutex> hold(Lock);
    Record(StandIn_Update, -1);
    const uint32_t n = ++S.Updates % 10000;
    for (Table* t : {&S.Hmds, &S.Controllers}) {
        for (int i = 0; i < t->Used; ++i) {
            Device& d = t->Devices[i];
            std::memcpy(d.Position, d.NextPosition, sizeof d.Position);
            std::memcpy(d.Orientation, d.NextOrientation, sizeof d.Orientation);
            std::memcpy(d.State, d.NextState, sizeof d.State);
            if (S.Animate)
                Animate(d, n, t == &S.Controllers);
        }
    }
    return PSM_SUCCESS;
}

int32_t PSM_GetHmdPosition(int32_t hmd, float position[3])
{
    Read(S.Hmds, StandIn_GetHmdPosition, hmd, position, false);
    return PSM_SUCCESS;
}

int32_t PSM_GetHmdOrientation(int32_t hmd, float orientation[4])
{
    Read(S.Hmds, StandIn_GetHmdOrientation, hmd, orientation, true);
    return PSM_SUCCESS;
}

int32_t PSM_GetControllerPosition(int32_t controller, float position[3])
{
    Read(S.Controllers, StandIn_GetControllerPosition, controller, position, false);
    return PSM_SUCCESS;
}

int32_t PSM_GetControllerOrientation(int32_t controller, float orientation[4])
{
    Read(S.Controllers, StandIn_GetControllerOrientation, controller, orientation, true);
    return PSM_SUCCESS;
}

PsmControllerState* PSM_GetController(int32_t controller)
{
    std::lock_guard<std::mutex> hold(Lock);
    Record(StandIn_GetController, controller);
    Device* d = Find(S.Controllers, controller);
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
