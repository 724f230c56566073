#include "child_win.h"

#include <vector>

namespace aurivex {

namespace {

// Inheritable pipe ends exist only inside this section, so no other child
// started meanwhile inherits one and keeps a pipe open.
CRITICAL_SECTION g_spawnLock;
struct SpawnLockInit {
    SpawnLockInit() { InitializeCriticalSection(&g_spawnLock); }
} g_spawnLockInit;

// Every child of the window lives in this job, so none outlives the window
// however it ends: a check still waiting on a hung driver goes with it.
HANDLE ChildJob()
{
    static HANDLE job = [] {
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

struct Spawned {
    PROCESS_INFORMATION info{};
    HANDLE read = nullptr;
    HANDLE write = nullptr;  // its standard input, when asked for
    DWORD error = 0;
};

// Starts the program suspended, its standard output and error into a pipe,
// and with input its standard input from one.
Spawned Spawn(const std::wstring& exe, const std::wstring& args, DWORD flags, bool input = false)
{
    Spawned s;
    std::wstring line = L"\"" + exe + L"\"" + (args.empty() ? L"" : L" " + args);
    std::vector<wchar_t> buf(line.begin(), line.end());
    buf.push_back(0);
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    EnterCriticalSection(&g_spawnLock);
    HANDLE write = nullptr;
    if (!CreatePipe(&s.read, &write, &sa, 0)) {
        s.error = GetLastError();
        LeaveCriticalSection(&g_spawnLock);
        return s;
    }
    SetHandleInformation(s.read, HANDLE_FLAG_INHERIT, 0);
    HANDLE childInput = nullptr;
    if (input) {
        if (!CreatePipe(&childInput, &s.write, &sa, 0)) {
            s.error = GetLastError();
            CloseHandle(s.read);
            CloseHandle(write);
            s.read = nullptr;
            LeaveCriticalSection(&g_spawnLock);
            return s;
        }
        SetHandleInformation(s.write, HANDLE_FLAG_INHERIT, 0);
    }
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = childInput;
    si.hStdOutput = write;
    si.hStdError = write;
    const std::wstring folder = exe.substr(0, exe.find_last_of(L'\\') + 1);
    if (!CreateProcessW(exe.c_str(), buf.data(), nullptr, nullptr, TRUE, flags | CREATE_SUSPENDED, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &si, &s.info)) {
        s.error = GetLastError();
        CloseHandle(s.read);
        s.read = nullptr;
        if (s.write)
            CloseHandle(s.write);
        s.write = nullptr;
    } else if (HANDLE job = ChildJob()) {
        AssignProcessToJobObject(job, s.info.hProcess);
    }
    CloseHandle(write);
    if (childInput)
        CloseHandle(childInput);
    LeaveCriticalSection(&g_spawnLock);
    return s;
}

void Drain(HANDLE pipe, std::string& out)
{
    DWORD avail = 0;
    while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &avail, nullptr) && avail > 0) {
        char buf[4096];
        DWORD got = 0;
        if (!ReadFile(pipe, buf, avail < sizeof buf ? avail : sizeof buf, &got, nullptr) || got == 0)
            return;
        out.append(buf, got);
    }
}

}  // namespace

std::wstring WideFromUtf8(const std::string& utf8)
{
    if (utf8.empty())
        return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &w[0], n);
    return w;
}

std::string Utf8FromWide(const std::wstring& wide)
{
    if (wide.empty())
        return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &s[0], n, nullptr, nullptr);
    return s;
}

std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path, n);
    return p.substr(0, p.find_last_of(L'\\') + 1);
}

ToolRun RunTool(const std::wstring& exe, const std::wstring& args, DWORD seconds)
{
    ToolRun run{ToolRun::NotStarted, 0, {}, seconds};
    if (GetFileAttributesW(exe.c_str()) == INVALID_FILE_ATTRIBUTES)
        return run;
    Spawned s = Spawn(exe, args, DETACHED_PROCESS);
    if (!s.read)
        return run;
    ResumeThread(s.info.hThread);
    CloseHandle(s.info.hThread);
    const ULONGLONG deadline = GetTickCount64() + seconds * 1000ull;
    run.outcome = ToolRun::TimedOut;
    for (;;) {
        Drain(s.read, run.output);
        if (WaitForSingleObject(s.info.hProcess, 20) == WAIT_OBJECT_0) {
            Drain(s.read, run.output);
            DWORD code = 0;
            GetExitCodeProcess(s.info.hProcess, &code);
            run.exitCode = code;
            run.outcome = ToolRun::Finished;
            break;
        }
        if (GetTickCount64() >= deadline) {
            TerminateProcess(s.info.hProcess, 1);
            WaitForSingleObject(s.info.hProcess, 5000);
            break;
        }
    }
    CloseHandle(s.read);
    CloseHandle(s.info.hProcess);
    return run;
}

OwnedProcess::OwnedProcess() = default;

OwnedProcess::~OwnedProcess()
{
    Stop();
}

bool OwnedProcess::Start(const std::wstring& exe, const std::wstring& args, HWND notify, UINT outputMessage,
                         UINT exitedMessage, DWORD* error, bool input)
{
    if (process_)
        return true;
    Spawned s = Spawn(exe, args, DETACHED_PROCESS, input);
    if (!s.read) {
        *error = s.error;
        return false;
    }
    process_ = s.info.hProcess;
    thread_ = s.info.hThread;
    pid_ = s.info.dwProcessId;
    pipe_ = s.read;
    input_ = s.write;
    notify_ = notify;
    outputMessage_ = outputMessage;
    exitedMessage_ = exitedMessage;
    ResumeThread(thread_);
    reader_ = CreateThread(nullptr, 0, ReadLoop, this, 0, nullptr);
    return true;
}

DWORD WINAPI OwnedProcess::ReadLoop(LPVOID p)
{
    auto* self = static_cast<OwnedProcess*>(p);
    char buf[1024];
    DWORD got = 0;
    while (ReadFile(self->pipe_, buf, sizeof buf, &got, nullptr) && got > 0)
        PostMessageW(self->notify_, self->outputMessage_, 0, reinterpret_cast<LPARAM>(new std::string(buf, got)));
    // The pipe breaks when the child ends; its exit code follows shortly.
    WaitForSingleObject(self->process_, 5000);
    DWORD code = 0;
    GetExitCodeProcess(self->process_, &code);
    PostMessageW(self->notify_, self->exitedMessage_, code, static_cast<LPARAM>(self->pid_));
    return 0;
}

bool OwnedProcess::Send(const std::string& line)
{
    DWORD written = 0;
    return input_ && WriteFile(input_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
           written == line.size();
}

void OwnedProcess::Stop(const char* stopLine)
{
    if (!process_)
        return;
    // Asked first, where the child listens; ended after a moment regardless.
    if (stopLine && Send(stopLine))
        WaitForSingleObject(process_, 2000);
    TerminateProcess(process_, 0);
    WaitForSingleObject(process_, 5000);
    if (reader_)
        WaitForSingleObject(reader_, 5000);
    Close();
}

void OwnedProcess::Exited(DWORD pid)
{
    if (pid != pid_)
        return;
    if (reader_)
        WaitForSingleObject(reader_, 5000);
    Close();
}

void OwnedProcess::Close()
{
    for (HANDLE* h : {&reader_, &pipe_, &input_, &thread_, &process_}) {
        if (*h)
            CloseHandle(*h);
        *h = nullptr;
    }
    pid_ = 0;
}

}  // namespace aurivex
