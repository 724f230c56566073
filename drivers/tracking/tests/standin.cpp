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

// Per table, so up to eight HMDs and eight controllers.
const int kMaxDevices = 8;
const int kCountedIds = 64;  // counts per identifier 0..63, the rest in one bucket

// Two copies of the data: the setters write the scripted one and PSM_Update moves it to the one
// that is read. A script change therefore shows up from the next update on, as new device data
// would.
struct Device {
    int32_t id;
    float position[3], orientation[4];          // as the reads return them
    float nextPosition[3], nextOrientation[4];  // scripted, taken by PSM_Update
    unsigned char state[StandIn_StateSize];     // handed out by PSM_GetController
    unsigned char nextState[StandIn_StateSize];
};

// The two numbers are independent. Setting a pose for an unlisted id raises the used entries
// alone, and a test may script a count larger than the entries that exist.
struct Table {
    int32_t count;  // as listed
    int used;       // entries in Devices
    Device devices[kMaxDevices];
};

// Must remain plain data whose zero bytes are a usable default, because StandIn_Reset clears it
// with memset. That is why the first flag is stored in the negative.
struct Script {
    bool unreachable;  // zero: reachable
    Table hmds, controllers;
    int refusedCount;
    int32_t refused[16][2];
    bool animate;
    uint32_t updates;
    bool tearingDown;
    // All calls meant for the log, including those that no longer fitted into it.
    int32_t logCount;
    StandInCall log[StandIn_LogSize];
    int64_t counts[StandIn_OpCount][kCountedIds + 1];
};

std::mutex g_lock;
Script g_script;  // under g_lock
// Outside the lock, so that a test can change a delay while another thread is waiting in it.
std::atomic<int32_t> g_updateDelay{0}, g_initializeDelay{0};
// Written by PSM_Update on every animated cycle; a cache line of its own.
struct alignas(64) CycleLine {
    std::atomic<uint32_t> Value{0};
};
CycleLine g_cycleLine;

// The caller holds g_lock, as for the helpers down to IsRefused. Returns null for an unknown id.
Device* Find(Table& t, int32_t id)
{
    for (int i = 0; i < t.used; ++i)
        if (t.devices[i].id == id)
            return &t.devices[i];
    return nullptr;
}

// A new device starts with all-zero pose and state, so its orientation is not a rotation until one
// is scripted. Returns null once the table is full.
Device* FindOrAdd(Table& t, int32_t id)
{
    if (Device* d = Find(t, id))
        return d;
    if (t.used == kMaxDevices)
        return nullptr;
    Device* d = &t.devices[t.used++];
    std::memset(d, 0, sizeof *d);
    d->id = id;
    return d;
}

// Relies on the order of the operation numbers: the update and the five device reads lie next to
// each other.
bool IsPerCycle(int32_t op)
{
    return op >= StandIn_Update && op <= StandIn_GetController;
}

// Counts every call but logs selectively. A polling thread would soon fill the log, so per-cycle
// calls are left out until the first teardown call; from then on they are logged, which exposes
// polling that outlives the start of the unload.
void Record(int32_t op, int32_t id, int32_t a = 0, int32_t b = 0)
{
    // Ids from 64 up, and the -1 of calls without a device, share the last bucket.
    g_script.counts[op][id >= 0 && id < kCountedIds ? id : kCountedIds]++;
    // Holds for the stop, free and shutdown calls, which have the highest numbers. The flag stays
    // set until the next reset.
    if (op >= StandIn_StopHmdDataStream)
        g_script.tearingDown = true;
    if (IsPerCycle(op) && !g_script.tearingDown)
        return;
    if (g_script.logCount < StandIn_LogSize)
        g_script.log[g_script.logCount] = StandInCall{op, id, a, b};
    // Goes on counting past the log's capacity, so a reader can tell that entries were dropped.
    g_script.logCount++;
}

bool IsRefused(int32_t op, int32_t id)
{
    for (int i = 0; i < g_script.refusedCount; ++i)
        if (g_script.refused[i][0] == op && g_script.refused[i][1] == id)
            return true;
    return false;
}

// Sleeps in steps of about a millisecond and rereads the setting each time, so shortening the
// delay also releases a waiting caller. Zero returns without sleeping.
void Delay(const std::atomic<int32_t>& milliseconds)
{
    auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(milliseconds.load()))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The ids lie at the start of the list, four bytes each; index 2 goes to byte 8.
void WriteId(unsigned char* list, int index, int32_t id)
{
    std::memcpy(list + 4 * index, &id, sizeof id);
}

// The call is recorded before the refusal is looked up, so refused attempts appear in the log as
// well.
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

// An unknown id is still counted, but leaves the caller's buffer untouched. The table comes in by
// reference and is only looked into under the lock.
void Read(Table& t, int32_t op, int32_t id, float* out, bool orientation)
{
    std::lock_guard<std::mutex> hold(g_lock);
    Record(op, id);
    if (Device* d = Find(t, id))
        std::memcpy(out, orientation ? d->orientation : d->position, (orientation ? 4 : 3) * sizeof(float));
}

// Overwrites the current data, not the scripted, with values that all follow from one cycle
// number, so a reader can tell whether its data comes from a single cycle. For n = 300 each
// position component is 300, the trigger byte 300 & 255 = 44 and the state at 880 is 0.
void Animate(Device& d, uint32_t n, bool controller)
{
    for (float& p : d.position)
        p = static_cast<float>(n);
    if (!controller)
        return;
    d.state[900] = static_cast<unsigned char>(n & 255);
    const int32_t pressed = static_cast<int32_t>(n & 1);
    std::memcpy(d.state + 880, &pressed, sizeof pressed);
}

}  // namespace

extern "C" {

// Forgets devices, refusals, log, counts and both delays. The cycle line keeps its last value.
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
    g_script.unreachable = reachable == 0;
}

// Stores the counts as given but adds at most eight devices of each kind. Devices already in the
// table stay there with their data, so a reset is needed before a different set is listed.
void StandIn_SetDevices(int32_t hmdCount, const int32_t* hmdIds, int32_t controllerCount, const int32_t* controllerIds)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_script.hmds.count = hmdCount;
    g_script.controllers.count = controllerCount;
    for (int i = 0; i < hmdCount && i < kMaxDevices; ++i)
        FindOrAdd(g_script.hmds, hmdIds[i]);
    for (int i = 0; i < controllerCount && i < kMaxDevices; ++i)
        FindOrAdd(g_script.controllers, controllerIds[i]);
}

void StandIn_Refuse(int32_t op, int32_t id)
{
    std::lock_guard<std::mutex> hold(g_lock);
    // Refusals beyond the sixteenth are dropped.
    if (g_script.refusedCount < 16) {
        g_script.refused[g_script.refusedCount][0] = op;
        g_script.refused[g_script.refusedCount][1] = id;
        g_script.refusedCount++;
    }
}

void StandIn_SetPose(int32_t hmd, int32_t id, const float position[3], const float orientation[4])
{
    std::lock_guard<std::mutex> hold(g_lock);
    // An id not seen before is added, so a pose can be scripted for a device that is not listed.
    if (Device* d = FindOrAdd(hmd ? g_script.hmds : g_script.controllers, id)) {
        std::memcpy(d->nextPosition, position, sizeof d->nextPosition);
        std::memcpy(d->nextOrientation, orientation, sizeof d->nextOrientation);
    }
}

void StandIn_SetState(int32_t controller, int32_t offset, const void* bytes, int32_t size)
{
    std::lock_guard<std::mutex> hold(g_lock);
    Device* d = FindOrAdd(g_script.controllers, controller);
    // A range that does not fit inside the state record is ignored as a whole rather than cut
    // short.
    if (d && offset >= 0 && size >= 0 && offset + size <= StandIn_StateSize)
        std::memcpy(d->nextState + offset, bytes, static_cast<size_t>(size));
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
    g_script.animate = on != 0;
}

// Gives the address itself, so a test can watch for new cycles without a call or the lock.
const void* StandIn_CycleLine(void)
{
    return &g_cycleLine.Value;
}

// Copies at most `max` entries but returns the full number of logged calls, which can be larger
// than both `max` and the log's capacity.
int32_t StandIn_Calls(StandInCall* out, int32_t max)
{
    std::lock_guard<std::mutex> hold(g_lock);
    const int32_t kept = g_script.logCount < StandIn_LogSize ? g_script.logCount : StandIn_LogSize;
    for (int32_t i = 0; i < kept && i < max; ++i)
        out[i] = g_script.log[i];
    return g_script.logCount;
}

// A negative id sums over all devices, which is the way to ask for calls recorded without one. An
// operation number out of range gives 0.
int64_t StandIn_Count(int32_t op, int32_t id)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (op <= 0 || op >= StandIn_OpCount)
        return 0;
    if (id >= 0)
        return g_script.counts[op][id < kCountedIds ? id : kCountedIds];
    int64_t sum = 0;
    for (int64_t c : g_script.counts[op])
        sum += c;
    return sum;
}

// The names are indexed by operation number and must keep the order of that enumeration.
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
    // Waits before taking the lock; otherwise the other calls and the test's own queries would be
    // blocked for the whole delay.
    Delay(g_initializeDelay);
    std::lock_guard<std::mutex> hold(g_lock);
    // The port is logged as a number, and -1 takes its place when no host is given.
    Record(StandIn_Initialize, -1, host ? std::atoi(port) : -1, timeout);
    return g_script.unreachable ? 1 : PSM_SUCCESS;
}

int32_t PSM_GetControllerList(PsmControllerList* list, int32_t timeout)
{
    std::lock_guard<std::mutex> hold(g_lock);
    Record(StandIn_GetControllerList, -1, timeout);
    auto bytes = reinterpret_cast<unsigned char*>(list);
    // Writes no more ids than there are entries, while the count below is reported as scripted,
    // even when it is larger.
    for (int i = 0; i < g_script.controllers.count && i < g_script.controllers.used; ++i)
        WriteId(bytes, i, g_script.controllers.devices[i].id);
    list->Count = g_script.controllers.count;
    return PSM_SUCCESS;
}

int32_t PSM_GetHmdList(PsmHmdList* list, int32_t timeout)
{
    std::lock_guard<std::mutex> hold(g_lock);
    Record(StandIn_GetHmdList, -1, timeout);
    auto bytes = reinterpret_cast<unsigned char*>(list);
    for (int i = 0; i < g_script.hmds.count && i < g_script.hmds.used; ++i)
        WriteId(bytes, i, g_script.hmds.devices[i].id);
    list->Count = g_script.hmds.count;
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

// One cycle: wait, then under the lock move the scripted data of all devices into the readable
// copies. The lock keeps a position or orientation read from seeing a half-copied device.
int32_t PSM_Update(void)
{
    Delay(g_updateDelay);
    std::lock_guard<std::mutex> hold(g_lock);
    Record(StandIn_Update, -1);
    // Wraps at 10000, so the number stays small enough to be exact as a float position.
    const uint32_t n = ++g_script.updates % 10000;
    // Stored before the devices are changed, but with the lock held, so a device read begun after
    // seeing the number waits until this cycle's data is complete.
    if (g_script.animate)
        g_cycleLine.Value.store(n, std::memory_order_release);
    for (Table* t : {&g_script.hmds, &g_script.controllers}) {
        for (int i = 0; i < t->used; ++i) {
            Device& d = t->devices[i];
            std::memcpy(d.position, d.nextPosition, sizeof d.position);
            std::memcpy(d.orientation, d.nextOrientation, sizeof d.orientation);
            std::memcpy(d.state, d.nextState, sizeof d.state);
            // Must follow the copies, which would otherwise overwrite the animated values.
            if (g_script.animate)
                Animate(d, n, t == &g_script.controllers);
        }
    }
    return PSM_SUCCESS;
}

// Reports success even for an unknown id, as the other three pose reads do; the buffer is then
// left as it was.
int32_t PSM_GetHmdPosition(int32_t hmd, float position[3])
{
    Read(g_script.hmds, StandIn_GetHmdPosition, hmd, position, false);
    return PSM_SUCCESS;
}

int32_t PSM_GetHmdOrientation(int32_t hmd, float orientation[4])
{
    Read(g_script.hmds, StandIn_GetHmdOrientation, hmd, orientation, true);
    return PSM_SUCCESS;
}

int32_t PSM_GetControllerPosition(int32_t controller, float position[3])
{
    Read(g_script.controllers, StandIn_GetControllerPosition, controller, position, false);
    return PSM_SUCCESS;
}

int32_t PSM_GetControllerOrientation(int32_t controller, float orientation[4])
{
    Read(g_script.controllers, StandIn_GetControllerOrientation, controller, orientation, true);
    return PSM_SUCCESS;
}

// Returns a pointer into the table, not a copy. The lock is released on return, and the next
// PSM_Update rewrites the bytes in place, so they hold still only until then. An unknown id gives
// null.
PsmControllerState* PSM_GetController(int32_t controller)
{
    std::lock_guard<std::mutex> hold(g_lock);
    Record(StandIn_GetController, controller);
    Device* d = Find(g_script.controllers, controller);
    return d ? reinterpret_cast<PsmControllerState*>(d->state) : nullptr;
}

// Teardown calls cannot be refused, and the first one switches the logging of per-cycle calls on.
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
