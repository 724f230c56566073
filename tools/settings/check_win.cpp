// The driver checker: exercises one driver DLL against the contract as Aurx
// and its clients rely on it, one PASS or FAIL line per check. The DLL runs
// in a probe child; this process only judges what came back.
#include "check_win.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <set>
#include <vector>

#include "candidate_win.h"
#include "contract.h"
#include "probe_win.h"
#include "settings_win.h"

namespace aurx::aurxconf {

namespace {

// Problems seen so far, each kind reported once per check.
struct Findings {
    // Texts in the order they were first seen, ready for Report to print as FAIL lines.
    std::vector<std::string> list;
    // Keys already taken. CheckOrder fills this beforehand, so kinds reported by earlier checks
    // stay silent.
    std::set<std::string> seen;
    std::set<int32_t> results;
    void Add(const std::string& key, const std::string& text)
    {
        // An empty text means no problem, so callers can pass CheckResult's answer straight in. It
        // is tested before the insert, so an empty text does not use up its key.
        if (!text.empty() && seen.insert(key).second)
            list.push_back(text);
    }
    // The key joins the fault's number and the record's label, such as "2/first controller" for
    // NotZeroed. Texts that differ only in the values read therefore count as one kind, while the
    // same fault on two records counts twice.
    void Add(const std::vector<Finding>& fs)
    {
        for (const auto& f : fs)
            Add(std::to_string(static_cast<int>(f.fault)) + "/" + f.where, f.text);
    }
};

// Needs exactly two digits for each byte: with n = 2, "ab5c" gives 0xAB, 0x5C. A wrong length is
// refused before out is touched, but a bad pair further on leaves the earlier bytes written, so
// out may be used only on true.
bool ParseHex(const std::string& hex, unsigned char* out, size_t n)
{
    if (hex.size() != n * 2)
        return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned v = 0;
        if (std::sscanf(hex.c_str() + i * 2, "%2x", &v) != 1)
            return false;
        out[i] = static_cast<unsigned char>(v);
    }
    return true;
}

// Splits a reply at its spaces. A run of spaces yields no empty word, so the fixed word positions
// the callers read do not shift.
std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size()) {
        size_t end = line.find(' ', at);
        // The last word has no space after it; the line's end closes it, and at then passes the
        // end and stops the loop.
        if (end == std::string::npos)
            end = line.size();
        if (end > at)
            words.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

// A byte the driver sets to the fill value looks as if it was never written. With three different
// fills, one fixed byte cannot match them all.
const unsigned char kPatterns[] = {0xAB, 0x5C, 0xFF};
// The index is the bit number in the probe's mask of changed registers, so the order must not
// change.
const char* const kRegisters[] = {"esp", "ebp", "ebx", "esi", "edi"};

// One check of one DLL, for a single Run: findings pile up in out_, failed_ and stack_ and are not
// reset. The phases share image_, read from the file, and probe_, the child that makes the calls.
class Checker {
public:
    Checker(const std::wstring& path, bool print) : path_(path), shown_(Utf8FromWide(path)), print_(print) {}
    CheckOutcome Run();

private:
    void Pass(const std::string& check, const std::string& detail)
    {
        if (print_) {
            PrintLine("PASS " + check + ": " + detail);
            PrintFinding(Mark::Pass, check, shown_, detail);
        }
    }
    void Fail(const std::string& check, const std::string& detail)
    {
        // A set, so a check with several FAIL lines is named once in the result line. This and the
        // next line run without print too, since set-driver needs the failures but not the output.
        failed_.insert(check);
        out_.failures.push_back(check + ": " + detail);
        if (print_) {
            PrintLine("FAIL " + check + ": " + detail);
            PrintFinding(Mark::Fail, check, shown_, detail);
        }
    }
    // A known trait of the driver: said once, not counted as a failure.
    void Note(const std::string& check, const std::string& detail)
    {
        if (print_) {
            PrintLine("NOTE " + check + ": " + detail);
            PrintFinding(Mark::Note, check, shown_, detail);
        }
    }
    void Info(const std::string& check, const std::string& detail)
    {
        // Neither failed_ nor out_ is touched, so an INFO line cannot change the exit code.
        if (print_) {
            PrintLine("INFO " + check + ": " + detail);
            PrintFinding(Mark::Info, check, shown_, detail);
        }
    }
    void Report(const std::string& check, const Findings& f, const std::string& passText)
    {
        // After a stopped call Ask has already written the FAIL line, so an empty list then prints
        // nothing: neither a false PASS nor a second FAIL. Findings made before the stop are still
        // reported below.
        if (f.list.empty() && !stopped_) {
            Pass(check, passText);
            return;
        }
        for (const auto& p : f.list)
            Fail(check, p);
    }

    // The phases of Run, in order; each false where the check ends there.
    bool CheckFile();
    bool CheckExports();
    bool Load();
    void CheckCalls();
    void CheckUnload();
    CheckOutcome Result() const;

    void CheckHMDReads(std::set<std::string>& known);
    void CheckControllerReads(std::set<std::string>& known);
    void CheckRumble(std::set<std::string>& known);
    void CheckOrder(const std::set<std::string>& known);
    // One request; false when the call did not come back, after a FAIL line
    // for check. The probe is then started again for the checks that follow.
    bool Ask(const std::string& check, const char* call, const std::string& request, std::vector<std::string>* words);
    void NoteStack(const char* name, const std::vector<std::string>& words, size_t at, int argumentBytes);

    void OneHMDRead(Findings& f, unsigned char pattern);
    void OneControllersRead(Findings& f, unsigned char pattern);
    void OneRumble(Findings& f, int32_t index, uint8_t speed);
    std::string Results(const std::set<int32_t>& results) const;

    std::wstring path_;
    std::string shown_;  // path_ in UTF-8
    bool print_;
    // Started by Load and, after a call that did not come back, again by Ask; Run stops it at the
    // end.
    Probe probe_;
    PeImage image_;
    aurx::LoadVerdict verdict_;
    bool callable_ = false;  // a probe with the driver loaded is running
    bool stopped_ = false;   // the current check ended at a call that did not return
    // Unlike stopped_, never reset, so CheckCalls can still tell that an earlier check lost a
    // call.
    bool anyStopped_ = false;
    std::set<std::string> failed_;
    std::vector<Finding> traits_;  // known traits seen in the current check
    // Gathered over the calls of all checks and reported once, at the end of CheckCalls.
    Findings stack_;
    CheckOutcome out_;
};

// Builds the wording for the PASS texts: {0} gives "result 0", {0, 1} gives "results 0 and 1". The
// set keeps the values distinct and ascending.
std::string Checker::Results(const std::set<int32_t>& results) const
{
    std::string s;
    for (int32_t r : results)
        s += (s.empty() ? "" : " and ") + std::to_string(r);
    return "result" + std::string(results.size() > 1 ? "s " : " ") + s;
}

// Judges in two steps: first how the probe process fared, then, if it answered, what the loader
// said. Each false return leaves a loadProblem for the caller and a FAIL line under "load".
bool Checker::Load()
{
    const Candidate c = ExamineCandidate(path_, {}, &probe_);
    verdict_ = c.verdict;
    // Keeps the trailing separator: "C:\Drivers\Sample.dll" gives "C:\Drivers\". Without a
    // separator, npos + 1 wraps to 0 and folder is empty, so the file name cut out below is the
    // whole path.
    const std::wstring folder = path_.substr(0, path_.find_last_of(L"\\/") + 1);
    switch (c.probe) {
    case ProbeEnd::Answered:
        break;
    case ProbeEnd::TimedOut:
        out_.stuck = true;
        out_.loadProblem =
            "its start-up code (DllMain) did not return within 5 s, so every program that loads "
            "Aurx with it would hang";
        Fail("load",
             "DllMain did not return within 5 s: keep DllMain free of anything that waits (a thread "
             "join, a lock, a connection) and set up on the first call instead");
        return false;
    case ProbeEnd::Crashed:
        out_.stuck = true;
        out_.loadProblem = "its start-up code crashed with exception " + ExceptionText(c.exitCode);
        Fail("load", "DllMain raised exception " + ExceptionText(c.exitCode) +
                         ": fix the driver's start-up code (keep it short; set up on the first call)");
        return false;
    case ProbeEnd::Ended:
        out_.stuck = true;
        out_.loadProblem = "loading it ended the process (exit code " + std::to_string(c.exitCode) + ")";
        Fail("load", "the process ended while the DLL loaded (exit code " + std::to_string(c.exitCode) +
                         "): a driver must never end its client");
        return false;
    // stuck stays false here: the driver never ran, so the failure says nothing about it.
    case ProbeEnd::NotStarted:
        out_.loadProblem = "Aurxconf could not start its probe (" + SystemMessage(c.exitCode) + ")";
        Fail("load", out_.loadProblem + "; try again, or check the DLL on another machine");
        return false;
    }
    switch (verdict_.outcome) {
    case aurx::LoadOutcome::Loaded:
    case aurx::LoadOutcome::ExportMissing:  // reported from the file above
        // A DLL that lacks an export still goes on, so that the exports it does have get called,
        // but it does not count as loaded.
        out_.loaded = verdict_.outcome == aurx::LoadOutcome::Loaded;
        return true;
    case aurx::LoadOutcome::LoadFailed: {
        const std::string file = Utf8FromWide(path_.substr(folder.size()));
        // Only this error means that a DLL was not found, so only here is the one at fault looked
        // for in the import data.
        if (verdict_.error == ERROR_MOD_NOT_FOUND)
            out_.missingDependency = MissingDependency(image_);
        out_.loadProblem = LoadFailure(file, static_cast<DWORD>(verdict_.error), image_, folder);
        Fail("load", out_.loadProblem);
        return false;
    }
    case aurx::LoadOutcome::AurxItself:
        out_.loadProblem = "it is Aurx itself, not a driver";
        Fail("load", out_.loadProblem + "; choose a driver such as Sample.dll");
        return false;
    // The loader's other outcomes share one text, built from the system's message for the error.
    default:
        out_.loadProblem = "it does not load (" + SystemMessage(static_cast<DWORD>(verdict_.error)) + ")";
        Fail("load", out_.loadProblem + ": check the file, then run the check again");
        return false;
    }
}

bool Checker::Ask(const std::string& check, const char* call, const std::string& request,
                  std::vector<std::string>* words)
{
    // No FAIL line here: the call that cost the probe has already been reported, and the requests
    // after it are only skipped.
    if (!callable_)
        return false;
    const ProbeAnswer a = probe_.Ask(request);
    if (a.end == ProbeEnd::Answered) {
        *words = Words(a.line);
        return true;
    }
    // Three flags with three lifetimes: stopped_ ends the current check's loop, anyStopped_ lasts
    // until the order check is decided, and stuck goes back to the caller.
    stopped_ = anyStopped_ = out_.stuck = true;
    callable_ = false;
    if (a.end == ProbeEnd::TimedOut)
        Fail(check, std::string(call) +
                        " did not return within 5 s: a call must not wait; keep slow work on a "
                        "thread of the driver's own and answer from what it has");
    else if (a.end == ProbeEnd::Crashed)
        Fail(check, "the driver raised exception " + ExceptionText(a.exitCode) + " in " + call +
                        ": fix the driver; a client would crash the same way");
    else
        Fail(check, std::string("the process ended inside ") + call + " (exit code " + std::to_string(a.exitCode) +
                        "): a driver must never end its client");
    // The checks that follow get a fresh copy of the driver.
    aurx::LoadVerdict again;
    // A missing export does not matter here either, as it was reported from the file and
    // CheckCalls asks only for exports the table has. If the new start fails, callable_ stays
    // false and later requests are skipped.
    callable_ = probe_.Start(ProbeMode::Driver, path_, &again).end == ProbeEnd::Answered &&
                (again.outcome == aurx::LoadOutcome::Loaded || again.outcome == aurx::LoadOutcome::ExportMissing);
    // False even after a good restart, because this request got no answer and words was not
    // filled.
    return false;
}

// Reads two words of a reply from position at: the argument bytes left on the stack, then the mask
// of changed registers. The keys hold the call's name, so each slip is reported once for each
// function, however many calls show it.
void Checker::NoteStack(const char* name, const std::vector<std::string>& words, size_t at, int argumentBytes)
{
    if (words.size() < at + 2)
        return;
    const long left = std::strtol(words[at].c_str(), nullptr, 10);
    const unsigned long changed = std::strtoul(words[at + 1].c_str(), nullptr, 10);
    // A __cdecl GetHMDData leaves its 4 bytes, so the text says it removed 4 - 4 = 0, not 4. One
    // that pops too much gives a negative count: left = -4 means 4 + 4 = 8 removed.
    if (left != 0)
        stack_.Add(std::string(name) + "/stack",
                   std::string(name) + " removed " + std::to_string(argumentBytes - left) +
                       " bytes of arguments from the stack, not " + std::to_string(argumentBytes) +
                       ": declare it __stdcall (AURX_CALL)");
    // Starts at 1 because esp, bit 0, is judged by the byte count above. A mask of 12 has bits 2
    // and 3 set and so names ebx and esi.
    for (int i = 1; i < 5; ++i)
        if (changed & (1u << i))
            stack_.Add(std::string(name) + "/" + kRegisters[i],
                       std::string(name) + " changed " + kRegisters[i] +
                           ", which a function must keep: build it with a compiler for Windows, without asm that "
                           "clobbers it");
}

// Asks for one read into a record filled with pattern and judges the reply: word 1 is the result,
// word 2 the record as hex, words 3 and 4 the stack figures. CheckRecord must get the same pattern
// that was sent, or untouched bytes would look written.
void Checker::OneHMDRead(Findings& f, unsigned char pattern)
{
    std::vector<std::string> w;
    if (!Ask(aurx::kGetHMDDataName, aurx::kGetHMDDataName, "hmd " + std::to_string(pattern), &w) || w.size() < 5)
        return;
    GuardedRecord r;
    const int32_t result = static_cast<int32_t>(std::strtol(w[1].c_str(), nullptr, 10));
    // The whole buffer comes back, guards included. It is sized for a controller record, even
    // though an HMD record is read here.
    if (!ParseHex(w[2], r.bytes, sizeof r.bytes))
        return;
    f.results.insert(result);
    // The value is part of the key, so each wrong result is reported once; for 0 and 1 the text is
    // empty and nothing is added.
    f.Add("result " + std::to_string(result), CheckResult(result));
    f.Add(CheckRecord(RecordKind::HMD, "HMD", result, r, pattern));
    // One pointer takes 4 bytes of arguments on x86.
    NoteStack(aurx::kGetHMDDataName, w, 3, 4);
}

// Works as OneHMDRead does, but the reply holds two records, in words 2 and 3, which moves the
// stack figures to words 4 and 5.
void Checker::OneControllersRead(Findings& f, unsigned char pattern)
{
    std::vector<std::string> w;
    if (!Ask(aurx::kGetControllersDataName, aurx::kGetControllersDataName, "controllers " + std::to_string(pattern),
             &w) ||
        w.size() < 6)
        return;
    GuardedRecord a, b;
    const int32_t result = static_cast<int32_t>(std::strtol(w[1].c_str(), nullptr, 10));
    if (!ParseHex(w[2], a.bytes, sizeof a.bytes) || !ParseHex(w[3], b.bytes, sizeof b.bytes))
        return;
    f.results.insert(result);
    f.Add("result " + std::to_string(result), CheckResult(result));
    // Known traits go by the DLL's file name, so the folder is cut off.
    const std::string file = Utf8FromWide(path_.substr(path_.find_last_of(L"\\/") + 1));
    for (const GuardedRecord* r : {&a, &b})
        for (const Finding& finding : CheckRecord(
                 RecordKind::Controller, r == &a ? "first controller" : "second controller", result, *r, pattern)) {
            // A trait goes to traits_ and not to f, so it cannot fail the check;
            // CheckControllerReads turns it into a single note.
            if (IsKnownTrait(file, finding))
                traits_.push_back(finding);
            else
                f.Add({finding});
        }
    // Two pointers, 8 bytes on x86.
    NoteStack(aurx::kGetControllersDataName, w, 4, 8);
}

// Rumble fills no record, so only the result and the stack are judged. The call's text carries its
// arguments, so a wrong result is reported for each pair of index and speed.
void Checker::OneRumble(Findings& f, int32_t index, uint8_t speed)
{
    std::vector<std::string> w;
    const std::string call =
        std::string(aurx::kSetControllerDataName) + "(" + std::to_string(index) + ", " + std::to_string(speed) + ")";
    if (!Ask(aurx::kSetControllerDataName, call.c_str(),
             "rumble " + std::to_string(index) + " " + std::to_string(speed), &w) ||
        w.size() < 4)
        return;
    const int32_t result = static_cast<int32_t>(std::strtol(w[1].c_str(), nullptr, 10));
    f.results.insert(result);
    // The test is needed because the "call: " prefix would make even an empty verdict a non-empty
    // text, which Add would take as a problem.
    if (!CheckResult(result).empty())
        f.Add(call + " result " + std::to_string(result), call + ": " + CheckResult(result));
    // speed is one byte, but on x86 each argument takes a 4-byte slot, so the two make 8.
    NoteStack(aurx::kSetControllerDataName, w, 2, 8);
}

CheckOutcome Checker::Run()
{
    if (print_)
        PrintLine("Checking " + shown_ + " against the driver contract (" + kOwnArch + " checker)");
    // The order matters: a file that is no DLL, has the wrong machine type or is Aurx itself is
    // turned away before any of its code runs.
    if (CheckFile() && CheckExports() && Load()) {
        callable_ = true;
        Pass("load", "loads, and its start-up code returned success");
        CheckCalls();
        CheckUnload();
    }
    // Reached on every path, so no child outlives the check, even after a failed load.
    probe_.Stop();
    return Result();
}

// Fail fills failed_ and out_.failures together, so the printed verdict and the caller's list
// agree. The failed checks are named in the set's alphabetical order.
CheckOutcome Checker::Result() const
{
    std::string names;
    for (const auto& n : failed_)
        names += (names.empty() ? "" : ", ") + n;
    if (print_) {
        PrintLine(failed_.empty() ? std::string("Result: PASSED") : "Result: FAILED (" + names + ")");
        PrintFinding(failed_.empty() ? Mark::Passed : Mark::Failed, kResultSubject, shown_, names);
    }
    return out_;
}

// Reads the file as data and loads nothing. Validity comes first, since the other fields mean
// something only in an image that could be read.
bool Checker::CheckFile()
{
    image_ = ReadImageFile(path_);
    if (!image_.valid) {
        out_.loadProblem = ImageProblem(shown_, image_);
        Fail("file", out_.loadProblem + ": choose the driver's DLL itself, built for Windows");
        return false;
    }
    if (!image_.isDll) {
        out_.loadProblem = "it is a program, not a DLL";
        Fail("file", "a program, not a DLL: build the driver as a DLL (-shared)");
        return false;
    }
    // A process can load only DLLs of its own machine type, so a mismatch ends the check here with
    // advice instead of a loader error later.
    if (image_.machine != kOwnMachine) {
        out_.loadProblem = "it is an " + MachineName(image_.machine) + " DLL";
        Fail("file", "an " + MachineName(image_.machine) + " DLL; check it with the " + MachineName(image_.machine) +
                         " build of Aurxconf");
        return false;
    }
    Pass("file", std::string(kOwnArch) + " DLL");
    return true;
}

// The export table; false for Aurx itself, which is not loaded.
bool Checker::CheckExports()
{
    auto missing = MissingExports(image_);
    if (missing.empty())
        Pass("exports", "GetHMDData, GetControllersData, SetControllerData by name");
    for (const auto& m : missing)
        Fail("exports", m);
    auto ordinals = OrdinalProblems(image_);
    // missing must be empty too: an absent export has no ordinal to be wrong, and the PASS text
    // speaks for all three.
    if (ordinals.empty() && missing.empty())
        Pass("ordinals", "1, 2, 3");
    for (const auto& o : ordinals)
        Fail("ordinals", o);
    if (IsApiLibrary(image_)) {
        // Aurx is no driver; loading it would only load the configured one.
        out_.loadProblem = "it is Aurx itself (it exports SetCentering), not a driver";
        Fail("exports",
             "exports SetCentering, which only Aurx exports: leave it out of a driver (and if this is "
             "Aurx itself, it is no driver)");
        Info("load", "not loaded: Aurx is no driver");
        return false;
    }
    // Extra exports are allowed by the contract, so they give an INFO line and no failure.
    auto extra = ExtraExports(image_);
    if (!extra.empty()) {
        std::string names;
        for (const auto& e : extra)
            names += (names.empty() ? "" : ", ") + e;
        Info("exports", "also exports " + names + "; Aurx never calls these");
    }
    // True even with missing exports or wrong ordinals: those are FAIL lines already, and the
    // calls that exist are still worth testing.
    return true;
}

// With three fills taken in turn, 20 calls use the first two 7 times each and the third 6 times.
constexpr int kRepeats = 20;

void Checker::CheckHMDReads(std::set<std::string>& known)
{
    stopped_ = false;
    Findings f;
    for (int i = 0; i < kRepeats && callable_ && !stopped_; ++i)
        OneHMDRead(f, kPatterns[i % 3]);
    // Hands the keys on, so that CheckOrder does not report the same kinds again.
    known.insert(f.seen.begin(), f.seen.end());
    Report(aurx::kGetHMDDataName, f,
           std::to_string(kRepeats) + " calls, " + Results(f.results) + ", record as the result requires");
}

void Checker::CheckControllerReads(std::set<std::string>& known)
{
    stopped_ = false;
    Findings f;
    for (int i = 0; i < kRepeats && callable_ && !stopped_; ++i)
        OneControllersRead(f, kPatterns[i % 3]);
    known.insert(f.seen.begin(), f.seen.end());
    // A driver whose only findings are known traits still passes; the text then points to the
    // note, which must follow this line.
    Report(aurx::kGetControllersDataName, f,
           std::to_string(kRepeats) + " calls, " + Results(f.results) +
               (traits_.empty() ? ", records as the result requires" : ", records as the note below says") +
               ", gap untouched");
    // One note: the values in the findings differ call by call.
    if (!traits_.empty())
        Note(aurx::kGetControllersDataName,
             "result 1 but not every field zeroed, a known trait of Fake: it fills both records while it "
             "answers 1, so a client sees its poses and treats the controllers as absent");
    // Cleared only now, since both the PASS text and the note depend on it.
    traits_.clear();
}

void Checker::CheckRumble(std::set<std::string>& known)
{
    stopped_ = false;
    Findings f;
    // 7 indices at 4 speeds make 28 calls. Odd indices are held to the same rule as 1 and 2: the
    // call must return and answer 0 or 1.
    const int32_t indices[] = {1, 2, 0, 3, -1, INT_MAX, INT_MIN};
    const uint8_t speeds[] = {0, 1, 128, 255};
    for (int32_t index : indices)
        for (uint8_t speed : speeds)
            if (callable_ && !stopped_)
                OneRumble(f, index, speed);
    // The loop leaves indices 1 and 2 at speed 255, so without these two calls the motors could
    // keep running after the check.
    if (callable_ && !stopped_) {
        OneRumble(f, 1, 0);
        OneRumble(f, 2, 0);  // leave the motors stopped
    }
    known.insert(f.seen.begin(), f.seen.end());
    Report(aurx::kSetControllerDataName, f,
           "indices 1, 2, 0, 3, -1 and the extremes at speeds 0 to 255, " + Results(f.results));
}

// The three calls interleaved in every order; known holds what the calls
// alone already reported.
void Checker::CheckOrder(const std::set<std::string>& known)
{
    stopped_ = false;
    Findings f;
    f.seen = known;  // only what interleaving adds
    // next_permutation visits all 6 orders only from an ascending start.
    int order[3] = {0, 1, 2};
    int permutations = 0;
    do {
        ++permutations;
        for (int round = 0; round < 3; ++round)
            for (int which : order) {
                // Within a round the two reads get different fills, and over the three rounds each
                // read gets all three: the HMD read uses patterns 0, 1, 2 and the controllers read
                // 1, 2, 0.
                const unsigned char pattern = kPatterns[(round + which) % 3];
                // Leaves only the innermost loop; the outer ones run on without making calls.
                if (!callable_ || stopped_)
                    break;
                if (which == 0)
                    OneHMDRead(f, pattern);
                else if (which == 1)
                    OneControllersRead(f, pattern);
                else
                    OneRumble(f, round % 2 ? 1 : 2, static_cast<uint8_t>(round ? 0 : 200));
            }
    } while (std::next_permutation(order, order + 3));
    if (callable_ && !stopped_) {
        OneRumble(f, 1, 0);
        OneRumble(f, 2, 0);
    }
    Report("order", f,
           std::to_string(permutations) + " orders of the three calls, 3 rounds each, " +
               (known.empty() ? "every call as above" : "nothing beyond the failures above"));
}

// Tests only the functions the export table holds. The order check needs all three and a history
// without a lost call.
void Checker::CheckCalls()
{
    const bool hasHMD = FindExport(image_, aurx::kGetHMDDataName) != nullptr;
    const bool hasControllers = FindExport(image_, aurx::kGetControllersDataName) != nullptr;
    const bool hasRumble = FindExport(image_, aurx::kSetControllerDataName) != nullptr;
    std::set<std::string> known;  // kinds of problem already reported
    if (hasHMD)
        CheckHMDReads(known);
    if (hasControllers)
        CheckControllerReads(known);
    if (hasRumble)
        CheckRumble(known);
    if (hasHMD && hasControllers && hasRumble && anyStopped_)
        Info("order", "not run: a call above did not come back");
    else if (hasHMD && hasControllers && hasRumble && callable_)
        CheckOrder(known);
    // Without this, a call that stopped in an earlier check would hold back the PASS line of the
    // stack report.
    stopped_ = false;
#ifndef _WIN64
    Report("stack", stack_,
           "every call above removed exactly its own arguments (4, 8, 8 bytes) and "
           "kept ebx, esi, edi, ebp");
#else
    Info("stack", "x64 has one calling convention; check an x86 driver with the x86 Aurxconf");
#endif
}

void Checker::CheckUnload()
{
    if (!callable_)
        return;
    // Sent straight to the probe and not through Ask, which would start the driver again; nothing
    // follows that needs it.
    const ProbeAnswer a = probe_.Ask("free");
    if (a.end == ProbeEnd::TimedOut) {
        out_.stuck = true;
        Fail("unload",
             "FreeLibrary did not return within 5 s: its detach code waits, for example for a thread "
             "of its own; stop such a thread without waiting for it under the loader lock");
    } else if (a.end == ProbeEnd::Crashed) {
        out_.stuck = true;
        Fail("unload",
             "the driver raised exception " + ExceptionText(a.exitCode) + " while unloading: fix its detach code");
    } else {
        Pass("unload", "FreeLibrary returned");
    }
}

int RunCheck(const Command& c)
{
    const CheckOutcome out = CheckDriver(WideFromUtf8(c.args[0]), true);
    // Notes and INFO lines do not count: one FAIL line makes the exit code 1. args[0] exists
    // because the command below demands exactly one argument.
    return out.failures.empty() ? 0 : 1;
}

}  // namespace

// Makes a new Checker each time, so no finding carries over from one DLL to the next.
CheckOutcome CheckDriver(const std::wstring& path, bool print)
{
    Checker checker(path, print);
    return checker.Run();
}

// The values follow CommandInfo's field order; the last one turns on --machine. extern is needed
// because a const at namespace scope is otherwise local to its file, and the command table could
// not refer to it.
extern const CommandInfo kCheckCommand = {"check",
                                          1,
                                          1,
                                          "check needs the path of the driver DLL to check",
                                          "check takes one DLL; put a path that holds spaces in double quotes",
                                          false,
                                          false,
                                          "check DLL               check a driver DLL against the driver contract",
                                          RunCheck,
                                          false,
                                          true};

}  // namespace aurx::aurxconf
