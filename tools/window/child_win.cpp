/*
 * Runs children in two ways: RunTool blocks its caller until the child ends or its time is up,
 * while OwnedProcess keeps one child and a reader thread that posts its output and end to a
 * window. A nonzero pid_ is what counts as running, so it stays set after the child has ended,
 * until Exited or Stop clears it.
 */
#include "child_win.h"

namespace aurx::window {

namespace {

aurx::win32::ChildOptions Options(const std::wstring& exe, const std::wstring& args, bool input)
{
    aurx::win32::ChildOptions o;
    o.program = exe;
    o.arguments = args;
    // With the last backslash kept: C:\A\tool.exe gives C:\A\. Without one, npos + 1 wraps to 0
    // and the folder is empty.
    o.folder = exe.substr(0, exe.find_last_of(L'\\') + 1);
    o.input = input;
    return o;
}

}  // namespace

ToolRun RunTool(const std::wstring& exe, const std::wstring& args, DWORD seconds)
{
    ToolRun run{ToolRun::Outcome::NotStarted, 0, {}, seconds};
    if (GetFileAttributesW(exe.c_str()) == INVALID_FILE_ATTRIBUTES)
        return run;
    aurx::win32::ChildRun r = aurx::win32::RunChild(Options(exe, args, false), seconds * 1000);
    run.outcome = r.outcome == aurx::win32::ChildRun::Outcome::Finished   ? ToolRun::Outcome::Finished
                  : r.outcome == aurx::win32::ChildRun::Outcome::TimedOut ? ToolRun::Outcome::TimedOut
                                                                          : ToolRun::Outcome::NotStarted;
    run.exitCode = r.exitCode;
    run.output = std::move(r.output);
    return run;
}

OwnedProcess::~OwnedProcess()
{
    Stop();
}

bool OwnedProcess::Start(const std::wstring& exe, const std::wstring& args, HWND notify, UINT outputMessage,
                         UINT exitedMessage, DWORD* error, bool input)
{
    if (Running())
        return true;
    *error = child_.Start(Options(exe, args, input));
    if (*error)
        return false;
    // All set before the thread starts, because ReadLoop reads them without a lock.
    pid_ = child_.Pid();
    notify_ = notify;
    outputMessage_ = outputMessage;
    exitedMessage_ = exitedMessage;
    reader_.Reset(CreateThread(nullptr, 0, ReadLoop, this, 0, nullptr));
    return true;
}

// Passes the child's words on as they come, then its end.
DWORD WINAPI OwnedProcess::ReadLoop(LPVOID p)
{
    auto* self = static_cast<OwnedProcess*>(p);
    for (;;) {
        // Whether it ended is asked before the last read, so nothing it
        // wrote is lost.
        const bool ended = WaitForSingleObject(self->child_.Process(), 20) == WAIT_OBJECT_0;
        std::string words;
        self->child_.Drain(&words);
        if (!words.empty())
            PostMessageW(self->notify_, self->outputMessage_, 0, reinterpret_cast<LPARAM>(new std::string(words)));
        if (ended)
            break;
    }
    PostMessageW(self->notify_, self->exitedMessage_, self->child_.ExitCode(), static_cast<LPARAM>(self->pid_));
    return 0;
}

bool OwnedProcess::Send(const std::string& line)
{
    return Running() && child_.Write(line);
}

void OwnedProcess::Stop(const char* stopLine)
{
    if (!Running())
        return;
    // Asked first, where the child listens; ended after a moment regardless.
    if (stopLine && Send(stopLine))
        WaitForSingleObject(child_.Process(), 2000);
    child_.Terminate(0);
    Close();
}

// After Stop the reader's exit message still arrives; by then pid_ is 0 or a newer child's, so the
// comparison leaves that child alone.
void OwnedProcess::Exited(DWORD pid)
{
    if (pid == pid_)
        Close();
}

void OwnedProcess::Close()
{
    // The reader uses child_ and pid_, so it gets up to 5 s to finish before they are given up.
    if (reader_)
        WaitForSingleObject(reader_.Get(), 5000);
    reader_.Reset();
    pid_ = 0;
}

}  // namespace aurx::window
