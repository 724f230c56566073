/*
 * Aurivex: the device records and the driver contract.
 *
 * Every party includes this one header: the API library Aurx, each driver and
 * each client. Parties find each other only by file path and export name, so
 * the layouts, names, types and the x86 call rule below are fixed; do not
 * change them. Plain C, usable from C89 and C++98 on.
 *
 *   Driver authors: export GetHMDData, GetControllersData and
 *   SetControllerData (ordinals 1, 2, 3) with undecorated names: list them
 *   in a .def file (include/driver.def is one) and link it into the DLL.
 *   Client authors: either load Aurx by the path in the registry and
 *   resolve the four functions by name, using the pointer types below (and
 *   define AURX_NO_PROTOTYPES), or link the import library (lib/<arch>/
 *   libAurx.dll.a for MinGW, Aurx.lib for Visual C++) with AURX_IMPORT
 *   defined and call them directly; Windows then loads the Aurx.dll it finds
 *   beside the program or on PATH.
 */
#ifndef AURX_H
#define AURX_H

#include <stddef.h>
#include <stdint.h>

/* x86 builds use the calling convention of the Windows API: the callee
 * removes its arguments (4 bytes for one argument, 8 for two). */
#if defined(_WIN32) && !defined(_WIN64)
#define AURX_CALL __stdcall
#else
#define AURX_CALL
#endif

/* AURX_API: how the prototypes below are linked. A client that links the
 * import library defines AURX_IMPORT, which calls through the import table
 * (__declspec(dllimport)). Everyone else gets nothing: drivers define the
 * three functions themselves, and Aurx is built without it because its .def
 * file is what it exports (dllexport would add the decorated x86 names). */
#if defined(_WIN32) && defined(AURX_IMPORT)
#define AURX_API __declspec(dllimport)
#else
#define AURX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Pose of the head-mounted display. Metres and degrees. 48 bytes. */
typedef struct HMDData {
    double X, Y, Z;          /* position, metres */
    double Yaw, Pitch, Roll; /* angles, degrees, [-180, 180] */
} HMDData;

/* Pose and input of one hand controller. 64 bytes. */
typedef struct ControllerData {
    double X, Y, Z;
    double Yaw, Pitch, Roll;
    uint16_t Buttons; /* bits 1, 2, 4, 8, 16, 32; the rest are 0 */
    /* bytes 50-51: alignment gap. No party writes or reads it. */
    float Trigger;      /* 0 released .. 1 fully pulled */
    float AxisX, AxisY; /* thumb axes, -1 .. 1 */
} ControllerData;

/* Result of every function. Callers treat any non-zero value as "absent". */
enum {
    AURX_OK = 0,       /* device present, record valid, or command taken */
    AURX_NO_DEVICE = 1 /* no such device, or no driver behind Aurx */
};

/* Device numbers for SetCentering; controller indices for SetControllerData. */
enum {
    AURX_HMD = 0,
    AURX_CONTROLLER1 = 1,
    AURX_CONTROLLER2 = 2
};

/* The three driver exports (ordinals 1-3) and Aurx's fourth (ordinal 4). */
typedef int32_t(AURX_CALL *AurxGetHMDData)(HMDData *hmd);
typedef int32_t(AURX_CALL *AurxGetControllersData)(ControllerData *first, ControllerData *second);
/* speed: 0 off .. 255 full; it occupies a whole 4-byte slot on x86. */
typedef int32_t(AURX_CALL *AurxSetControllerData)(int32_t index, uint8_t speed);
/* SetCentering makes the device's latest angles, as the driver delivered
 * them in the latest read of that device, its zero. It returns
 *   1 for every device number when Aurx has no driver;
 *   0 for every device number when it has one: 0 (HMD), 1 and 2 (the
 *     controllers) are re-centred, any other number changes nothing.
 * Centring belongs to the calling process: it lives in the Aurx loaded into
 * that process until it is unloaded, and another process's Aurx (Cursorlook,
 * say) is not re-centred. */
typedef int32_t(AURX_CALL *AurxSetCentering)(int32_t device);

/* Prototypes, for drivers (the first three), for Aurx, and for clients that
 * link the import library (with AURX_IMPORT). Clients that resolve the
 * functions at run time may define AURX_NO_PROTOTYPES. */
#ifndef AURX_NO_PROTOTYPES
AURX_API int32_t AURX_CALL GetHMDData(HMDData *hmd);
AURX_API int32_t AURX_CALL GetControllersData(ControllerData *first, ControllerData *second);
AURX_API int32_t AURX_CALL SetControllerData(int32_t index, uint8_t speed);
AURX_API int32_t AURX_CALL SetCentering(int32_t device);
#endif

#ifdef __cplusplus
}
#endif

/* A compile-time check in every language mode: the keyword where there is
 * one (C11, C++11), else a typedef of an array whose size turns negative. */
#if defined(__cplusplus) && (__cplusplus >= 201103L || (defined(_MSC_VER) && _MSC_VER >= 1600))
#define AURX_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define AURX_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#else
#define AURX_STATIC_ASSERT_NAME2(line) AurxStaticAssert##line
#define AURX_STATIC_ASSERT_NAME(line) AURX_STATIC_ASSERT_NAME2(line)
#define AURX_STATIC_ASSERT(cond, msg) typedef char AURX_STATIC_ASSERT_NAME(__LINE__)[(cond) ? 1 : -1]
#endif

/* Byte positions are part of the interface, in x64 and x86 builds alike. */
AURX_STATIC_ASSERT(sizeof(HMDData) == 48, "HMDData is 48 bytes");
AURX_STATIC_ASSERT(offsetof(HMDData, Yaw) == 24, "HMDData.Yaw at 24");
AURX_STATIC_ASSERT(offsetof(HMDData, Roll) == 40, "HMDData.Roll at 40");
AURX_STATIC_ASSERT(sizeof(ControllerData) == 64, "ControllerData is 64 bytes");
AURX_STATIC_ASSERT(offsetof(ControllerData, Yaw) == 24, "ControllerData.Yaw at 24");
AURX_STATIC_ASSERT(offsetof(ControllerData, Buttons) == 48, "Buttons at 48");
AURX_STATIC_ASSERT(offsetof(ControllerData, Trigger) == 52, "Trigger at 52");
AURX_STATIC_ASSERT(offsetof(ControllerData, AxisX) == 56, "AxisX at 56");
AURX_STATIC_ASSERT(offsetof(ControllerData, AxisY) == 60, "AxisY at 60");

#endif /* AURX_H */
