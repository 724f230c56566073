// Child processes of the window: the settings tool run to its end within a
// time limit, and Cursorlook and the FreeTrack publisher, owned for as long
// as the window runs.
#pragma once
#include <windows.h>

#include <string>

#include "child_process.h"
#include "encoding.h"
#include "owners.h"
#include "program_folder.h"
#include "words.h"

namespace aurx::window {

// Runs "exe args" with its output collected, killed at the time limit, so
// a driver that never returns cannot hold the caller. Every child, this and
// the owned ones below, is in one job object that ends it when the
// window's process ends, however that happens.
ToolRun RunTool(const std::wstring& exe, const std::wstring& args, DWORD seconds);

// A child whose output arrives as messages to a window: outputMessage with
// lParam a new std::string (the receiver deletes it), then exitedMessage
// with wParam the exit code and lParam its process id.
class OwnedProcess {
public:
    OwnedProcess() = default;
    ~OwnedProcess();
    OwnedProcess(const OwnedProcess&) = delete;
    OwnedProcess& operator=(const OwnedProcess&) = delete;

    // False with the system error when it could not start. With input, its
    // standard input is a pipe that Send writes to.
    bool Start(const std::wstring& exe, const std::wstring& args, HWND notify, UINT outputMessage, UINT exitedMessage,
               DWORD* error, bool input = false);
    // Writes to its standard input; false without one or when it is gone.
    bool Send(const std::string& line);
    // Ends it and waits (bounded) until it is gone; with stopLine, sends
    // that first and gives it a moment to end by itself.
    void Stop(const char* stopLine = nullptr);
    bool Running() const { return pid_ != 0; }
    DWORD Pid() const { return pid_; }
    // Called on exitedMessage (lParam the child's id): forgets the process,
    // unless a newer one runs by now.
    void Exited(DWORD pid);

private:
    static DWORD WINAPI ReadLoop(LPVOID self);
    void Close();
    aurx::win32::ChildProcess child_;
    aurx::win32::UniqueHandle reader_;
    HWND notify_ = nullptr;
    UINT outputMessage_ = 0, exitedMessage_ = 0;
    DWORD pid_ = 0;
};

using aurx::win32::ProgramFolder;
using aurx::win32::Utf8FromWide;
using aurx::win32::WideFromUtf8;

}  // namespace aurx::window
