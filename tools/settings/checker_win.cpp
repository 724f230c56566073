// The driver checker: loads one driver DLL and exercises the contract as
// Aurx and its clients rely on it, one PASS or FAIL line per check.
#define AURX_NO_PROTOTYPES
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <set>
#include <vector>

#include "aurx.h"
#include "contract.h"
#include "settings_win.h"

// x86: every driver call goes through a thunk that records the stack pointer
// and the callee-saved registers around it and then restores them, so a
// driver with the wrong convention is reported instead of crashing us.
// Order in both arrays: esp, ebp, ebx, esi, edi.
#if defined(_M_IX86) || defined(__i386__)
#define AURX_CHECK_STACK 1
extern "C" {
// Globals with C linkage, so that the assembly can name them. Each call overwrites both, so
// CheckStack has to read them before the next driver call, and only one thread may make such
// calls.
DWORD AurxconfBefore[5], AurxconfAfter[5];
// The thunks themselves are __cdecl: whatever the driver does to the stack, the compiler's code
// around the thunk sees an ordinary call. fn lies at ebp + 8, a at ebp + 12 and b at ebp + 16.
int32_t __cdecl AurxconfCall1(void* fn, uint32_t a);
int32_t __cdecl AurxconfCall2(void* fn, uint32_t a, uint32_t b);
}
#if defined(_MSC_VER)
// Naked, because a compiler-made prologue would move the stack and registers being measured. The
// first snapshot is taken before the argument is pushed, so a __stdcall driver brings esp back to
// the same value and a __cdecl one leaves it 4 lower. Afterwards esp is reloaded from the
// snapshot, not computed from ebp, which the driver may have changed, and the pops restore our own
// registers. eax is not touched after the call, so the driver's result is returned.
extern "C" __declspec(naked) int32_t __cdecl AurxconfCall1(void*, uint32_t)
{
    __asm {
        push ebp
        mov ebp, esp
        push ebx
        push esi
        push edi
        mov dword ptr [AurxconfBefore], esp
        mov dword ptr [AurxconfBefore + 4], ebp
        mov dword ptr [AurxconfBefore + 8], ebx
        mov dword ptr [AurxconfBefore + 12], esi
        mov dword ptr [AurxconfBefore + 16], edi
        push dword ptr [ebp + 12]
        call dword ptr [ebp + 8]
        mov dword ptr [AurxconfAfter], esp
        mov dword ptr [AurxconfAfter + 4], ebp
        mov dword ptr [AurxconfAfter + 8], ebx
        mov dword ptr [AurxconfAfter + 12], esi
        mov dword ptr [AurxconfAfter + 16], edi
        mov esp, dword ptr [AurxconfBefore]
        pop edi
        pop esi
        pop ebx
        pop ebp
        ret
    }
}
// As the one-argument thunk, with the second argument pushed first, as both conventions require. A
// driver that leaves its arguments ends with esp 8 lower than before.
extern "C" __declspec(naked) int32_t __cdecl AurxconfCall2(void*, uint32_t, uint32_t)
{
    __asm {
        push ebp
        mov ebp, esp
        push ebx
        push esi
        push edi
        mov dword ptr [AurxconfBefore], esp
        mov dword ptr [AurxconfBefore + 4], ebp
        mov dword ptr [AurxconfBefore + 8], ebx
        mov dword ptr [AurxconfBefore + 12], esi
        mov dword ptr [AurxconfBefore + 16], edi
        push dword ptr [ebp + 16]
        push dword ptr [ebp + 12]
        call dword ptr [ebp + 8]
        mov dword ptr [AurxconfAfter], esp
        mov dword ptr [AurxconfAfter + 4], ebp
        mov dword ptr [AurxconfAfter + 8], ebx
        mov dword ptr [AurxconfAfter + 12], esi
        mov dword ptr [AurxconfAfter + 16], edi
        mov esp, dword ptr [AurxconfBefore]
        pop edi
        pop esi
        pop ebx
        pop ebp
        ret
    }
}
#else
// The array name is pasted in as a string literal. The underscore is the prefix that 32-bit
// Windows puts on C names, and the steps of 4 are the size of a DWORD, in the order that
// CheckStack names the registers.
#define AURX_SAVE(where)                 \
    "movl %esp, _" where "\n\t"          \
    "movl %ebp, _" where "+4\n\t"        \
    "movl %ebx, _" where "+8\n\t"        \
    "movl %esi, _" where "+12\n\t"       \
    "movl %edi, _" where "+16\n\t"
// The thunk for GNU-style assemblers, with the same steps as the naked functions; pushes is the
// only part that differs between one and two arguments. Registers have a single % because assembly
// outside a function takes no operands.
#define AURX_THUNK(name, pushes)         \
    ".globl _" name "\n"                 \
    "_" name ":\n\t"                     \
    "pushl %ebp\n\t"                     \
    "movl %esp, %ebp\n\t"                \
    "pushl %ebx\n\t"                     \
    "pushl %esi\n\t"                     \
    "pushl %edi\n\t"                     \
    AURX_SAVE("AurxconfBefore")          \
    pushes                               \
    "call *8(%ebp)\n\t"                  \
    AURX_SAVE("AurxconfAfter")           \
    "movl _AurxconfBefore, %esp\n\t"     \
    "popl %edi\n\t"                      \
    "popl %esi\n\t"                      \
    "popl %ebx\n\t"                      \
    "popl %ebp\n\t"                      \
    "ret\n"
// Starts with .text so that the thunks land in executable code, whichever section the compiler was
// writing to before.
__asm__(".text\n"
        AURX_THUNK("AurxconfCall1", "pushl 12(%ebp)\n\t")
        AURX_THUNK("AurxconfCall2", "pushl 16(%ebp)\n\tpushl 12(%ebp)\n\t"));
#endif
#endif

namespace aurxconf {

namespace {

// A set, so a check with several failures is named once in the result line. Its being empty is
// also what makes the exit code 0.
std::set<std::string> Failed;  // names of the checks that failed
// The check that OnCrash blames for an exception. RunCheck has to set it before it enters the
// driver for a new stage, or the crash is reported under the previous name.
const char* CurrentCheck = "load";

void Pass(const std::string& check, const std::string& detail)
{
    PrintLine("PASS " + check + ": " + detail);
}

void Fail(const std::string& check, const std::string& detail)
{
    Failed.insert(check);
    PrintLine("FAIL " + check + ": " + detail);
}

void Info(const std::string& check, const std::string& detail)
{
    PrintLine("INFO " + check + ": " + detail);
}

// A driver that faults must not take the report with it.
LONG WINAPI OnCrash(EXCEPTION_POINTERS* e)
{
    // The code is shown as eight hex digits, so an access violation reads 0xC0000005; two common
    // codes also get an explanation in words.
    const DWORD code = e->ExceptionRecord->ExceptionCode;
    char text[32];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
    const char* what = code == EXCEPTION_ACCESS_VIOLATION ? " (access violation: it used memory it does not own)"
                       : code == EXCEPTION_STACK_OVERFLOW ? " (stack overflow)"
                                                          : "";
    Fail(CurrentCheck, std::string("the driver raised exception ") + text + what);
    PrintLine("Result: FAILED, the check stopped at the crash.");
    // Ends the process on the spot with the failure code, without running the detach code of a
    // driver that has just crashed. The return below only satisfies the function's type.
    TerminateProcess(GetCurrentProcess(), 1);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Addresses of the three exports, null for one the DLL lacks. The Call functions do not test for
// null, so RunCheck must do so first.
struct Driver {
    void* hmd = nullptr;
    void* controllers = nullptr;
    void* rumble = nullptr;
};

// Problems seen so far, each kind reported once per check: the values in
// parentheses differ with the fill pattern, the fault does not.
struct Findings {
    std::vector<std::string> list;
    std::set<std::string> seen;
    std::set<int32_t> results;
    // Cuts the text at the first " (", or keeps it whole when there is none. The space matters: in
    // "SetControllerData(3, 1): ..." the bracket follows the name directly, so the arguments stay
    // part of the kind and each pair is reported separately.
    static std::string Kind(const std::string& p) { return p.substr(0, p.find(" (")); }
    void Add(const std::string& p)
    {
        if (!p.empty() && seen.insert(Kind(p)).second)
            list.push_back(p);
    }
    void Add(const std::vector<std::string>& ps)
    {
        for (const auto& p : ps)
            Add(p);
    }
};

#ifdef AURX_CHECK_STACK
Findings StackFindings;  // every call's convention, over all checks

// The stack grows downwards, so before minus after is what the driver left behind. With 8 argument
// bytes, 0x1000 before and 0x0FF8 after leave 8, so it removed 0. A driver that removes 12 gives
// -4, and 8 - (-4) = 12 is what the message says.
void CheckStack(const char* name, DWORD argumentBytes)
{
    Findings& f = StackFindings;
    const long left = static_cast<long>(AurxconfBefore[0]) - static_cast<long>(AurxconfAfter[0]);
    if (left != 0) {
        long removed = static_cast<long>(argumentBytes) - left;
        f.Add(std::string(name) + " removed " + std::to_string(removed) + " bytes of arguments from the stack, not " +
              std::to_string(argumentBytes) + ": declare it __stdcall (AURX_CALL)");
    }
    static const char* const regs[] = {"esp", "ebp", "ebx", "esi", "edi"};
    // Skips index 0, the stack pointer, which the byte count above has covered.
    for (int i = 1; i < 5; ++i)
        if (AurxconfBefore[i] != AurxconfAfter[i])
            f.Add(std::string(name) + " changed " + regs[i] + ", which a function must keep");
}
#endif

int32_t CallHMD(const Driver& d, HMDData* hmd)
{
#ifdef AURX_CHECK_STACK
    // On x86 a pointer fits the 32-bit argument slot. The check follows directly, while the two
    // snapshots still belong to this call.
    int32_t r = AurxconfCall1(d.hmd, reinterpret_cast<uint32_t>(hmd));
    CheckStack("GetHMDData", 4);
    return r;
#else
    // Without the thunk the driver is called through its declared type, and no stack finding is
    // recorded.
    return reinterpret_cast<AurxGetHMDData>(d.hmd)(hmd);
#endif
}

int32_t CallControllers(const Driver& d, ControllerData* a, ControllerData* b)
{
#ifdef AURX_CHECK_STACK
    int32_t r = AurxconfCall2(d.controllers, reinterpret_cast<uint32_t>(a), reinterpret_cast<uint32_t>(b));
    CheckStack("GetControllersData", 8);
    return r;
#else
    return reinterpret_cast<AurxGetControllersData>(d.controllers)(a, b);
#endif
}

int32_t CallRumble(const Driver& d, int32_t index, uint8_t speed)
{
#ifdef AURX_CHECK_STACK
    // The speed is one byte but takes a full 4-byte slot on the stack, so this call has 8 bytes of
    // arguments, as the controllers call does.
    int32_t r = AurxconfCall2(d.rumble, static_cast<uint32_t>(index), speed);
    CheckStack("SetControllerData", 8);
    return r;
#else
    return reinterpret_cast<AurxSetControllerData>(d.rumble)(index, speed);
#endif
}

const unsigned char kPatterns[] = {0xAB, 0x5C, 0xFF};

void OneHMDRead(const Driver& d, Findings& f, unsigned char pattern)
{
    GuardedRecord r;
    // The record must be filled again before every call, with the same pattern that CheckRecord
    // gets below; otherwise bytes left by the previous call would pass for this one's.
    PrepareRecord(r, RecordKind::HMD, pattern);
    int32_t result = CallHMD(d, static_cast<HMDData*>(r.record()));
    f.results.insert(result);
    f.Add(CheckResult(result));
    f.Add(CheckRecord(RecordKind::HMD, "HMD", result, r, pattern));
}

void OneControllersRead(const Driver& d, Findings& f, unsigned char pattern)
{
    // Two separate guarded buffers, so each record is judged on its own and the finding says which
    // controller it concerns.
    GuardedRecord a, b;
    PrepareRecord(a, RecordKind::Controller, pattern);
    PrepareRecord(b, RecordKind::Controller, pattern);
    int32_t result =
        CallControllers(d, static_cast<ControllerData*>(a.record()), static_cast<ControllerData*>(b.record()));
    f.results.insert(result);
    f.Add(CheckResult(result));
    f.Add(CheckRecord(RecordKind::Controller, "first controller", result, a, pattern));
    f.Add(CheckRecord(RecordKind::Controller, "second controller", result, b, pattern));
}

void OneRumble(const Driver& d, Findings& f, int32_t index, uint8_t speed)
{
    int32_t result = CallRumble(d, index, speed);
    f.results.insert(result);
    // The prefix makes the text non-empty even for a good result, so the result is tested before
    // anything is added.
    if (!CheckResult(result).empty())
        f.Add("SetControllerData(" + std::to_string(index) + ", " + std::to_string(speed) +
              "): " + CheckResult(result));
}

std::string Results(const std::set<int32_t>& results)
{
    std::string s;
    for (int32_t r : results)
        s += (s.empty() ? "" : " and ") + std::to_string(r);
    return "result" + std::string(results.size() > 1 ? "s " : " ") + s;
}

void Report(const std::string& check, const Findings& f, const std::string& passText)
{
    if (f.list.empty()) {
        Pass(check, passText);
        return;
    }
    for (const auto& p : f.list)
        Fail(check, p);
}

// Unloading runs the driver's detach code; one that waits for its own
// thread there never returns.
DWORD WINAPI FreeOnThread(LPVOID module)
{
    FreeLibrary(static_cast<HMODULE>(module));
    return 0;
}

}  // namespace

int RunCheck(const std::string& pathUtf8)
{
    const std::wstring path = Wide(pathUtf8);
    // Installed before the load, because LoadLibraryW already runs the driver's start-up code in
    // this process. The filter holds for the whole process, so it also covers the thread that
    // unloads the driver.
    SetUnhandledExceptionFilter(OnCrash);
    PrintLine("Checking " + pathUtf8 + " against the driver contract (" + kOwnArch + " checker)");

    CurrentCheck = "file";
    PeImage image = ReadImageFile(path);
    if (!image.valid) {
        // rfind with position 0 tests whether the problem starts with "cannot"; such a text
        // follows the path directly, while others need "is " in front to make a sentence.
        Fail("file", pathUtf8 + " " + (image.problem.rfind("cannot", 0) == 0 ? "" : "is ") + image.problem);
        PrintLine("Result: FAILED");
        return 1;
    }
    if (!image.isDll || image.machine != kOwnMachine) {
        if (!image.isDll)
            Fail("file", "a program, not a DLL");
        else
            Fail("file", "an " + MachineName(image.machine) + " DLL; check it with the " +
                             MachineName(image.machine) + " build of Aurxconf");
        PrintLine("Result: FAILED");
        return 1;
    }
    Pass("file", std::string(kOwnArch) + " DLL");

    // Missing exports and wrong ordinals are recorded but do not end the run: the functions that
    // exist are still called below.
    auto missing = MissingExports(image);
    if (missing.empty())
        Pass("exports", "GetHMDData, GetControllersData, SetControllerData by name");
    for (const auto& m : missing)
        Fail("exports", m);
    auto ordinals = OrdinalProblems(image);
    if (ordinals.empty() && missing.empty())
        Pass("ordinals", "1, 2, 3");
    for (const auto& o : ordinals)
        Fail("ordinals", o);
    if (IsApiLibrary(image))
        Fail("exports", "exports SetCentering, which only Aurx exports: leave it out of a driver (and if this is "
                        "Aurx itself, it is no driver)");
    auto extra = ExtraExports(image);
    if (!extra.empty()) {
        std::string names;
        for (const auto& e : extra)
            names += (names.empty() ? "" : ", ") + e;
        Info("exports", "also exports " + names + "; Aurx never calls these");
    }

    CurrentCheck = "load";
    HMODULE module = LoadLibraryW(path.c_str());
    if (!module) {
        // The folder ends with its separator, so the file name is what follows it. For a bare name
        // npos + 1 becomes 0 and the folder is empty.
        const std::wstring folder = path.substr(0, path.find_last_of(L"\\/") + 1);
        Fail("load", LoadFailure(Utf8(path.substr(folder.size())), GetLastError(), image, folder));
        PrintLine("Result: FAILED");
        return 1;
    }
    Pass("load", "loads, and its start-up code returned success");

    Driver d;
    d.hmd = reinterpret_cast<void*>(GetProcAddress(module, "GetHMDData"));
    d.controllers = reinterpret_cast<void*>(GetProcAddress(module, "GetControllersData"));
    d.rumble = reinterpret_cast<void*>(GetProcAddress(module, "SetControllerData"));

    const int kRepeats = 20;
    std::set<std::string> known;  // kinds of problem already reported
    if (d.hmd) {
        CurrentCheck = "GetHMDData";
        Findings f;
        for (int i = 0; i < kRepeats; ++i)
            OneHMDRead(d, f, kPatterns[i % 3]);
        // Remembers the kinds seen here, so that the order check does not report them again.
        known.insert(f.seen.begin(), f.seen.end());
        Report("GetHMDData", f, std::to_string(kRepeats) + " calls, " + Results(f.results) +
                                    ", record as the result requires");
    }
    if (d.controllers) {
        CurrentCheck = "GetControllersData";
        Findings f;
        for (int i = 0; i < kRepeats; ++i)
            OneControllersRead(d, f, kPatterns[i % 3]);
        known.insert(f.seen.begin(), f.seen.end());
        Report("GetControllersData", f, std::to_string(kRepeats) + " calls, " + Results(f.results) +
                                            ", records as the result requires, gap untouched");
    }
    if (d.rumble) {
        CurrentCheck = "SetControllerData";
        Findings f;
        const int32_t indices[] = {1, 2, 0, 3, -1, INT_MAX, INT_MIN};
        const uint8_t speeds[] = {0, 1, 128, 255};
        for (int32_t index : indices)
            for (uint8_t speed : speeds)
                OneRumble(d, f, index, speed);
        // The loops end each index at speed 255, so these two calls are needed to bring 1 and 2
        // back to 0.
        OneRumble(d, f, 1, 0);
        OneRumble(d, f, 2, 0);  // leave the motors stopped
        known.insert(f.seen.begin(), f.seen.end());
        Report("SetControllerData", f, "indices 1, 2, 0, 3, -1 and the extremes at speeds 0 to 255, " +
                                           Results(f.results));
    }
    if (d.hmd && d.controllers && d.rumble) {
        CurrentCheck = "order";
        Findings f;
        f.seen = known;  // only what interleaving adds
        // Sorted at the start, as next_permutation needs in order to visit all 6 orders before it
        // returns false. Each order runs 3 rounds of 3 calls, 54 in total.
        int order[3] = {0, 1, 2};
        int permutations = 0;
        do {
            ++permutations;
            for (int round = 0; round < 3; ++round)
                for (int which : order) {
                    // The fill shifts with the round: the HMD read gets 0xAB, 0x5C, 0xFF in rounds
                    // 0, 1, 2 and the controllers read 0x5C, 0xFF, 0xAB.
                    const unsigned char pattern = kPatterns[(round + which) % 3];
                    if (which == 0)
                        OneHMDRead(d, f, pattern);
                    else if (which == 1)
                        OneControllersRead(d, f, pattern);
                    else
                        OneRumble(d, f, round % 2 ? 1 : 2, static_cast<uint8_t>(round ? 0 : 200));
                }
        } while (std::next_permutation(order, order + 3));
        OneRumble(d, f, 1, 0);
        OneRumble(d, f, 2, 0);
        Report("order", f, std::to_string(permutations) + " orders of the three calls, 3 rounds each, " +
                               (known.empty() ? "every call as above" : "nothing beyond the failures above"));
    }
#ifdef AURX_CHECK_STACK
    // Comes after the last driver call, since StackFindings collects from the order check too.
    Report("stack", StackFindings, "every call above removed exactly its own arguments (4, 8, 8 bytes) and "
                                   "kept ebx, esi, edi, ebp");
#else
    Info("stack", "x64 has one calling convention; check an x86 driver with the x86 Aurxconf");
#endif

    CurrentCheck = "unload";
    // A FreeLibrary that hangs cannot be interrupted on the thread that called it, so it runs on
    // its own thread and this one waits with a limit.
    HANDLE t = CreateThread(nullptr, 0, FreeOnThread, module, 0, nullptr);
    if (t && WaitForSingleObject(t, 5000) == WAIT_TIMEOUT) {
        Fail("unload", "FreeLibrary did not return within 5 s: its detach code waits, for example for a thread "
                       "of its own; stop such a thread without waiting for it under the loader lock");
        PrintLine("Result: FAILED");
        // An ordinary exit would also run detach code and could wait for the loader lock that the
        // stuck thread holds; TerminateProcess does neither.
        TerminateProcess(GetCurrentProcess(), 1);
    }
    if (t)
        CloseHandle(t);
    Pass("unload", "FreeLibrary returned");

    std::string names;
    for (const auto& n : Failed)
        names += (names.empty() ? "" : ", ") + n;
    PrintLine(Failed.empty() ? std::string("Result: PASSED") : "Result: FAILED (" + names + ")");
    return Failed.empty() ? 0 : 1;
}

}  // namespace aurxconf
