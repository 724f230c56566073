// A stand-in for xinput1_3.dll: gamepad 0 answers what the test scripts, and
// every vibration record it is sent is logged. Tests load it by the same
// path as the driver does, so both share one module.
//
// Declared from the system's <xinput.h>, not from the driver's own records,
// so a layout mistake in the driver shows as wrong values.
#include <windows.h>
#include <xinput.h>

namespace {

const int kLogSize = 64;

// Until scripted: a connected pad with nothing pressed.
DWORD g_getStateResult = ERROR_SUCCESS;
DWORD g_setStateResult = ERROR_SUCCESS;
bool g_writesState = true;
XINPUT_STATE g_script = {};
LONG g_getStateCalls = 0;
DWORD g_lastGetStateUser = 0xFFFFFFFF;

LONG g_logCount = 0;
XINPUT_VIBRATION g_log[kLogSize];
DWORD g_logUser[kLogSize];

// A test that drives pad 0 of another process names a mapping of one
// XINPUT_STATE in AURX_TEST_PAD; that process's pad 0 then answers from it.
const XINPUT_STATE* SharedPad()
{
    static const XINPUT_STATE* const shared = []() -> const XINPUT_STATE* {
        wchar_t name[128];
        const DWORD n = GetEnvironmentVariableW(L"AURX_TEST_PAD", name, 128);
        if (n == 0 || n >= 128)
            return nullptr;
        HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, name);  // kept to the end
        return mapping ? static_cast<const XINPUT_STATE*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0)) : nullptr;
    }();
    return shared;
}

}  // namespace

extern "C" {

// The pad's next answers. state null: XInputGetState leaves the caller's
// record as it is.
void WINAPI TestPadAnswer(DWORD getResult, const XINPUT_STATE* state, DWORD setResult)
{
    g_getStateResult = getResult;
    g_writesState = state != nullptr;
    if (state)
        g_script = *state;
    g_setStateResult = setResult;
}

// Number of XInputGetState calls so far, and the user index of the last.
LONG WINAPI TestPadReads(DWORD* lastUser)
{
    *lastUser = g_lastGetStateUser;
    return g_getStateCalls;
}

// Number of XInputSetState calls so far; the first max records and their
// user indices are copied out.
LONG WINAPI TestPadVibrations(XINPUT_VIBRATION* records, DWORD* users, LONG max)
{
    for (LONG i = 0; i < g_logCount && i < max && i < kLogSize; ++i) {
        records[i] = g_log[i];
        users[i] = g_logUser[i];
    }
    return g_logCount;
}

DWORD WINAPI XInputGetState(DWORD user, XINPUT_STATE* state)
{
    ++g_getStateCalls;
    g_lastGetStateUser = user;
    if (user != 0)
        return ERROR_DEVICE_NOT_CONNECTED;
    if (const XINPUT_STATE* shared = SharedPad()) {
        *state = *shared;
        return ERROR_SUCCESS;
    }
    if (g_writesState)
        *state = g_script;
    return g_getStateResult;
}

DWORD WINAPI XInputSetState(DWORD user, XINPUT_VIBRATION* vibration)
{
    if (g_logCount < kLogSize) {
        g_log[g_logCount] = *vibration;
        g_logUser[g_logCount] = user;
    }
    ++g_logCount;
    return g_setStateResult;
}

}  // extern "C"
