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
DWORD GetStateResult = ERROR_SUCCESS;
DWORD SetStateResult = ERROR_SUCCESS;
bool WritesState = true;
XINPUT_STATE Script = {};
LONG GetStateCalls = 0;
DWORD LastGetStateUser = 0xFFFFFFFF;

LONG LogCount = 0;
XINPUT_VIBRATION Log[kLogSize];
DWORD LogUser[kLogSize];

}  // namespace

extern "C" {

// The pad's next answers. state null: XInputGetState leaves the caller's
// record as it is.
void WINAPI TestPadAnswer(DWORD getResult, const XINPUT_STATE* state, DWORD setResult)
{
    GetStateResult = getResult;
    WritesState = state != nullptr;
    if (state)
        Script = *state;
    SetStateResult = setResult;
}

// Number of XInputGetState calls so far, and the user index of the last.
LONG WINAPI TestPadReads(DWORD* lastUser)
{
    *lastUser = LastGetStateUser;
    return GetStateCalls;
}

// Number of XInputSetState calls so far; the first max records and their
// user indices are copied out.
LONG WINAPI TestPadVibrations(XINPUT_VIBRATION* records, DWORD* users, LONG max)
{
    for (LONG i = 0; i < LogCount && i < max && i < kLogSize; ++i) {
        records[i] = Log[i];
        users[i] = LogUser[i];
    }
    return LogCount;
}

DWORD WINAPI XInputGetState(DWORD user, XINPUT_STATE* state)
{
    ++GetStateCalls;
    LastGetStateUser = user;
    if (user != 0)
        return ERROR_DEVICE_NOT_CONNECTED;
    if (WritesState)
        *state = Script;
    return GetStateResult;
}

DWORD WINAPI XInputSetState(DWORD user, XINPUT_VIBRATION* vibration)
{
    if (LogCount < kLogSize) {
        Log[LogCount] = *vibration;
        LogUser[LogCount] = user;
    }
    ++LogCount;
    return SetStateResult;
}

}  // extern "C"
