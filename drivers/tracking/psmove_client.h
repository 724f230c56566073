/*
 * The operations of the tracking service's client library PSMoveClient_CAPI
 * that Orbsense calls, declared by us from their argument lists. The import
 * library comes from psmove_client.def.
 *
 * Results are 32-bit integers, 0 for success. Devices are named by 32-bit
 * identifiers. Of the library's records only what Orbsense reads is laid
 * out; the rest is opaque padding of the right size.
 */
#ifndef ORBSENSE_PSMOVE_CLIENT_H
#define ORBSENSE_PSMOVE_CLIENT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    PSM_SUCCESS = 0
};

/* The HMD list, 36 bytes as the library fills it. */
typedef struct PsmHmdList {
    int32_t FirstId; /* byte 0 */
    unsigned char Unused[28];
    int32_t Count; /* byte 32 */
} PsmHmdList;

/* The controller list, 224 bytes as the library fills it. */
typedef struct PsmControllerList {
    int32_t Ids[2]; /* bytes 0 and 4: the first two controllers */
    unsigned char Unused[212];
    int32_t Count; /* byte 220 */
} PsmControllerList;

/* The library's own controller state record; read by byte offset only. */
typedef struct PsmControllerState PsmControllerState;

int32_t PSM_Initialize(const char* host, const char* port, int32_t timeout);
int32_t PSM_GetControllerList(PsmControllerList* list, int32_t timeout);
int32_t PSM_GetHmdList(PsmHmdList* list, int32_t timeout);
int32_t PSM_AllocateHmdListener(int32_t hmd);
int32_t PSM_StartHmdDataStream(int32_t hmd, uint32_t flags, int32_t timeout);
int32_t PSM_AllocateControllerListener(int32_t controller);
int32_t PSM_StartControllerDataStream(int32_t controller, uint32_t flags, int32_t timeout);
int32_t PSM_Update(void);
int32_t PSM_GetHmdPosition(int32_t hmd, float position[3]);       /* x, y, z */
int32_t PSM_GetHmdOrientation(int32_t hmd, float orientation[4]); /* w, x, y, z */
int32_t PSM_GetControllerPosition(int32_t controller, float position[3]);
int32_t PSM_GetControllerOrientation(int32_t controller, float orientation[4]);
PsmControllerState* PSM_GetController(int32_t controller);
int32_t PSM_StopHmdDataStream(int32_t hmd, int32_t timeout);
int32_t PSM_FreeHmdListener(int32_t hmd);
int32_t PSM_StopControllerDataStream(int32_t controller, int32_t timeout);
int32_t PSM_FreeControllerListener(int32_t controller);
int32_t PSM_Shutdown(void);

#ifdef __cplusplus
}
#define PSM_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define PSM_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

PSM_STATIC_ASSERT(sizeof(PsmHmdList) == 36, "HMD list is 36 bytes");
PSM_STATIC_ASSERT(offsetof(PsmHmdList, Count) == 32, "HMD count at 32");
PSM_STATIC_ASSERT(sizeof(PsmControllerList) == 224, "controller list is 224 bytes");
PSM_STATIC_ASSERT(offsetof(PsmControllerList, Count) == 220, "controller count at 220");

#endif /* ORBSENSE_PSMOVE_CLIENT_H */
