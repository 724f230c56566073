#include "console_stop.h"

#include <windows.h>

#include "owners.h"

namespace aurx::win32 {

namespace {

volatile LONG g_requested = 0;
// Set when the loop has left. Made once and kept for the process: a close
// handler may still wait on it when the stop's owner has gone.
UniqueHandle g_left;

BOOL WINAPI OnConsoleEvent(DWORD event)
{
    const bool first = InterlockedExchange(&g_requested, 1) == 0;
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        WaitForSingleObject(g_left.Get(), 1000);
    return first;
}

}  // namespace

ConsoleStop::ConsoleStop()
{
    InterlockedExchange(&g_requested, 0);
    if (!g_left)
        g_left.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ResetEvent(g_left.Get());
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

ConsoleStop::~ConsoleStop()
{
    SetEvent(g_left.Get());
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
}

bool ConsoleStop::Requested() const
{
    return g_requested != 0;
}

}  // namespace aurx::win32
