// A child process with pipes, a time limit and a job: for running a tool to
// its end (RunChild) or talking to one line by line (ChildProcess). Every
// child is in one job object of this process that ends it when this
// process ends, however that happens, so a child stuck in a DLL's code
// never outlives its caller. Waits are bounded by the caller's limits.
#pragma once
#include <windows.h>

#include <string>

#include "owners.h"

namespace aurx::win32 {

struct ChildOptions {
    std::wstring program;    // full path
    std::wstring arguments;  // after the program's quoted path
    std::wstring folder;     // its current folder; empty: the caller's
    bool hidden = true;      // no console window of its own
    bool input = false;      // standard input a pipe for Write; else NUL
    bool output = true;      // standard output and error into one pipe; else NUL
};

enum class ChildWait {
    Line,      // a whole line arrived
    Ended,     // the child ended first; what it wrote before still arrives
    TimedOut,  // neither within the limit
};

class ChildProcess {
public:
    ChildProcess() = default;
    // Ends a child still running: none outlives its owner.
    ~ChildProcess() { Terminate(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // 0, or the system error when it did not start.
    DWORD Start(const ChildOptions& options);
    bool Running() const;
    DWORD Pid() const { return pid_; }
    HANDLE Process() const { return process_.Get(); }

    bool Write(const std::string& text);
    void CloseInput() { input_.Reset(); }
    // Appends what the child wrote so far; never blocks.
    void Drain(std::string* out);
    // The next line, without its line end, within timeoutMs.
    ChildWait ReadLine(std::string* line, DWORD timeoutMs);
    // Waits up to timeoutMs for the child to end, reading its output
    // meanwhile (into out, when given), so a full pipe never stops it.
    bool Wait(DWORD timeoutMs, std::string* out = nullptr);
    // The exit code once it has ended (STILL_ACTIVE before).
    DWORD ExitCode() const;
    // Ends it at once, running none of its exit code, and waits (2 s at
    // most) until it is gone.
    void Terminate(UINT exitCode = 1);

private:
    UniqueHandle process_, input_, output_;
    DWORD pid_ = 0;
    std::string pending_;
};

struct ChildRun {
    enum class Outcome {
        Finished,
        TimedOut,
        NotStarted
    } outcome = Outcome::NotStarted;
    DWORD exitCode = 0;  // Finished: the child's
    DWORD error = 0;     // NotStarted: the system's
    std::string output;  // standard output and error, as bytes
};

// Runs the child to its end with its output collected; at the limit it is
// ended and the run TimedOut.
ChildRun RunChild(const ChildOptions& options, DWORD timeoutMs);

}  // namespace aurx::win32
