// Aurxconf set-driver and set-library: store a choice, after the checks that
// tell whether Aurx (or Cursorlook) could use it.
#include <vector>

#include "check_win.h"
#include "contract.h"
#include "names.h"
#include "registry_win.h"
#include "settings_win.h"
#include "owners.h"

namespace aurx::aurxconf {

namespace {

// Opens or creates the key, then writes the pairs in the given order and stops at the first
// failure. Values written before that failure stay stored. An error has already been printed when
// this returns false, so callers need only turn the result into an exit code.
bool WriteStrings(const std::vector<std::pair<const char*, std::wstring>>& values)
{
    aurx::win32::UniqueKey key;
    LONG r = RegCreateKeyExW(HKEY_CURRENT_USER, aurx::kKeyPathW, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                             key.Put(), nullptr);
    if (r != ERROR_SUCCESS) {
        const std::string error =
            std::string("cannot create or open ") + aurx::kKeyName + ": " + SystemMessage(r) + ".";
        PrintLine("Error: " + error);
        PrintFinding(Mark::WriteFailed, kResultSubject, "", error);
        return false;
    }
    for (const auto& [name, value] : values) {
        // The byte count of a REG_SZ value takes in the closing zero: a value of 10 characters is
        // stored as (10 + 1) * 2 = 22 bytes.
        r = RegSetValueExW(key.Get(), WideFromUtf8(name).c_str(), 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        if (r != ERROR_SUCCESS) {
            const std::string error = std::string("cannot write ") + name + ": " + SystemMessage(r) + ".";
            PrintLine("Error: " + error);
            PrintFinding(Mark::WriteFailed, kResultSubject, "", error);
            return false;
        }
        PrintLine(std::string("Set ") + name + " = " + Quote(Utf8FromWide(value)));
        PrintFinding(Mark::Stored, name, "", Utf8FromWide(value));
    }
    return true;
}

// Selects the noun in CheckFile's messages and which exports the DLL must have.
enum class Stored {
    Driver,
    Library
};

// The checks both commands make on the file they are about to store; an
// error message, or empty.
std::string CheckFile(const std::wstring& path, Stored what)
{
    const std::string shown = Utf8FromWide(path);
    const char* noun = what == Stored::Driver ? "driver" : "library";
    // The tests run from the most basic to the most specific, and the first that fails supplies
    // the message. A folder can pass a test for existence, so it is ruled out first.
    if (IsFolder(path))
        return shown + " is a folder; give the DLL's file name too.";
    if (!Exists(path))
        return "No file exists at " + shown + ": check the folder and the file name.";
    const PeImage image = ReadImageFile(path);
    if (!image.valid)
        return ImageProblem(shown, image) + ": it is not a DLL Aurx could use.";
    if (!image.isDll)
        return shown + " is a program, not a DLL.";
    // A process cannot load a DLL built for another machine type. This comes before the export
    // tests so that a DLL for the other build sends the user to the other Aurxconf instead of
    // being faulted for its exports.
    if (image.machine != kOwnMachine)
        return shown + " is an " + MachineName(image.machine) + " DLL; this " + kOwnArch + " Aurxconf stores only " +
               kOwnArch + " " + noun + "s. Run the " + MachineName(image.machine) + " Aurxconf to store it for the " +
               MachineName(image.machine) + " build.";
    if (what == Stored::Driver) {
        // Tested ahead of the export loop, so that choosing Aurx's own DLL as a driver gets this
        // message and not one about a missing export.
        if (IsApiLibrary(image))
            return shown +
                   " is Aurx itself (it exports SetCentering), not a driver; choose a driver such as "
                   "Sample.dll.";
        for (const char* name : aurx::kDriverExportNames)
            if (!FindExport(image, name))
                return shown + " does not export " + name +
                       ", so it is not a usable driver (Aurxconf check DLL tells more).";
    } else {
        for (const char* name : {aurx::kGetHMDDataName, aurx::kSetCenteringName})
            if (!FindExport(image, name))
                return shown + " does not export " + name + ", so it is not a usable library.";
    }
    return {};
}

// The unit is a parameter because the two commands measure differently: set-driver counts code
// page bytes, set-library counts wide characters.
std::string TooLong(const char* name, size_t length, const char* unit)
{
    return std::string(name) + " would be " + std::to_string(length) + " " + unit + " long, but at most " +
           std::to_string(kMaxValueLength) + " are read: move it to a shorter path.";
}

// The stored Drivers folder and the other build's file name, as read.
struct CurrentChoice {
    // True once the value has been read, even if it is an empty string, so SetDriver also tests
    // the folder for emptiness before using it.
    bool haveFolder = false;
    std::string folder;     // UTF-8
    std::string otherFile;  // UTF-8, empty when unset
};

// A key or value that cannot be read leaves its defaults in place, so callers see it as unset and
// no error is printed here.
CurrentChoice ReadCurrent()
{
    CurrentChoice c;
    aurx::win32::UniqueKey key;
    if (aurx::OpenConfigKey(key.Put()) != ERROR_SUCCESS)
        return c;
    // Both reads share this buffer; the folder must be copied out before the second read
    // overwrites it.
    char buf[aurx::kNarrowBufferBytes];
    if (aurx::QueryNarrow(key.Get(), aurx::kDriversValue, buf) == 0) {
        c.haveFolder = true;
        c.folder = Utf8FromAnsi(buf);
    }
    if (aurx::QueryNarrow(key.Get(), aurx::kOtherDriverValue, buf) == 0)
        c.otherFile = Utf8FromAnsi(buf);
    return c;
}

// Compares spelling without regard to case and does not resolve paths: "C:\Drivers\" equals
// "c:\drivers\", but differs from "C:\Drivers". A difference merely leads SetDriver to look for
// the other build's file in the new folder.
bool SameFolder(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// A refusal that ends set-driver before the driver is checked.
int Refuse(const std::string& error, const std::string& path = {})
{
    // Exit code 2 means the choice was refused, 1 that writing failed, and 0 that it was stored.
    PrintLine("Error: " + error);
    PrintFinding(Mark::Refused, kResultSubject, path, error);
    return 2;
}

// Settles folder and file name, applies the limits that --force cannot lift, then collects the
// doubts that it can. Hard refusals return at once, while doubts set a flag, so that one run
// reports both the folder conflict and the checker's result. The registry is not written until all
// of this has passed.
int SetDriver(const Command& c)
{
    const CurrentChoice current = ReadCurrent();
    std::string folder, file;
    if (c.args.size() == 2) {
        folder = c.args[0];
        file = c.args[1];
    } else {
        // The separator stays with the folder: "D:\Drv\Sample.dll" becomes "D:\Drv\" and
        // "Sample.dll". A bare "Sample.dll" leaves the folder empty.
        SplitPath(c.args[0], &folder, &file);
        if (folder.empty()) {
            // A bare file name means one in the Drivers folder already chosen.
            if (!current.haveFolder || current.folder.empty()) {
                return Refuse("no driver folder is configured yet, so " + Quote(file) +
                              " names no file: give the folder too, for example: set-driver \"C:\\Drivers\" " + file +
                              ".");
            }
            folder = current.folder;
        }
    }
    // The name is empty when a single path ends in a separator. With two arguments the second may
    // itself hold a folder or drive, which would not fit behind the first.
    if (file.empty() || file.find_first_of("\\/:") != std::string::npos) {
        return Refuse("give the driver's file name without a folder, for example Sample.dll (got \"" + file + "\").");
    }
    // The backslash goes on last because later steps build the full path by plain joining:
    // "D:\Drv\" + "Sample.dll". The folder is stored in this same form.
    const std::wstring wfolder = WideFromUtf8(WithTrailingBackslash(Utf8FromWide(FullPath(WideFromUtf8(folder)))));
    const std::wstring wfile = WideFromUtf8(file);
    const std::string path = Utf8FromWide(wfolder + wfile);
    // Aurx reads both values as 8-bit text of this system's code page.
    std::string ansiFolder, ansiFile;
    if (!AnsiFromWide(wfolder, &ansiFolder) || !AnsiFromWide(wfile, &ansiFile)) {
        return Refuse("the path " + path +
                          " holds characters that Aurx cannot read in this system's code page: use a folder and file "
                          "name with plain characters.",
                      path);
    }
    // Measured after conversion, since a character can take two bytes in a double-byte code page:
    // 100 such characters count as 200.
    if (ansiFolder.size() > kMaxValueLength) {
        return Refuse(TooLong(aurx::kDriversValue, ansiFolder.size(), "bytes"), path);
    }
    if (ansiFile.size() > kMaxValueLength) {
        return Refuse(TooLong(aurx::kDriverValue, ansiFile.size(), "bytes"), path);
    }
    if (!IsFolder(wfolder)) {
        return Refuse("the folder " + Utf8FromWide(wfolder) + " does not exist.", path);
    }
    // A failure here is final even with --force.
    const std::string error = CheckFile(wfolder + wfile, Stored::Driver);
    if (!error.empty())
        return Refuse(error, path);

    // What --force stores anyway: a Forcible finding, or with --force a Warning.
    const auto doubt = [&](const std::string& subject, const std::string& text) {
        // This only reports. The code that calls it must also set refused, or the driver would be
        // stored despite the error.
        PrintLine(std::string(c.force ? "Warning: " : "Error: ") + text);
        PrintFinding(c.force ? Mark::Warning : Mark::Forcible, subject, path, text);
    };

    // Both builds read the one Drivers value: a new folder must still hold
    // the other build's driver.
    bool refused = false;
    const std::wstring otherFile = WideFromUtf8(current.otherFile);
    // Nothing is in doubt if the other build has no driver set, the folder stays the same, or the
    // new folder holds a file of that name. Moving from "C:\A\" to "D:\B\" with the other build
    // set to "x.dll" raises the doubt unless "D:\B\x.dll" exists.
    if (current.haveFolder && !otherFile.empty() && !SameFolder(WideFromUtf8(current.folder), wfolder) &&
        !Exists(wfolder + otherFile)) {
        doubt(aurx::kDriversValue,
              std::string("the ") + kOtherArch + " Aurx reads " + aurx::kOtherDriverValue + " = " +
                  Quote(current.otherFile) + " from the same Drivers folder, and " + Utf8FromWide(wfolder) +
                  " holds no " + current.otherFile + ": the " + kOtherArch +
                  " build would load no driver. Put its driver into that folder (or choose it "
                  "with the " +
                  kOtherArch + " Aurxconf afterwards)" + (c.force ? "." : ", or add --force to store this anyway."));
        refused = !c.force;
    }

    // The contract check, in a probe child: what stops Aurx from using the
    // driver refuses it; a fault in its answers is a warning.
    const CheckOutcome check = CheckDriver(wfolder + wfile, false);
    if (!check.loaded) {
        // A missing dependency can be supplied later without changing the stored values, so it
        // does not block storing, even without --force. If the check also got stuck, the stricter
        // branch applies.
        if (!check.missingDependency.empty() && !check.stuck) {
            const std::string warning = file + " does not load yet: it needs " + check.missingDependency +
                                        ", which Windows cannot find. It is stored anyway; Aurx loads it once " +
                                        check.missingDependency + " lies next to the program or in a folder on PATH.";
            PrintLine("Warning: " + warning);
            PrintFinding(Mark::Warning, "load", path, warning);
        } else {
            doubt("load",
                  "the driver checker says Aurx could not use " + file + ": " +
                      (check.loadProblem.empty() ? "see Aurxconf check" : check.loadProblem) + "." +
                      (c.force ? "" : " Run Aurxconf check on it for the details, or add --force to store it anyway."));
            // The "or" keeps a refusal already set by the folder test.
            refused = refused || !c.force;
        }
    } else if (!check.failures.empty()) {
        // Only a stuck check blocks storing here; other faults are listed as warnings and the
        // driver is still stored.
        const bool serious = check.stuck;
        const std::string found = "the driver checker found " + std::to_string(check.failures.size()) + " fault" +
                                  (check.failures.size() == 1 ? "" : "s") + " in " + file +
                                  (serious ? ", one of which hangs or crashes its client" : "") + ":";
        PrintLine(std::string(serious && !c.force ? "Error: " : "Warning: ") + found);
        PrintFinding(serious && !c.force ? Mark::Forcible : Mark::Warning, "check", path, found);
        for (const auto& f : check.failures) {
            PrintLine("  FAIL " + f);
            // A failure text is split at its first ": " into subject and detail: "Init: returned
            // 0" gives "Init" and "returned 0". Without a colon, substr(0, npos) yields the whole
            // text, which then serves as both.
            const size_t colon = f.find(": ");
            PrintFinding(Mark::Fail, f.substr(0, colon), path, colon == std::string::npos ? f : f.substr(colon + 2));
        }
        if (serious && !c.force) {
            PrintLine("Run Aurxconf check on it for the details, or add --force to store it anyway.");
            refused = true;
        }
    }
    // Tested after both groups of doubts have been printed. This last finding gives the overall
    // result to programs that read the findings.
    if (refused) {
        PrintFinding(Mark::Forcible, kResultSubject, path, "not stored; --force stores it anyway");
        return 2;
    }
    // Folder and file name are written by one call because they form one path. The other build's
    // file name is left as it is.
    if (!WriteStrings({{aurx::kDriversValue, wfolder}, {aurx::kDriverValue, wfile}}))
        return 1;
    const std::string stored = std::string("Programs that load the ") + kOwnArch +
                               " Aurx from now on use this driver; running ones keep theirs.";
    PrintLine(stored);
    PrintFinding(Mark::Stored, kResultSubject, path, stored);
    return 0;
}

// Has no doubts to force: a failed check ends it with code 2 before anything is written.
int SetLibrary(const Command& c)
{
    const std::wstring path = FullPath(WideFromUtf8(c.args[0]));
    // The length is taken from the wide string, with no code page conversion as in set-driver.
    if (path.size() > kMaxValueLength) {
        PrintLine(std::string("Error: ") + TooLong(aurx::kLibraryValue, path.size(), "characters"));
        return 2;
    }
    const std::string error = CheckFile(path, Stored::Library);
    if (!error.empty()) {
        PrintLine("Error: " + error);
        return 2;
    }
    return WriteStrings({{aurx::kLibraryValue, path}}) ? 0 : 1;
}

}  // namespace

// A const object at namespace scope is private to its file by default; extern makes this one
// visible to others. The values are matched by position, so they must keep the order of the
// members in CommandInfo.
extern const CommandInfo kSetDriverCommand = {
    "set-driver",
    1,
    2,
    "set-driver needs the driver: a folder and a file name, or the full path of the DLL",
    "set-driver takes a folder and a file name, or one path, and --force; put a path that holds spaces in double "
    "quotes",
    false,
    true,
    "set-driver FOLDER FILE  choose the driver (or: set-driver PATH, or a file name\n"
    "                        in the Drivers folder); --force stores what the checks refuse",
    SetDriver,
    false,
    true};

// The list ends at the handler, so the members after it take their defaults.
extern const CommandInfo kSetLibraryCommand = {
    "set-library",
    1,
    1,
    "set-library needs the full path of Aurx.dll",
    "set-library takes one path; put a path that holds spaces in double quotes",
    false,
    false,
    "set-library PATH        where Cursorlook finds Aurx.dll",
    SetLibrary};

}  // namespace aurx::aurxconf
