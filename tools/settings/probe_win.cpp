/*
 * Loads a DLL and calls it in a child process, and turns whatever happens there into a ProbeAnswer
 * for the parent. In the parent, Start launches the child and takes its first line as the load
 * verdict; after that each Ask writes one request and waits for one line. A wait that brings no
 * line stops the child, so a new Start must come before the next useful Ask. In the child,
 * RunProbeChild secures its pipe handles, loads the DLL, sends the verdict and enters Serve until
 * the request pipe closes. Answers carry no number, so requests and answers pair by order alone.
 */
#define AURX_NO_PROTOTYPES
#include "probe_win.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "aurx.h"
#include "contract.h"
#include "driver_load_win.h"
#include "names.h"
#include "proc_address.h"
#include "settings_win.h"
#include "stack_thunks_x86.h"

namespace aurx::aurxconf {

namespace {

// A short write counts as failure and is not continued.
bool WriteAll(HANDLE h, const std::string& text)
{
    DWORD n = 0;
    return WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr) && n == text.size();
}

// ---- the child -----------------------------------------------------------

HANDLE g_answers = nullptr;

// An access violation, for example, ends the child with exit code 0xC0000005, which ReadLine in
// the parent passes to IsCrashCode.
LONG WINAPI EndOnCrash(EXCEPTION_POINTERS* e)
{
    // The parent reads the code as the exit code; no report of our own, no
    // debugger, no unwinding through the DLL.
    TerminateProcess(GetCurrentProcess(), e->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// The newline marks the end of an answer for the parent, so line itself must hold none.
void Answer(const std::string& line)
{
    WriteAll(g_answers, line + "\n");
}

// Reads byte by byte, so nothing after the newline is taken and no buffer has to survive until the
// next call.
bool ReadRequest(HANDLE in, std::string* line)
{
    line->clear();
    char c;
    DWORD n;
    while (ReadFile(in, &c, 1, &n, nullptr) && n == 1) {
        if (c == '\n')
            return true;
        // Characters past 256 are dropped but still read up to the newline, so an overlong request
        // cannot spill into the next one.
        if (line->size() < 256)
            line->push_back(c);
    }
    // The pipe closed or failed: a line begun without its newline is dropped, and Serve ends.
    return false;
}

std::string Hex(const unsigned char* p, size_t n)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += kDigits[p[i] >> 4];
        s += kDigits[p[i] & 15];
    }
    return s;
}

// A null entry is an export the DLL lacks; Serve answers "unknown" to requests for it.
struct Entries {
    AurxGetHMDData hmd = nullptr;
    AurxGetControllersData controllers = nullptr;
    AurxSetControllerData rumble = nullptr;
};

// Begins with a space so it can be appended to an answer. Take it straight after the call it
// describes, because it asks for the latest measurement and names no call.
std::string StackText()
{
#ifdef AURX_STACK_THUNKS
    return " " + std::to_string(StackLeft()) + " " + std::to_string(ChangedRegisters());
#else
    return " 0 0";
#endif
}

// x86: through the thunks, which measure the convention the callee kept.
std::int32_t CallHMD(AurxGetHMDData fn, HMDData* hmd)
{
#ifdef AURX_STACK_THUNKS
    return AurxconfCall1(reinterpret_cast<void*>(fn), reinterpret_cast<std::uint32_t>(hmd));
#else
    return fn(hmd);
#endif
}

std::int32_t CallControllers(AurxGetControllersData fn, ControllerData* a, ControllerData* b)
{
#ifdef AURX_STACK_THUNKS
    return AurxconfCall2(reinterpret_cast<void*>(fn), reinterpret_cast<std::uint32_t>(a),
                         reinterpret_cast<std::uint32_t>(b));
#else
    return fn(a, b);
#endif
}

std::int32_t CallRumble(AurxSetControllerData fn, std::int32_t index, std::uint8_t speed)
{
#ifdef AURX_STACK_THUNKS
    // On x86 each argument fills a four-byte stack slot, so the one-byte speed is widened too.
    return AurxconfCall2(reinterpret_cast<void*>(fn), static_cast<std::uint32_t>(index), speed);
#else
    return fn(index, speed);
#endif
}

// references is how many times "free" must release the module for the DLL to go.
void Serve(HANDLE in, HMODULE module, int references, const Entries& e)
{
    std::string request;
    while (ReadRequest(in, &request)) {
        unsigned pattern = 0;
        long index = 0;
        unsigned speed = 0;
        // The entry is part of each condition, so a well-formed request for a missing export falls
        // through to "unknown" instead of calling null.
        if (std::sscanf(request.c_str(), "hmd %u", &pattern) == 1 && e.hmd) {
            GuardedRecord r;
            PrepareRecord(r, RecordKind::HMD, static_cast<unsigned char>(pattern));
            const std::int32_t result = CallHMD(e.hmd, static_cast<HMDData*>(r.record()));
            const std::string stack = StackText();
            // The whole guarded block is sent, not just the record, so the parent can also see
            // bytes written around it.
            Answer("hmd " + std::to_string(result) + " " + Hex(r.bytes, sizeof r.bytes) + stack);
        } else if (std::sscanf(request.c_str(), "controllers %u", &pattern) == 1 && e.controllers) {
            GuardedRecord a, b;
            PrepareRecord(a, RecordKind::Controller, static_cast<unsigned char>(pattern));
            PrepareRecord(b, RecordKind::Controller, static_cast<unsigned char>(pattern));
            const std::int32_t result = CallControllers(e.controllers, static_cast<ControllerData*>(a.record()),
                                                        static_cast<ControllerData*>(b.record()));
            const std::string stack = StackText();
            Answer("controllers " + std::to_string(result) + " " + Hex(a.bytes, sizeof a.bytes) + " " +
                   Hex(b.bytes, sizeof b.bytes) + stack);
        } else if (std::sscanf(request.c_str(), "rumble %ld %u", &index, &speed) == 2 && e.rumble) {
            const std::int32_t result =
                CallRumble(e.rumble, static_cast<std::int32_t>(index), static_cast<std::uint8_t>(speed));
            const std::string stack = StackText();
            Answer("rumble " + std::to_string(result) + stack);
        } else if (request == "free" && module) {
            for (int i = 0; i < references; ++i)
                FreeLibrary(module);
            // A second "free" now gets "unknown" and does not release the module again.
            module = nullptr;
            Answer("freed");
        } else {
            Answer("unknown");
        }
    }
}

}  // namespace

ProbeAnswer Probe::Start(ProbeMode mode, const std::wstring& path, aurx::LoadVerdict* verdict, DWORD timeoutMs)
{
    // Ends an earlier child first, so one Probe can serve for several DLLs in turn.
    Stop();
    ProbeAnswer a;
    aurx::win32::ChildOptions options;
    options.program = program_;
    if (options.program.empty()) {
        wchar_t self[MAX_PATH];
        options.program.assign(self, GetModuleFileNameW(nullptr, self, MAX_PATH));
    }
    // The quotes keep a path with spaces one argument, as in --probe driver "C:\My Drivers\a.dll".
    options.arguments =
        WideFromUtf8(kProbeCommand) + (mode == ProbeMode::Driver ? L" driver \"" : L" library \"") + path + L"\"";
    options.input = true;
    a.exitCode = child_.Start(options);
    // Here exitCode is the start error, and end is still NotStarted from the default.
    if (a.exitCode)
        return a;
    started_ = true;
    a = ReadLine(timeoutMs);
    // A first line that is no verdict means the program does not speak this protocol; it is
    // stopped and reported as Ended, even though a line came.
    if (a.end == ProbeEnd::Answered && !aurx::ParseVerdictLine(a.line, verdict)) {
        a.end = ProbeEnd::Ended;
        Stop();
    }
    return a;
}

ProbeAnswer Probe::Ask(const std::string& request, DWORD timeoutMs)
{
    // Without a child the default answer says NotStarted, with exitCode 0.
    if (!started_)
        return {};
    // When the write fails the child is gone; the read says how it ended.
    child_.Write(request + "\n");
    return ReadLine(timeoutMs);
}

// Only a line leaves the child running. The other outcomes stop it, so a late answer cannot be
// taken for the answer to a later request.
ProbeAnswer Probe::ReadLine(DWORD timeoutMs)
{
    ProbeAnswer a;
    switch (child_.ReadLine(&a.line, timeoutMs)) {
    case aurx::win32::ChildWait::Line:
        a.end = ProbeEnd::Answered;
        return a;
    case aurx::win32::ChildWait::Ended:
        // Read before Stop below, while the child's own exit code is still at hand.
        a.exitCode = child_.ExitCode();
        a.end = IsCrashCode(a.exitCode) ? ProbeEnd::Crashed : ProbeEnd::Ended;
        break;
    case aurx::win32::ChildWait::TimedOut:
        a.end = ProbeEnd::TimedOut;
        break;
    }
    Stop();
    return a;
}

int RunProbeChild(const std::vector<std::string>& args)
{
    // args: --probe MODE PATH
    if (args.size() != 3)
        return 2;
    // Both handles must be taken before the loop below points the standard ones at NUL; afterwards
    // they are the way to the parent.
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    g_answers = GetStdHandle(STD_OUTPUT_HANDLE);
    // The DLL's own output goes nowhere: the answers travel on the pipes.
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE})
        SetStdHandle(which, nul);
    // Without this a failed load or a crash could open a dialog and wait for a click, and the
    // parent would see a time-out instead of the real cause.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(EndOnCrash);

    aurx::LoadVerdict v;
    Entries e;
    HMODULE module = nullptr;
    int references = 1;
    if (args[1] == "driver") {
        // The path as Aurx has it: 8-bit text of this system's code page.
        std::string ansi;
        AnsiFromWide(WideFromUtf8(args[2]), &ansi);
        aurx::DriverEntries entries;
        aurx::LoadDriverFile(ansi, nullptr, &entries, &v);
        if (v.outcome == aurx::LoadOutcome::Loaded) {
            module = static_cast<HMODULE>(entries.Module);
        } else if (v.outcome == aurx::LoadOutcome::ExportMissing) {
            // The checker calls what is there, also of an incomplete driver.
            // Aurx keeps its reference; ours is the second, so the unload
            // request drops both.
            module = LoadLibraryA(ansi.c_str());
            references = 2;
        }
    } else {
        // Library mode takes the wide path directly, with no detour through the code page.
        module = LoadLibraryW(WideFromUtf8(args[2]).c_str());
        v.outcome = module ? aurx::LoadOutcome::Loaded : aurx::LoadOutcome::LoadFailed;
        v.error = module ? 0 : static_cast<long>(GetLastError());
    }
    if (module) {
        e.hmd = aurx::win32::ProcAddress<AurxGetHMDData>(module, aurx::kGetHMDDataName);
        e.controllers = aurx::win32::ProcAddress<AurxGetControllersData>(module, aurx::kGetControllersDataName);
        e.rumble = aurx::win32::ProcAddress<AurxSetControllerData>(module, aurx::kSetControllerDataName);
        // Rumble is not required here. With both others missing, the HMD export is the one named:
        // missingExport is 0, and 1 only when just the controllers' is missing.
        if (args[1] == "library" && (!e.hmd || !e.controllers)) {
            v.outcome = aurx::LoadOutcome::ExportMissing;
            v.missingExport = e.hmd ? 1 : 0;
        }
    }
    // Sent even when nothing loaded, because Start waits for this line first; Serve then answers
    // "unknown" to each request.
    Answer(aurx::VerdictLine(v));
    Serve(in, module, references, e);
    // End without running any DLL's exit code.
    TerminateProcess(GetCurrentProcess(), 0);
    return 0;
}

}  // namespace aurx::aurxconf
