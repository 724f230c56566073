// Helpers for the test programs that run under Wine: where the binaries
// are, a private HKCU, the configuration key, loading libraries, child
// processes and injected keys.
#pragma once
#include <windows.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "aurx.h"

namespace aurx::test {

// The folder of the running test program, with its trailing backslash; every
// deliverable and test binary of the build tree lies there.
std::string BinDir();
std::string BinPath(const std::string& file);
std::wstring WideFromAnsi(const std::string& s);

// Gives this process a private HKEY_CURRENT_USER (a fresh subkey of the real
// one) for its lifetime, so in-process tests can run in parallel.
class PrivateHKCU {
public:
    PrivateHKCU();
    ~PrivateHKCU();
    PrivateHKCU(const PrivateHKCU&) = delete;
    PrivateHKCU& operator=(const PrivateHKCU&) = delete;

private:
    std::wstring sub_;
    HKEY key_ = nullptr;
};

// The configuration key HKCU\Software\Aurivex, through whatever HKCU is.
void DeleteConfig();
// SetRaw stores the bytes unchanged (strings are UTF-16 in the registry).
void SetRaw(const char* name, DWORD type, const void* data, DWORD size);
void SetString(const char* name, const std::string& value, DWORD type = REG_SZ);
void SetDword(const char* name, DWORD value);
// The file of a shipped driver in this build: "Sample" gives Sample.dll in
// x64 builds and Sample32.dll in x86 builds (both share one Drivers folder).
std::string DriverFile(const std::string& name);
// Drivers = folder, and the file-name value of this build (Driver64 or Driver).
void ConfigureDriver(const std::string& folder, const std::string& file);
// The same with a test binary of this build tree.
void ConfigureBuiltDriver(const std::string& file);

// A loaded library, freed when destroyed (unless released).
class Module {
public:
    explicit Module(const std::string& path);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    HMODULE handle() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    void Free();
    // Through void (*)(): FARPROC's own signature is nobody's.
    template <class F>
    F Get(const char* name) const
    {
        return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(handle_, name)));
    }

private:
    HMODULE handle_;
};

// Aurx's four exports, from a freshly loaded Aurx.dll of this build tree.
// Aurx reads the configuration when it is loaded: configure first.
struct Aurx {
    Aurx();
    Module module;
    AurxGetHMDData GetHMDData;
    AurxGetControllersData GetControllersData;
    AurxSetControllerData SetControllerData;
    AurxSetCentering SetCentering;
};

// Records filled with a byte pattern, to see which bytes a call wrote.
void Fill(void* p, size_t n, unsigned char byte = 0xAB);
bool IsZeroed(const HMDData& r);
bool IsZeroed(const ControllerData& r);                   // every field 0
bool GapIs(const ControllerData& r, unsigned char byte);  // bytes 50-51

// One read of every device through Aurx, into records filled with the
// pattern 0xAB beforehand.
struct Readings {
    HMDData hmd;
    ControllerData first, second;
    int32_t hmdResult, controllersResult;
};
Readings ReadAll(const Aurx& aurx);

// Where a child's standard error goes: into the same text as its standard
// output, or into a text of its own (ErrorOutput).
enum class ErrorStream {
    Merged,
    Separate
};

// The child's standard input: ours, or a pipe that Child::Write feeds.
enum class InputStream {
    Inherited,
    Piped
};

// A child process whose standard output is collected on a thread.
class Child {
public:
    // commandLine as for CreateProcessW; extraEnv entries "NAME=value" are
    // added to this process's environment.
    explicit Child(const std::wstring& commandLine, const std::vector<std::wstring>& extraEnv = {},
                   ErrorStream errors = ErrorStream::Merged, InputStream input = InputStream::Inherited);
    ~Child();  // kills the child if it still runs
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    bool started() const { return process_ != nullptr; }
    DWORD startError() const { return startError_; }  // GetLastError of a failed start
    DWORD pid() const { return pid_; }
    HANDLE process() const { return process_; }
    // Waits for the exit; false on time-out.
    bool Wait(DWORD timeoutMs);
    DWORD ExitCode() const;
    // Waits until the output so far contains text; false on time-out.
    bool WaitForOutput(const std::string& text, DWORD timeoutMs);
    bool WaitForErrorOutput(const std::string& text, DWORD timeoutMs);
    std::string Output();       // everything read so far
    std::string ErrorOutput();  // likewise, with ErrorStream::Separate
    void Kill();
    // With InputStream::Piped: writes text to the child's standard input;
    // CloseInput ends it.
    bool Write(const std::string& text);
    void CloseInput();

private:
    struct Stream {
        Child* owner = nullptr;
        HANDLE pipe = nullptr, reader = nullptr;
        std::string text;
    };
    static DWORD WINAPI ReadLoop(LPVOID stream);
    std::string Text(const Stream& s);
    bool WaitForText(Stream& s, const std::string& text, DWORD timeoutMs);
    HANDLE process_ = nullptr;
    HANDLE input_ = nullptr;  // our end of the child's standard input
    DWORD pid_ = 0;
    DWORD startError_ = 0;
    CRITICAL_SECTION lock_;
    Stream out_, err_;
};

// Runs a program to its end (or kills it at the time-out).
struct RunResult {
    bool finished;
    DWORD exitCode;
    std::string out;
};
RunResult Run(const std::wstring& commandLine, DWORD timeoutMs = 20000, const std::vector<std::wstring>& extraEnv = {});

// Holds keys down through SendInput until destroyed (released in reverse).
class HeldKeys {
public:
    HeldKeys(std::initializer_list<WORD> keys);
    ~HeldKeys();
    HeldKeys(const HeldKeys&) = delete;
    HeldKeys& operator=(const HeldKeys&) = delete;

private:
    std::vector<WORD> keys_;
};
void SendKey(WORD vk, bool down);

}  // namespace aurx::test
