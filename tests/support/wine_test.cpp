/*
 * Sets up a test's registry configuration, loads Aurx against it, and runs child processes whose
 * output it collects. A PrivateHKCU has to exist before the configuration is written, and the
 * configuration before an Aurx is constructed. The registry redirection holds for this process
 * alone; a child sees the real HKEY_CURRENT_USER. Each Child stream has a reader thread that
 * appends to its text under one lock, and the waiting and output methods work on copies taken
 * under that lock.
 */
#include "wine_test.h"

#include <cstring>
#include <memory>

namespace aurx::test {

std::string BinDir()
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path, n);
    return dir.substr(0, dir.find_last_of('\\') + 1);
}

std::string BinPath(const std::string& file)
{
    return BinDir() + file;
}

std::wstring WideFromAnsi(const std::string& s)
{
    std::wstring w(s.size(), L'\0');
    int n = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), &w[0], static_cast<int>(w.size()));
    // The buffer starts with one UTF-16 unit per input byte, which is enough for an ANSI code
    // page; multi-byte characters need fewer, so the string shrinks to the count converted. Empty
    // input converts to 0 units and stays empty.
    w.resize(n > 0 ? n : 0);
    return w;
}

PrivateHKCU::PrivateHKCU()
{
    static LONG counter = 0;
    // The process ID separates test programs running in parallel, the counter separates objects
    // within one process.
    sub_ = L"Software\\AurivexTests\\" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(InterlockedIncrement(&counter));
    RegCreateKeyExW(HKEY_CURRENT_USER, sub_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
    RegOverridePredefKey(HKEY_CURRENT_USER, key_);
}

PrivateHKCU::~PrivateHKCU()
{
    // The override must go first: sub_ is a path below the real HKEY_CURRENT_USER, and the
    // deletions would otherwise search inside the private key.
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    RegCloseKey(key_);
    RegDeleteTreeW(HKEY_CURRENT_USER, sub_.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, sub_.c_str());
}

void DeleteConfig()
{
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Aurivex");
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Aurivex");
}

void SetRaw(const char* name, DWORD type, const void* data, DWORD size)
{
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Aurivex", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    // The W call stores the bytes as given; the A call would convert (and
    // terminate) strings.
    RegSetValueExW(key, WideFromAnsi(name).c_str(), 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
}

void SetString(const char* name, const std::string& value, DWORD type)
{
    std::wstring w = WideFromAnsi(value);
    // The size is in bytes and includes the terminator: "ab" is stored as (2 + 1) * 2 = 6 bytes.
    SetRaw(name, type, w.c_str(), static_cast<DWORD>((w.size() + 1) * sizeof(wchar_t)));
}

void SetDword(const char* name, DWORD value)
{
    SetRaw(name, REG_DWORD, &value, sizeof value);
}

void ConfigureDriver(const std::string& folder, const std::string& file)
{
    SetString("Drivers", folder);
#ifdef _WIN64
    SetString("Driver64", file);
#else
    SetString("Driver", file);
#endif
}

std::string DriverFile(const std::string& name)
{
#ifdef _WIN64
    return name + ".dll";
#else
    return name + "32.dll";
#endif
}

void ConfigureBuiltDriver(const std::string& file)
{
    ConfigureDriver(BinDir(), file);
}

Module::Module(const std::string& path) : handle_(LoadLibraryA(path.c_str())) {}

Module::~Module()
{
    Free();
}

void Module::Free()
{
    if (handle_)
        FreeLibrary(handle_);
    // Makes a second Free, or the destructor after an explicit Free, do nothing.
    handle_ = nullptr;
}

// The module member is declared first and therefore initialized first, so the Get calls already
// have its handle. An export the loaded library lacks gives a null pointer.
Aurx::Aurx()
    : module(BinPath("Aurx.dll")),
      GetHMDData(module.Get<AurxGetHMDData>("GetHMDData")),
      GetControllersData(module.Get<AurxGetControllersData>("GetControllersData")),
      SetControllerData(module.Get<AurxSetControllerData>("SetControllerData")),
      SetCentering(module.Get<AurxSetCentering>("SetCentering"))
{
}

void Fill(void* p, size_t n, unsigned char byte)
{
    std::memset(p, byte, n);
}

bool IsZeroed(const HMDData& r)
{
    return r.X == 0 && r.Y == 0 && r.Z == 0 && r.Yaw == 0 && r.Pitch == 0 && r.Roll == 0;
}

bool IsZeroed(const ControllerData& r)
{
    return r.X == 0 && r.Y == 0 && r.Z == 0 && r.Yaw == 0 && r.Pitch == 0 && r.Roll == 0 && r.Buttons == 0 &&
           r.Trigger == 0 && r.AxisX == 0 && r.AxisY == 0;
}

bool GapIs(const ControllerData& r, unsigned char byte)
{
    // No field covers these two bytes, so they are read through the raw record. After ReadAll, a
    // gap still holding 0xAB shows that the call left it alone.
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&r);
    return b[50] == byte && b[51] == byte;
}

Readings ReadAll(const Aurx& aurx)
{
    Readings r;
    Fill(&r.hmd, sizeof r.hmd);
    Fill(&r.first, sizeof r.first);
    Fill(&r.second, sizeof r.second);
    r.hmdResult = aurx.GetHMDData(&r.hmd);
    r.controllersResult = aurx.GetControllersData(&r.first, &r.second);
    return r;
}

Child::Child(const std::wstring& commandLine, const std::vector<std::wstring>& extraEnv, ErrorStream errors,
             InputStream input)
{
    // Comes before every early return, because the destructor deletes the lock even when the start
    // failed.
    InitializeCriticalSection(&lock_);
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE write = nullptr, errorWrite = nullptr;
    if (!CreatePipe(&out_.pipe, &write, &sa, 0)) {
        startError_ = GetLastError();
        return;
    }
    SetHandleInformation(out_.pipe, HANDLE_FLAG_INHERIT, 0);
    if (errors == ErrorStream::Separate) {
        if (!CreatePipe(&err_.pipe, &errorWrite, &sa, 0)) {
            CloseHandle(write);
            return;
        }
        SetHandleInformation(err_.pipe, HANDLE_FLAG_INHERIT, 0);
    }

    // The child's environment: ours plus the extra entries.
    std::wstring env;
    // Without extra entries env stays empty and CreateProcessW gets a null block, which means the
    // child inherits our environment.
    if (!extraEnv.empty()) {
        wchar_t* block = GetEnvironmentStringsW();
        // The block is a run of NUL-terminated strings closed by an empty one, which ends the
        // loop. A=1 and B=2 with the extra X=3 become A=1, NUL, B=2, NUL, X=3, NUL and the closing
        // NUL added below.
        for (const wchar_t* p = block; *p; p += wcslen(p) + 1)
            env.append(p).push_back(L'\0');
        FreeEnvironmentStringsW(block);
        for (const auto& e : extraEnv)
            env.append(e).push_back(L'\0');
        env.push_back(L'\0');
    }

    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = write;
    si.hStdError = errorWrite ? errorWrite : write;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE inputRead = nullptr;
    if (input == InputStream::Piped && CreatePipe(&inputRead, &input_, &sa, 0)) {
        // If the child inherited our write end, it would itself hold its input open and never see
        // the end after CloseInput.
        SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
        si.hStdInput = inputRead;
    }
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may modify the command line in place, so it gets a writable copy.
    std::wstring cmd = commandLine;
    if (CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                       env.empty() ? nullptr : &env[0], nullptr, &si, &pi)) {
        process_ = pi.hProcess;
        pid_ = pi.dwProcessId;
        CloseHandle(pi.hThread);
        for (Stream* s : {&out_, &err_}) {
            // Set before the thread starts, since ReadLoop reaches the lock through owner.
            s->owner = this;
            if (s->pipe)
                s->reader = CreateThread(nullptr, 0, ReadLoop, s, 0, nullptr);
        }
    } else {
        startError_ = GetLastError();
    }
    // Our copies of the write ends must be closed once the child has its own; while one stays
    // open, ReadFile in ReadLoop does not fail at the child's exit and the reader never ends.
    CloseHandle(write);
    if (errorWrite)
        CloseHandle(errorWrite);
    if (inputRead)
        CloseHandle(inputRead);
}

bool Child::Write(const std::string& text)
{
    DWORD n = 0;
    // A partial write counts as failure, as does a child without a piped input.
    return input_ && WriteFile(input_, text.data(), static_cast<DWORD>(text.size()), &n, nullptr) && n == text.size();
}

void Child::CloseInput()
{
    if (input_)
        CloseHandle(input_);
    input_ = nullptr;
}

Child::~Child()
{
    // Ending the child first closes its write ends, which lets the readers finish. The lock goes
    // last because the readers use it.
    Kill();
    CloseInput();
    for (Stream* s : {&out_, &err_}) {
        if (s->reader) {
            WaitForSingleObject(s->reader, 5000);
            CloseHandle(s->reader);
        }
        if (s->pipe)
            CloseHandle(s->pipe);
    }
    if (process_)
        CloseHandle(process_);
    DeleteCriticalSection(&lock_);
}

DWORD WINAPI Child::ReadLoop(LPVOID stream)
{
    Stream* s = static_cast<Stream*>(stream);
    char buf[4096];
    DWORD n;
    // ReadFile fails once the last write end is closed, which ends the thread. The lock is held
    // for the append alone, so Text can copy the output while the child still runs.
    while (ReadFile(s->pipe, buf, sizeof buf, &n, nullptr) && n > 0) {
        EnterCriticalSection(&s->owner->lock_);
        s->text.append(buf, n);
        LeaveCriticalSection(&s->owner->lock_);
    }
    return 0;
}

bool Child::Wait(DWORD timeoutMs)
{
    if (!process_ || WaitForSingleObject(process_, timeoutMs) != WAIT_OBJECT_0)
        return false;
    // The exit can be seen before the readers have drained the pipes. A grandchild may hold an
    // inherited write end open, so each wait is limited to 5 seconds on top of timeoutMs.
    for (Stream* s : {&out_, &err_})
        if (s->reader)
            WaitForSingleObject(s->reader, 5000);  // the rest of the output
    return true;
}

DWORD Child::ExitCode() const
{
    // This value is also the answer for a child that never started.
    DWORD code = STILL_ACTIVE;
    if (process_)
        GetExitCodeProcess(process_, &code);
    return code;
}

bool Child::WaitForText(Stream& s, const std::string& text, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        if (Text(s).find(text) != std::string::npos)
            return true;
        // Unsigned subtraction survives the wrap of the tick count: from 0xFFFFFFF0 to 0x10 is
        // 0x20, or 32 ms. The text is checked first, so even a time-out of 0 looks once. The
        // child's exit does not end the wait early.
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(10);
    }
}

bool Child::WaitForOutput(const std::string& text, DWORD timeoutMs)
{
    return WaitForText(out_, text, timeoutMs);
}

bool Child::WaitForErrorOutput(const std::string& text, DWORD timeoutMs)
{
    // With ErrorStream::Merged err_ has no pipe and its text stays empty; errors then have to be
    // awaited through WaitForOutput.
    return WaitForText(err_, text, timeoutMs);
}

std::string Child::Text(const Stream& s)
{
    EnterCriticalSection(&lock_);
    std::string copy = s.text;
    LeaveCriticalSection(&lock_);
    return copy;
}

std::string Child::Output()
{
    return Text(out_);
}

std::string Child::ErrorOutput()
{
    return Text(err_);
}

void Child::Kill()
{
    // A child that has already exited keeps its own exit code; one ended here reports 0xDEAD.
    // TerminateProcess returns before the process is gone, hence the second wait.
    if (process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_, 0xDEAD);
        WaitForSingleObject(process_, 5000);
    }
}

RunResult Run(const std::wstring& commandLine, DWORD timeoutMs, const std::vector<std::wstring>& extraEnv)
{
    // A loaded Wine now and then fails a start outright; one more try, and
    // the reason in the output when that fails too.
    auto child = std::make_unique<Child>(commandLine, extraEnv);
    // A pipe that could not be created also leaves the child unstarted, so that case gets the
    // second try too.
    if (!child->started()) {
        Sleep(500);
        child = std::make_unique<Child>(commandLine, extraEnv);
        if (!child->started())
            return RunResult{false, STILL_ACTIVE, "could not start it: error " + std::to_string(child->startError())};
    }
    bool finished = child->Wait(timeoutMs);
    // Killing before the result is built lets ExitCode give a final code instead of STILL_ACTIVE;
    // out then holds what the readers had collected up to that point.
    if (!finished)
        child->Kill();
    return RunResult{finished, child->ExitCode(), child->Output()};
}

void SendKey(WORD vk, bool down)
{
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &in, sizeof in);
}

HeldKeys::HeldKeys(std::initializer_list<WORD> keys) : keys_(keys)
{
    for (WORD k : keys_)
        SendKey(k, true);
}

HeldKeys::~HeldKeys()
{
    // Reverse order keeps a modifier around its key: Ctrl, A goes down as Ctrl, A and comes up as
    // A, Ctrl.
    for (auto it = keys_.rbegin(); it != keys_.rend(); ++it)
        SendKey(*it, false);
}

}  // namespace aurx::test
