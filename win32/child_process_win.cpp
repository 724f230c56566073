/*
 * Runs child processes with their standard streams on pipes or NUL, polling the output instead of
 * blocking on a read. Start clears what the object held, creates the child suspended, puts it in
 * the shared job and lets it run. After that ReadLine and Wait both alternate Drain with a short
 * wait on the process handle. ReadLine gathers bytes in pending_, while Wait hands them straight
 * to its caller, so text already in pending_ does not appear in Wait's output. RunChild chains
 * Start, Wait and Terminate.
 */
#include "child_process.h"

#include <vector>

namespace aurx::win32 {

namespace {

// Inheritable pipe ends exist only while this is held, so no other child
// started meanwhile inherits one and keeps a pipe open.
SRWLOCK g_spawn = SRWLOCK_INIT;

HANDLE ChildJob()
{
    // Made once, on the first call, and never closed here: the system closes the handle when this
    // process ends, and that close is what kills the children. Null when the job could not be
    // made; Start then skips the assignment.
    static const HANDLE job = [] {
        HANDLE j = CreateJobObjectW(nullptr, nullptr);
        if (j) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            SetInformationJobObject(j, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        }
        return j;
    }();
    return job;
}

ULONGLONG Deadline(DWORD timeoutMs)
{
    // The sum is 64-bit, so it does not wrap. INFINITE gets no special case: it means about 49.7
    // days.
    return GetTickCount64() + timeoutMs;
}

}  // namespace

DWORD ChildProcess::Start(const ChildOptions& o)
{
    // Must come before process_ is reset, since it needs the handle to end the previous child. It
    // closes input_ too.
    Terminate();
    process_.Reset();
    output_.Reset();
    pid_ = 0;
    pending_.clear();
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    AcquireSRWLockExclusive(&g_spawn);
    UniqueHandle childIn, childOut;
    UniqueFile nul(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr));
    DWORD error = 0;
    if ((o.input && !CreatePipe(childIn.Put(), input_.Put(), &inherit, 0)) ||
        (o.output && !CreatePipe(output_.Put(), childOut.Put(), &inherit, 0))) {
        error = GetLastError();
    } else {
        // Only the child's ends are inherited.
        if (input_)
            SetHandleInformation(input_.Get(), HANDLE_FLAG_INHERIT, 0);
        if (output_)
            SetHandleInformation(output_.Get(), HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = o.input ? childIn.Get() : nul.Get();
        si.hStdOutput = si.hStdError = o.output ? childOut.Get() : nul.Get();
        std::wstring line = L"\"" + o.program + L"\"" + (o.arguments.empty() ? L"" : L" " + o.arguments);
        // CreateProcessW may write into its command line, so it gets a mutable copy with its own
        // terminating zero.
        std::vector<wchar_t> buf(line.begin(), line.end());
        buf.push_back(0);
        PROCESS_INFORMATION pi = {};
        const DWORD flags = CREATE_SUSPENDED | (o.hidden ? CREATE_NO_WINDOW : 0);
        if (!CreateProcessW(o.program.c_str(), buf.data(), nullptr, nullptr, TRUE, flags, nullptr,
                            o.folder.empty() ? nullptr : o.folder.c_str(), &si, &pi)) {
            error = GetLastError();
        } else {
            // In the job before it runs a single instruction; where jobs do
            // not nest (Windows 7 inside another job) it runs without.
            if (HANDLE job = ChildJob())
                AssignProcessToJobObject(job, pi.hProcess);
            const UniqueHandle thread(pi.hThread);
            ResumeThread(thread.Get());
            process_.Reset(pi.hProcess);
            pid_ = pi.dwProcessId;
        }
    }
    ReleaseSRWLockExclusive(&g_spawn);
    if (error) {
        input_.Reset();
        output_.Reset();
    }
    return error;
}

bool ChildProcess::Running() const
{
    // Asks the handle, not the exit code: a child may itself exit with 259, the value of
    // STILL_ACTIVE.
    return process_ && WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT;
}

bool ChildProcess::Write(const std::string& text)
{
    DWORD n = 0;
    return input_ && WriteFile(input_.Get(), text.data(), static_cast<DWORD>(text.size()), &n, nullptr) &&
           n == text.size();
}

void ChildProcess::Drain(std::string* out)
{
    DWORD available = 0;
    // ReadFile would block on an empty pipe, so each read is capped at what the peek reported:
    // 10000 waiting bytes go as 4096, 4096 and 1808.
    while (output_ && PeekNamedPipe(output_.Get(), nullptr, 0, nullptr, &available, nullptr) && available > 0) {
        char buf[4096];
        DWORD n = 0;
        if (!ReadFile(output_.Get(), buf, available < sizeof buf ? available : sizeof buf, &n, nullptr) || n == 0)
            return;
        out->append(buf, n);
    }
}

ChildWait ChildProcess::ReadLine(std::string* line, DWORD timeoutMs)
{
    const ULONGLONG deadline = Deadline(timeoutMs);
    for (;;) {
        Drain(&pending_);
        const size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            *line = pending_.substr(0, end && pending_[end - 1] == '\r' ? end - 1 : end);
            // Keeps what follows the line for the next call: "ab\r\ncd" returns "ab" and leaves
            // "cd".
            pending_.erase(0, end + 1);
            return ChildWait::Line;
        }
        // The 5 ms wait also paces the loop. Without a process the child counts as ended.
        if (!process_ || WaitForSingleObject(process_.Get(), 5) == WAIT_OBJECT_0) {
            // Whatever it wrote before it ended still counts.
            Drain(&pending_);
            if (pending_.find('\n') != std::string::npos)
                continue;
            return ChildWait::Ended;
        }
        // Tested last, so a limit of 0 still makes one full pass.
        if (GetTickCount64() >= deadline)
            return ChildWait::TimedOut;
    }
}

bool ChildProcess::Wait(DWORD timeoutMs, std::string* out)
{
    const ULONGLONG deadline = Deadline(timeoutMs);
    std::string ignored;
    for (;;) {
        Drain(out ? out : &ignored);
        ignored.clear();
        if (!process_ || WaitForSingleObject(process_.Get(), 10) == WAIT_OBJECT_0) {
            // Catches what the child wrote between the last drain and its end.
            Drain(out ? out : &ignored);
            return true;
        }
        if (GetTickCount64() >= deadline)
            return false;
    }
}

DWORD ChildProcess::ExitCode() const
{
    DWORD code = STILL_ACTIVE;
    if (process_)
        GetExitCodeProcess(process_.Get(), &code);
    return code;
}

void ChildProcess::Terminate(UINT exitCode)
{
    if (Running()) {
        TerminateProcess(process_.Get(), exitCode);
        // TerminateProcess returns before the process is gone. process_ and output_ stay open, so
        // the exit code and remaining output can still be read.
        WaitForSingleObject(process_.Get(), 2000);
    }
    input_.Reset();
}

ChildRun RunChild(const ChildOptions& options, DWORD timeoutMs)
{
    ChildRun run;
    ChildProcess child;
    run.error = child.Start(options);
    if (run.error)
        return run;
    if (child.Wait(timeoutMs, &run.output)) {
        run.outcome = ChildRun::Outcome::Finished;
        run.exitCode = child.ExitCode();
    } else {
        // run.output keeps what arrived before the limit.
        run.outcome = ChildRun::Outcome::TimedOut;
        child.Terminate();
    }
    return run;
}

}  // namespace aurx::win32
