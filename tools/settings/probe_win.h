// Aurxconf's probe: a DLL is loaded, and each call into it made, in a child
// process (Aurxconf itself, started with a hidden command) that answers
// over a pipe. Every answer has a time limit, so a DLL that waits forever
// in DllMain or in a call, or crashes, costs a verdict and not the caller.
//
// Wire (one line each way, text): the child first sends VerdictLine() of
// its load, then answers each request:
//   hmd P           -> "hmd R B S M"         B: the 96 guarded bytes in hex
//   controllers P   -> "controllers R B B S M"
//   rumble I V      -> "rumble R S M"
//   free            -> "freed"
// R the call's result, P a fill byte, S the bytes of arguments the call left
// on the stack and M the registers it changed (x86; 0 on x64).
#pragma once
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "driver_load.h"
#include "child_process.h"

namespace aurx::aurxconf {

// About how long a DLL's start-up code or one call may take.
constexpr DWORD kProbeTimeoutMs = 5000;

enum class ProbeMode {
    Driver,   // loaded as Aurx loads a driver
    Library,  // loaded as a client loads Aurx; its calls are Aurx's
};

enum class ProbeEnd {
    Answered,    // line holds the answer
    TimedOut,    // no answer in time; the child was stopped
    Crashed,     // the child ended by an exception; exitCode is its code
    Ended,       // the child ended otherwise, without an answer; exitCode
    NotStarted,  // the child could not be started; exitCode is the error
};

struct ProbeAnswer {
    ProbeEnd end = ProbeEnd::NotStarted;
    std::string line;
    DWORD exitCode = 0;
};

class Probe {
public:
    // program: the program that serves the probe, an Aurxconf.exe of this
    // build; empty for this program, which must then be Aurxconf.
    explicit Probe(std::wstring program = {}) : program_(std::move(program)) {}
    ~Probe() { Stop(); }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    // Starts a child that loads path. On Answered, verdict holds its load.
    ProbeAnswer Start(ProbeMode mode, const std::wstring& path, aurx::LoadVerdict* verdict,
                      DWORD timeoutMs = kProbeTimeoutMs);
    ProbeAnswer Ask(const std::string& request, DWORD timeoutMs = kProbeTimeoutMs);
    // Started, and not stopped since (it may have ended by itself).
    bool Running() const { return started_; }
    // Ends the child at once, running none of the DLL's exit code.
    void Stop()
    {
        child_.Terminate(0);
        started_ = false;
    }

private:
    ProbeAnswer ReadLine(DWORD timeoutMs);
    std::wstring program_;
    aurx::win32::ChildProcess child_;
    bool started_ = false;
};

// The child's side: "Aurxconf --probe driver|library PATH", requests on
// its standard input, answers on its standard output. Returns the exit code.
int RunProbeChild(const std::vector<std::string>& args);
constexpr const char* kProbeCommand = "--probe";

}  // namespace aurx::aurxconf
