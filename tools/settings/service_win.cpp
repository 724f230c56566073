// Aurxconf service: runs the FreeTrack publisher inside the service process
// itself. Wine starts a prefix's auto-start services with the session (the
// first program of the prefix) and ends them, without a stop request, a few
// seconds after its last ordinary program quits. A service is not an ordinary
// program there, so it never keeps the session alive; a child it started
// would be one, and would keep the game "running" for its launcher.
#include "service_win.h"

#include <windows.h>

#include <string>
#include <vector>

#include "freetrack_win.h"
#include "owners.h"
#include "program_folder.h"
#include "settings_win.h"

namespace aurx::aurxconf {

extern const wchar_t* const kServiceName = L"AurivexFreeTrack";

namespace {

// Beside the program: the Linux command shows it and takes it out again.
const wchar_t* const kLogName = L"service.log";

SERVICE_STATUS_HANDLE g_status = nullptr;
std::vector<std::string> g_args;
int g_result = 0;

void Report(DWORD state, DWORD exitCode = NO_ERROR)
{
    SERVICE_STATUS status = {};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    status.dwWin32ExitCode = exitCode ? ERROR_SERVICE_SPECIFIC_ERROR : NO_ERROR;
    status.dwServiceSpecificExitCode = exitCode;
    SetServiceStatus(g_status, &status);
}

DWORD WINAPI OnControl(DWORD control, DWORD, void*, void*)
{
    switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
        Report(SERVICE_STOP_PENDING);
        StopFreeTrack();
        return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

// The publisher's lines go to the log of this session, started afresh.
aurx::win32::UniqueFile OpenLog()
{
    const std::wstring path = aurx::win32::ProgramFolder() + kLogName;
    aurx::win32::UniqueFile log(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (log) {
        SetStdHandle(STD_OUTPUT_HANDLE, log.Get());
        SetStdHandle(STD_ERROR_HANDLE, log.Get());
        SYSTEMTIME t;
        GetLocalTime(&t);
        char line[96];
        wsprintfA(line, "Aurxconf service started %04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond);
        PrintLine(line);
    }
    return log;
}

void WINAPI ServiceMain(DWORD, wchar_t**)
{
    g_status = RegisterServiceCtrlHandlerExW(kServiceName, OnControl, nullptr);
    if (!g_status)
        return;
    const aurx::win32::UniqueFile log = OpenLog();
    Report(SERVICE_RUNNING);
    Command command;
    command.info = &kFreeTrackCommand;
    command.args = g_args;
    g_result = kFreeTrackCommand.run(command);
    Report(SERVICE_STOPPED, static_cast<DWORD>(g_result));
}

int RunService(const Command& command)
{
    g_args = command.args;
    SERVICE_TABLE_ENTRYW table[] = {{const_cast<wchar_t*>(kServiceName), ServiceMain}, {nullptr, nullptr}};
    if (!StartServiceCtrlDispatcherW(table)) {
        const DWORD error = GetLastError();
        if (error == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT)
            PrintLine(
                "Error: Aurxconf service runs only as a prefix's service (the Linux command installs it); to "
                "publish now, run Aurxconf freetrack.");
        else
            PrintLine("Error: " + SystemMessage(error) + ".");
        return 2;
    }
    return g_result;
}

}  // namespace

// Exit codes: those of freetrack, and 2 when not started as a service.
extern const CommandInfo kServiceCommand = {"service",
                                            0,
                                            0,
                                            "",
                                            "",
                                            false,
                                            false,
                                            "service [--profile NAME] [--rate HZ]\n"
                                            "                        freetrack as a Wine prefix's service "
                                            "(the Linux command\n"
                                            "                        installs it); its lines go to service.log",
                                            RunService,
                                            true};

}  // namespace aurx::aurxconf
