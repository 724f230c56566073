// A scriptable stand-in for the tracking service's client library, for
// tests only: devices, refusals, poses, controller state values, a delay in
// PSM_Update, and a log of the calls. Built as PSMoveClient_CAPI.dll for the
// Wine tests (the extra StandIn_ exports below) and linked directly into the
// native tests.
//
// Scripted poses and state values take effect in the next PSM_Update, as
// the real library's data does.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum StandInOp {
    StandIn_Initialize = 1,
    StandIn_GetControllerList,
    StandIn_GetHmdList,
    StandIn_AllocateHmdListener,
    StandIn_StartHmdDataStream,
    StandIn_AllocateControllerListener,
    StandIn_StartControllerDataStream,
    StandIn_Update,
    StandIn_GetHmdPosition,
    StandIn_GetHmdOrientation,
    StandIn_GetControllerPosition,
    StandIn_GetControllerOrientation,
    StandIn_GetController,
    StandIn_StopHmdDataStream,
    StandIn_FreeHmdListener,
    StandIn_StopControllerDataStream,
    StandIn_FreeControllerListener,
    StandIn_Shutdown,
    StandIn_OpCount
};

/* One logged call. A is the timeout, or the port for PSM_Initialize and the
 * flags for the stream starts; B the timeout of those three. Id is -1 for
 * calls without a device. The per-cycle calls (PSM_Update and the five
 * reads) are only counted, unless they come after a stop, free or shutdown
 * call: then they are logged too, so an overlap shows in the order. */
typedef struct StandInCall {
    int32_t op, id, a, b;
} StandInCall;

enum {
    StandIn_StateSize = 1024,
    StandIn_LogSize = 256
};

/* Back to the start: service reachable, no device, nothing refused, no
 * delay, empty log and counts. */
void StandIn_Reset(void);
void StandIn_SetReachable(int32_t reachable);
/* Up to 8 identifiers each, written into the lists in this order. */
void StandIn_SetDevices(int32_t hmdCount, const int32_t* hmdIds, int32_t controllerCount, const int32_t* controllerIds);
/* The listener or stream operation `op` answers 1 for device `id`. */
void StandIn_Refuse(int32_t op, int32_t id);
void StandIn_SetPose(int32_t hmd, int32_t id, const float position[3], const float orientation[4]);
void StandIn_SetState(int32_t controller, int32_t offset, const void* bytes, int32_t size);
/* PSM_Update takes this long (shortened at once when lowered). */
void StandIn_SetUpdateDelay(int32_t milliseconds);
void StandIn_SetInitializeDelay(int32_t milliseconds);
/* Every PSM_Update then moves each device to (n, n, n) with n its update
 * number modulo 10000, puts n modulo 256 into the trigger byte and n's
 * lowest bit into the state at 880: a reader that mixes two cycles sees
 * unequal coordinates or inputs that do not match the position. */
void StandIn_SetAnimate(int32_t on);
/* A std::atomic<uint32_t> on a cache line of its own that PSM_Update, on
 * the polling thread, writes on every animated cycle: for measuring what
 * bringing one changed line over from that thread's core costs. */
const void* StandIn_CycleLine(void);
/* Copies up to max logged calls; returns how many there are. */
int32_t StandIn_Calls(StandInCall* out, int32_t max);
/* Calls of op for device id (-1: for any device) since the reset. */
int64_t StandIn_Count(int32_t op, int32_t id);

const char* StandIn_OpName(int32_t op);

typedef void (*StandInResetFn)(void);
typedef void (*StandInSetReachableFn)(int32_t);
typedef void (*StandInSetDevicesFn)(int32_t, const int32_t*, int32_t, const int32_t*);
typedef void (*StandInRefuseFn)(int32_t, int32_t);
typedef void (*StandInSetPoseFn)(int32_t, int32_t, const float*, const float*);
typedef void (*StandInSetStateFn)(int32_t, int32_t, const void*, int32_t);
typedef void (*StandInSetDelayFn)(int32_t);
typedef void (*StandInSetAnimateFn)(int32_t);
typedef const void* (*StandInCycleLineFn)(void);
typedef int32_t (*StandInCallsFn)(StandInCall*, int32_t);
typedef int64_t (*StandInCountFn)(int32_t, int32_t);
typedef const char* (*StandInOpNameFn)(int32_t);

#ifdef __cplusplus
}
#endif
