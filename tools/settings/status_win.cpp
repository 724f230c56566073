// Aurxconf status: what Aurx and Cursorlook of this build will do, and why.
// The verdicts come from the same code that Aurx and Cursorlook use, so what
// this says is what they do; the configured DLL runs only in a probe child.
#include <cstring>
#include <vector>

#include "candidate_win.h"
#include "contract.h"
#include "driver_load_win.h"
#include "freetrack_win.h"
#include "names.h"
#include "probe_win.h"
#include "registry_win.h"
#include "settings_win.h"
#include "udp_status_win.h"
#include "owners.h"

namespace aurx::aurxconf {

namespace {

const std::string kSetDriverFix = Fix("set-driver FOLDER FILE");
const std::string kSetLibraryFix = Fix("set-library PATH");
// The same, in the middle of a sentence.
const std::string kSetDriverStep = std::string("set-driver FOLDER FILE with the ") + kOwnArch + " Aurxconf";

// The order here is the order of the printed table, and states in Status runs parallel to it by
// index. A null arch means that both builds read the value.
const ValueInfo kValues[] = {
    {aurx::kDriversValue, true, "x64 and x86 Aurx", nullptr, "set-driver FOLDER FILE"},
    {aurx::kDriver64Value, true, "x64 Aurx", "x64", "set-driver FOLDER FILE"},
    {aurx::kDriver32Value, true, "x86 Aurx", "x86", "set-driver FOLDER FILE"},
    {aurx::kLibrary64Value, false, "x64 Cursorlook", "x64", "set-library PATH"},
    {aurx::kLibrary32Value, false, "x86 Cursorlook", "x86", "set-library PATH"},
};
constexpr size_t kValueCount = sizeof kValues / sizeof kValues[0];

// Taking the array by reference with its exact size ties it to kValues, so an index found in one
// is valid in the other. Status dereferences the result directly, so the names it asks for must be
// in kValues.
const ValueState* Find(const ValueState (&states)[kValueCount], const char* name)
{
    for (size_t i = 0; i < kValueCount; ++i)
        if (std::strcmp(kValues[i].name, name) == 0)
            return &states[i];
    return nullptr;
}

const char* Presence(int32_t r)
{
    // A driver may return any number, so whatever is neither of the two defined results is shown
    // as invalid, not as absent.
    return r == AURX_OK ? "present" : r == AURX_NO_DEVICE ? "absent" : "not a valid result";
}

std::string ExportsLine(const char* label, const PeImage& image)
{
    std::string line = label;
    // Looks the names up in the parsed headers, so it also works for a file that was never loaded.
    // The capitals make a missing export stand out in the row.
    for (const char* name : aurx::kDriverExportNames)
        line += std::string(" ") + name + (FindExport(image, name) ? " yes" : " NO");
    return line;
}

// One "Problem:" line, and what --machine says of it.
struct Problem {
    // Goes out only through PrintFinding, while text serves both the readable line and the machine
    // line.
    std::string outcome;  // an enum name, see machine.h
    std::string subject, file, text;
};
using Problems = std::vector<Problem>;

const char* ProbeEndName(ProbeEnd end)
{
    switch (end) {
    case ProbeEnd::Answered:
        return "Answered";
    case ProbeEnd::TimedOut:
        return "TimedOut";
    case ProbeEnd::Crashed:
        return "Crashed";
    case ProbeEnd::Ended:
        return "Ended";
    case ProbeEnd::NotStarted:
        return "NotStarted";
    }
    // Reached only by a value outside the enum, since each named end returns above.
    return "Unknown";
}

// What Status keeps from the driver's examination: wouldLoad feeds the exit code, readThroughAurx
// decides whether Aurx itself is tried, and outcome goes into the final machine line. The defaults
// also serve when no driver is chosen: Aurx is still called then.
struct Examined {
    bool wouldLoad = false;
    bool readThroughAurx = true;  // false when loading Aurx would meet the same trouble
    std::string outcome;          // the driver's, an enum name
};

// What Aurx does with the driver at the path it formed, step by step, with a
// problem line for the step that fails.
Examined ExamineDriver(const aurx::LoadVerdict& choice, const ValueState& drivers, Problems& problems)
{
    // Goes from cheap findings to costly ones: the file, its headers, the probe's end, then the
    // load verdict. Each failing step adds its problem and returns, so the later steps can rely on
    // what the earlier ones ruled out.
    Examined e;
    const std::string shown = Utf8FromAnsi(choice.path);
    const std::wstring wpath = WideFromUtf8(shown);
    // For C:\Drv\a.dll this is a.dll. Without a backslash find_last_of gives npos, and npos + 1
    // wraps to 0, so the whole string is taken.
    const std::string file = shown.substr(shown.find_last_of('\\') + 1);
    PrintLine("Driver path: " + shown);
    const Candidate c = ExamineCandidate(wpath);
    using aurx::LoadOutcome;
    // When the probe got stuck, its end is the outcome, in place of the load verdict.
    e.outcome = c.Stuck() ? ProbeEndName(c.probe) : LoadOutcomeName(c.verdict.outcome);
    // Captures e by reference and reads e.outcome at each call, so a change to the outcome must
    // come before the add that reports it.
    const auto add = [&](const std::string& text) { problems.push_back({e.outcome, "driver", shown, text}); };
    const bool exists = Exists(wpath);
    PrintLine(std::string("  file exists: ") + (exists ? "yes" : "no"));
    // A folder ends up here too: Exists is true for it, yet there is no file to load. That is why
    // both lines can say that the path exists and that it is no DLL.
    if (c.verdict.outcome == LoadOutcome::NoFile) {
        if (exists) {
            add(shown + " is a folder, not a DLL: " + kSetDriverFix + ".");
            return e;
        }
        std::string p = "No file exists at " + shown + ", so Aurx loads no driver";
        // Drivers C:\Drv and file a.dll join to C:\Drva.dll. This test comes first, so a value
        // with both a % and no final backslash gets this explanation.
        if (!drivers.text.empty() && drivers.text.back() != '\\')
            p += ": Drivers does not end in a backslash, so the file name was joined to the folder's name; " +
                 kSetDriverFix + ".";
        else if (drivers.type == REG_EXPAND_SZ && drivers.text.find('%') != std::string::npos)
            p += ": Aurx does not expand the %...% in Drivers; store the folder itself with " + kSetDriverStep + ".";
        else if (drivers.text.empty())
            p += ": Drivers is empty, so the file name is taken relative to each program's current folder; " +
                 kSetDriverFix + ".";
        else
            p += ": check the folder and the file name (Aurxconf list shows the DLLs in the folder), then " +
                 kSetDriverFix + ".";
        add(p);
        return e;
    }
    // Must come before the image line below, which relies on headers that could be parsed.
    if (c.verdict.outcome == LoadOutcome::Damaged) {
        PrintLine("  image: " + c.image.problem);
        add(ImageProblem(file, c.image) + ", so Aurx loads no driver: " + kSetDriverFix + ".");
        return e;
    }
    PrintLine("  image: " + MachineName(c.image.machine) + (c.image.isDll ? " DLL" : " program"));
    // These verdicts hold whatever the probe did, so they are settled before c.probe is looked at.
    // The other verdicts go on to the probe's result.
    switch (c.verdict.outcome) {
    case LoadOutcome::WrongBitness:
        add(file + " is an " + MachineName(c.image.machine) + " DLL, but the " + kOwnArch + " Aurx loads only " +
            kOwnArch + " drivers: choose the " + kOwnArch + " build of the driver with " + kSetDriverStep + ".");
        return e;
    case LoadOutcome::NotADll:
        add(file + " is a program, not a DLL: " + kSetDriverFix + ".");
        return e;
    case LoadOutcome::AurxItself:
        // Loaded as its own driver, Aurx would forward every call to itself
        // without end: it loads nothing.
        add(file + " is Aurx itself, not a driver: every call would come back to Aurx without end; " + kSetDriverFix +
            ".");
        // Wrong bitness and a program leave this true: Aurx can still be loaded and asked then, it
        // just has no driver.
        e.readThroughAurx = false;
        return e;
    default:
        break;
    }
    if (c.probe != ProbeEnd::Answered) {
        // Aurx loads the same driver, so asking it would only meet the same hang or crash again.
        e.readThroughAurx = false;
        if (c.probe == ProbeEnd::TimedOut) {
            PrintLine("  loads: no, DllMain did not return within 5 s");
            add(file +
                "'s start-up code (DllMain) did not return within 5 s, so every program "
                "that loads Aurx would hang: ask its author, or choose another driver with " +
                kSetDriverStep + ".");
        } else if (c.probe == ProbeEnd::Crashed) {
            // After a crash the exit code holds the exception code, so ExceptionText can name it.
            PrintLine("  loads: no, it crashed with exception " + ExceptionText(c.exitCode));
            add(file + " crashes while it loads (exception " + ExceptionText(c.exitCode) +
                "), and so would every program that loads Aurx: choose another driver with " + kSetDriverStep + ".");
        } else {
            // Ended and NotStarted say nothing about the driver, so the outcome becomes the
            // probe's end. Set before add, which copies it into the problem.
            e.outcome = ProbeEndName(c.probe);
            PrintLine("  loads: not tried (the probe ended, code " + std::to_string(c.exitCode) + ")");
            add(file + " could not be tried (code " + std::to_string(c.exitCode) + "): run Aurxconf check on it.");
        }
        // No load succeeded, but the headers can still tell whether the right functions are there.
        PrintLine(ExportsLine("  exports (from the file):", c.image));
        return e;
    }
    // The probe has answered, so the verdict now describes a load that was really tried.
    switch (c.verdict.outcome) {
    case LoadOutcome::Loaded:
        PrintLine("  loads: yes");
        PrintLine(ExportsLine("  exports:", c.image));
        // The only place that sets this: a DLL that loads but lacks an export, as below, still
        // counts as no driver.
        e.wouldLoad = true;
        return e;
    case LoadOutcome::ExportMissing:
        PrintLine("  loads: yes");
        PrintLine(ExportsLine("  exports:", c.image));
        add(file + " does not export " + aurx::kDriverExportNames[c.verdict.missingExport] +
            ", so Aurx uses no driver: ask its author, or run Aurxconf check on it.");
        return e;
    default:
        PrintLine("  loads: no, " + SystemMessage(static_cast<DWORD>(c.verdict.error), file));
        // The folder from Drivers lets LoadFailure notice that the missing DLL lies beside the
        // driver, where Windows does not look for it.
        add(LoadFailure(file, static_cast<DWORD>(c.verdict.error), c.image, WideFromUtf8(drivers.text)));
        PrintLine(ExportsLine("  exports (from the file):", c.image));
        return e;
    }
}

// One read of each device through the Aurx a client would load, in a probe.
void ReadThroughAurx(const ValueState& library, Problems& problems)
{
    const std::string aurxPath = ClientAurxPath(library);
    const auto add = [&](const std::string& outcome, const std::string& text) {
        problems.push_back({outcome, "aurx", aurxPath, text});
    };
    Probe probe;
    aurx::LoadVerdict v;
    // Loads Aurx, and through it the driver, in the probe, so a hang or crash there does not take
    // this command down. Start has to succeed before Ask can be used below.
    const ProbeAnswer a = probe.Start(ProbeMode::Library, WideFromUtf8(aurxPath), &v);
    if (a.end != ProbeEnd::Answered) {
        PrintLine("Aurx: " + aurxPath + " did not answer within 5 s");
        add(ProbeEndName(a.end),
            "Loading " + aurxPath + " did not finish within 5 s: run Aurxconf check on the driver.");
        return;
    }
    // Kept apart from the other failures because here v.error holds a system error worth showing.
    if (v.outcome == aurx::LoadOutcome::LoadFailed) {
        PrintLine("Aurx: " + aurxPath + " does not load (" + SystemMessage(static_cast<DWORD>(v.error)) + ")");
        add(LoadOutcomeName(v.outcome), "Aurx.dll could not be loaded from " + aurxPath + ": " + kSetLibraryFix + ".");
        return;
    }
    PrintLine("Aurx: " + aurxPath);
    if (v.outcome != aurx::LoadOutcome::Loaded) {
        add(LoadOutcomeName(v.outcome),
            aurxPath + " lacks GetHMDData or GetControllersData: it is not Aurx; " + kSetLibraryFix + ".");
        return;
    }
    const struct {
        const char* request;
        const char* name;
    } reads[] = {{"hmd 0", aurx::kGetHMDDataName}, {"controllers 0", aurx::kGetControllersDataName}};
    // Both requests go to the same probe. After one that does not come back the loop ends, as that
    // probe can no longer answer the next.
    for (const auto& r : reads) {
        const ProbeAnswer answer = probe.Ask(r.request);
        if (answer.end != ProbeEnd::Answered) {
            PrintLine(std::string("  ") + r.name + ": did not come back" +
                      (answer.end == ProbeEnd::Crashed ? " (exception " + ExceptionText(answer.exitCode) + ")"
                                                       : std::string(" within 5 s")));
            add(ProbeEndName(answer.end),
                std::string("The driver's ") + r.name + " does not come back through Aurx: run Aurxconf check on it.");
            return;
        }
        const size_t space = answer.line.find(' ');
        // The number follows the first space of the answer; strtol stops at the first character
        // that is not a digit, so anything after it is ignored.
        const int32_t result = static_cast<int32_t>(std::strtol(answer.line.c_str() + space + 1, nullptr, 10));
        PrintLine(std::string("  ") + r.name + ": " + std::to_string(result) + " (" + Presence(result) + ")");
    }
}

int Status(const Command&)
{
    // Problems are gathered along the way and printed together after the facts, just before the
    // result.
    Problems problems;
    PrintLine(std::string("Aurivex configuration, as the ") + kOwnArch + " Aurx and Cursorlook read it");

    // The defaults read as missing values with empty text. They stay that way when the key does
    // not open, so the code after the table needs no separate case.
    ValueState states[kValueCount];
    aurx::win32::UniqueKey key;
    const LONG opened = aurx::OpenConfigKey(key.Put());
    if (opened == ERROR_SUCCESS) {
        PrintLine(std::string("Key ") + aurx::kKeyName + ": opened for reading and writing, as Aurx opens it");
        for (size_t i = 0; i < kValueCount; ++i) {
            const ValueInfo& v = kValues[i];
            ValueState& s = states[i];
            s = ReadValue(key.Get(), v);
            std::string line = "  " + Pad(v.name, 10);
            if (s.verdict == ERROR_FILE_NOT_FOUND)
                line += "missing";
            else
                line += Pad(RegistryTypeName(s.type), 14) + (s.verdict == 0 ? Quote(s.text) : "rejected");
            PrintLine(line);
            // True for values that this build reads, including those for both builds.
            const bool own = !v.arch || std::strcmp(v.arch, kOwnArch) == 0;
            std::string problem = ValueProblem(v.name, s.verdict, s.type, s.storedChars, v.reader,
                                               Fix(v.command, v.arch ? v.arch : kOwnArch));
            // The other build's values matter only when someone stored them.
            if (!problem.empty() && (own || s.verdict != ERROR_FILE_NOT_FOUND))
                problems.push_back(
                    {LoadOutcomeName(s.verdict == ERROR_FILE_NOT_FOUND ? aurx::LoadOutcome::ValueMissing
                                                                       : aurx::LoadOutcome::ValueRejected),
                     v.name, "", problem});
        }
        // Closed here, so the key is not held open while the probes run.
        key.Reset();
    } else if (opened == ERROR_FILE_NOT_FOUND) {
        PrintLine(std::string("Key ") + aurx::kKeyName + ": missing");
        problems.push_back({LoadOutcomeName(aurx::LoadOutcome::NoKey), "key", "",
                            std::string("The key ") + aurx::kKeyName + " does not exist, so Aurx loads no driver: " +
                                kSetDriverFix + ", and set-library PATH (the " + kOwnArch + " build) for Cursorlook."});
    } else {
        PrintLine(std::string("Key ") + aurx::kKeyName + ": cannot be opened (" + SystemMessage(opened) + ")");
        // Same outcome as a missing key, since Aurx ends up without a driver either way; only the
        // text tells the two apart.
        problems.push_back({LoadOutcomeName(aurx::LoadOutcome::NoKey), "key", "",
                            std::string("The key ") + aurx::kKeyName +
                                " cannot be opened for reading and writing, which Aurx needs (" +
                                SystemMessage(opened) + "): give your user full control of the key in regedit."});
    }

    const ValueState& drivers = *Find(states, aurx::kDriversValue);
    const ValueState& library = *Find(states, aurx::kLibraryValue);

    aurx::LoadVerdict choice;
    Examined examined;
    // False means that no path was formed, and choice.outcome says why. On PathTooLong choice.path
    // still holds the joined path, whose length is reported below.
    if (!aurx::ReadDriverChoice(&choice)) {
        examined.outcome = LoadOutcomeName(choice.outcome);
        PrintLine("Driver: none (Aurx answers 1, no device, to every call)");
        // The value outcomes are explained by the table above.
        if (choice.outcome == aurx::LoadOutcome::NoDriverChosen)
            problems.push_back(
                {examined.outcome, aurx::kDriverValue, "",
                 std::string(aurx::kDriverValue) + " is empty, so no driver is chosen: " + kSetDriverFix + "."});
        else if (choice.outcome == aurx::LoadOutcome::PathTooLong)
            problems.push_back({examined.outcome, aurx::kDriverValue, "",
                                "Drivers and " + std::string(aurx::kDriverValue) + " together are " +
                                    std::to_string(choice.path.size()) + " bytes long, more than the " +
                                    std::to_string(aurx::kMaxPathBytes) +
                                    " a path may have: move the driver to a shorter folder, then " + kSetDriverFix +
                                    "."});
    } else {
        examined = ExamineDriver(choice, drivers, problems);
    }

    std::vector<std::string> udpProblems;
    // Before the read through Aurx, whose probe may take Udp's port for a moment.
    const bool udpQuiet = ReportUdp(udpProblems);
    for (const std::string& p : udpProblems)
        problems.push_back({MarkName(Mark::Problem), "udp", "", p});
    // With no driver chosen the flag is still true, so Aurx is called and can be seen to answer.
    if (!examined.readThroughAurx)
        PrintLine("Aurx: not called, since loading it would meet the trouble above");
    else
        ReadThroughAurx(library, problems);
    // A missing or rejected value already has its problem from the table, so only an accepted one
    // is checked. ClientAurxPath quietly falls back to the Aurx.dll beside this program, so the
    // read above can succeed although the stored path is wrong.
    if (library.verdict == 0) {
        if (library.text.empty() || !Exists(WideFromUtf8(library.text)))
            problems.push_back({LoadOutcomeName(aurx::LoadOutcome::NoFile), aurx::kLibraryValue, library.text,
                                std::string(aurx::kLibraryValue) + " names " +
                                    (library.text.empty() ? std::string("nothing (it is empty)") : library.text) +
                                    ", so Cursorlook reports \"Aurivex library not found\": " + kSetLibraryFix + "."});
    }

    PrintLine(FreeTrackStatusLine());
    if (problems.empty())
        PrintLine("No problems found.");
    // Each problem is issued in both forms; the output mode lets one of them through.
    for (const auto& p : problems) {
        PrintLine("Problem: " + p.text);
        PrintFinding(p.outcome.c_str(), p.subject, p.file, p.text);
    }
    // Udp loads and yet has nothing to give: as good as no driver, and the
    // result says so as its exit code does.
    std::string result = std::string("the ") + kOwnArch + " Aurx ";
    // Checked first, because Udp's silence changes the result only when the driver would load at
    // all.
    if (!examined.wouldLoad)
        result += "loads no driver.";
    else if (udpQuiet)
        result +=
            "loads the driver, but Udp gets no pose to give: programs see no HMD until the problem above is mended.";
    else
        result += "loads the driver.";
    PrintLine("Result: " + result);
    // The driver's own outcome, whatever Udp receives.
    PrintFinding(examined.outcome.c_str(), kResultSubject, Utf8FromAnsi(choice.path), result);
    // Follows the driver and Udp, not the list of problems: a rejected value of the other build is
    // reported, yet the exit code can still be 0.
    return examined.wouldLoad && !udpQuiet ? 0 : 1;
}

}  // namespace

// A const at namespace scope is local to its file by default; extern gives it a name that other
// files can link to.
extern const CommandInfo kStatusCommand = {"status",
                                           0,
                                           0,
                                           "",
                                           "status takes no arguments",
                                           false,
                                           false,
                                           "[status]                what Aurx and Cursorlook will do, and why;\n"
                                           "                        exit code 0 when a driver would load",
                                           Status,
                                           false,
                                           true};

}  // namespace aurx::aurxconf
