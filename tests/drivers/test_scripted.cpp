// TestScripted: a driver whose answers the test sets through extra exports.
// Tests load it by the same path as Aurx does, so both share one module.
// A client in a process of its own is scripted through shared memory
// instead (shared_script.h).
#include "aurx.h"
#include "shared_script.h"

static HMDData g_hmd;
static ControllerData g_first, g_second;
static int32_t g_readResult;
static int32_t g_rumbleResult;
static int32_t g_lastIndex = -1, g_lastSpeed = -1, g_rumbleCalls;
static volatile LONG g_controllerReads;

extern "C" {

void AURX_CALL TestScript(const HMDData* hmd, const ControllerData* first, const ControllerData* second,
                          int32_t readResult, int32_t rumbleResult)
{
    g_hmd = *hmd;
    g_first = *first;
    g_second = *second;
    g_readResult = readResult;
    g_rumbleResult = rumbleResult;
}

// GetControllersData calls so far in this process: a reader's passes, for
// a test that must see it make some before it says nothing happened.
int32_t AURX_CALL TestReads()
{
    return InterlockedCompareExchange(&g_controllerReads, 0, 0);
}

int32_t AURX_CALL TestRumbleLog(int32_t* index, int32_t* speed)
{
    *index = g_lastIndex;
    *speed = g_lastSpeed;
    return g_rumbleCalls;
}

// The block named by the environment, looked up on the first read.
static bool g_sharedLooked;
static aurx::test::SharedScript* g_shared;

static aurx::test::SharedScript* SharedBlock()
{
    if (!g_sharedLooked) {
        g_sharedLooked = true;
        wchar_t name[128];
        DWORD n = GetEnvironmentVariableW(aurx::test::kScriptVariable, name, 128);
        HANDLE mapping = n > 0 && n < 128 ? OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name) : nullptr;
        if (mapping)  // kept open for the life of the process
            g_shared = static_cast<aurx::test::SharedScript*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    }
    return g_shared;
}

int32_t AURX_CALL GetHMDData(HMDData* hmd)
{
    if (aurx::test::SharedScript* shared = SharedBlock()) {
        *hmd = HMDData();
        hmd->Pitch = aurx::test::DoubleOf(aurx::test::Load(&shared->pitchBits));
        hmd->Roll = aurx::test::DoubleOf(aurx::test::Load(&shared->rollBits));
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        InterlockedExchange64(&shared->lastCallTicks, now.QuadPart);
        InterlockedIncrement64(&shared->calls);
        return static_cast<int32_t>(aurx::test::Load(&shared->readResult));
    }
    *hmd = g_hmd;
    return g_readResult;
}

// Field by field: a driver never writes the gap after Buttons.
static void CopyController(ControllerData* to, const ControllerData& from)
{
    to->X = from.X;
    to->Y = from.Y;
    to->Z = from.Z;
    to->Yaw = from.Yaw;
    to->Pitch = from.Pitch;
    to->Roll = from.Roll;
    to->Buttons = from.Buttons;
    to->Trigger = from.Trigger;
    to->AxisX = from.AxisX;
    to->AxisY = from.AxisY;
}

int32_t AURX_CALL GetControllersData(ControllerData* first, ControllerData* second)
{
    InterlockedIncrement(&g_controllerReads);
    CopyController(first, g_first);
    CopyController(second, g_second);
    return g_readResult;
}

int32_t AURX_CALL SetControllerData(int32_t index, uint8_t speed)
{
    g_lastIndex = index;
    g_lastSpeed = speed;
    ++g_rumbleCalls;
    return g_rumbleResult;
}

}  // extern "C"
