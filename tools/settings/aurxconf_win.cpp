// Aurxconf: sets up and diagnoses the Aurivex configuration of this user.
// The verdicts come from the same registry code that Aurx and Cursorlook
// use, so what this tool says is what they do.
#define AURX_NO_PROTOTYPES
#include <windows.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "aurx.h"
#include "cli.h"
#include "contract.h"
#include "driver_load_win.h"
#include "registry_win.h"
#include "settings_win.h"

using namespace aurxconf;

namespace {

#ifdef _WIN64
const char* const kOwnDriver = "Driver64";
const char* const kOwnLibrary = "Library64";
// These index specs and states in Status, so reordering that table means changing them here and in
// the x86 branch. Row 0 is Drivers, which both builds share.
constexpr int kOwnDriverIndex = 1, kOwnLibraryIndex = 3;  // in the value table of Status
#else
const char* const kOwnDriver = "Driver";
const char* const kOwnLibrary = "Library";
constexpr int kOwnDriverIndex = 2, kOwnLibraryIndex = 4;
#endif

const char* const kKeyName = "HKEY_CURRENT_USER\\Software\\Aurivex";
// What to run to mend a value, with the build of Aurxconf that writes it.
std::string Fix(const char* command, const char* arch = kOwnArch)
{
    // Fix("set-library PATH", "x86") gives "run Aurxconf set-library PATH (the x86 build)".
    // Callers whose sentence already has a verb cut the first four characters with substr(4), so
    // the text must go on starting with "run ".
    return std::string("run Aurxconf ") + command + " (the " + arch + " build)";
}
const std::string kSetDriverFix = Fix("set-driver FOLDER FILE");
const std::string kSetLibraryFix = Fix("set-library PATH");

std::string Quote(const std::string& s)
{
    return "\"" + s + "\"";
}

std::string Pad(std::string s, size_t n)
{
    // Text longer than n is kept whole: a long name pushes the next column to the right rather
    // than losing its end.
    if (s.size() < n)
        s.append(n - s.size(), ' ');
    return s;
}

std::string ExeDir()
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path, n);
    // The last backslash is kept because LoadAurx appends the file name directly: for
    // C:\Tools\Aurxconf.exe it is at index 8, and nine characters give C:\Tools\.
    return Utf8(dir.substr(0, dir.find_last_of(L'\\') + 1));
}

template <class F>
F Proc(HMODULE m, const char* name)
{
    // A missing export stays null through both casts, so callers test the result before calling
    // it.
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

bool IsFolder(const std::wstring& path)
{
    DWORD a = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too, so without the first test
    // a missing path would count as a folder.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// ---- status --------------------------------------------------------------

struct ValueSpec {
    const char* name;
    bool narrow;          // read through the 8-bit interface (Aurx) or UTF-16 (Cursorlook)
    const char* reader;
    const char* arch;     // the build that reads it, or nullptr for both
    const char* command;  // the Aurxconf command that writes it
};

struct ValueState {
    // Starts as missing, so when the key cannot be opened Status and Watch see absent values and
    // not accepted empty ones.
    long verdict = ERROR_FILE_NOT_FOUND;  // of the shared acceptance rule
    DWORD type = REG_NONE;
    uint32_t storedChars = 0;  // as a plain query sees it, for the messages
    std::string text;          // UTF-8, when accepted
};

ValueState ReadValue(HKEY key, const ValueSpec& v)
{
    // Asks twice: a plain query for the type and size, which the messages need even for a rejected
    // value, then the shared rule, which alone decides the verdict. The text is taken over only
    // when that verdict is 0.
    ValueState s;
    DWORD type = 0, size = 0;
    const std::wstring wname = Wide(v.name);
    if (RegQueryValueExW(key, wname.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        s.type = type;
        // The size is in bytes and counts the terminator: 22 bytes are 11 units, so 10 characters.
        // The test keeps sizes 0 and 1 from wrapping the unsigned subtraction.
        s.storedChars = size / 2 > 0 ? size / 2 - 1 : 0;
    }
    if (v.narrow) {
        char buf[aurx::kNarrowBufferBytes];
        s.verdict = aurx::QueryNarrow(key, v.name, buf);
        if (s.verdict == 0)
            s.text = Utf8FromAnsi(buf);
    } else {
        // The constant counts bytes, and a wchar_t takes two of them here.
        wchar_t buf[aurx::kWideBufferBytes / 2];
        s.verdict = aurx::QueryWide(key, wname.c_str(), buf);
        if (s.verdict == 0)
            s.text = Utf8(buf);
    }
    return s;
}

// Loads the Aurx that a client would use: Cursorlook's value of this build,
// else the Aurx.dll beside this program.
HMODULE LoadAurx(const ValueState& library, std::string* used)
{
    // A value that is accepted but names no existing file falls back to the DLL beside this
    // program; Status reports such a value separately. The path goes to *used before the load, so
    // callers can name it when the load fails.
    if (library.verdict == 0 && !library.text.empty() && PathFileExistsW(Wide(library.text).c_str()))
        *used = library.text;
    else
        *used = ExeDir() + "Aurx.dll";
    return LoadLibraryW(Wide(*used).c_str());
}

const char* Presence(int32_t r)
{
    return r == AURX_OK ? "present" : r == AURX_NO_DEVICE ? "absent" : "not a valid result";
}

// What Aurx does with the driver at path, step by step as it does it, with
// a problem line for the step that fails. True when the driver would load.
bool ExamineDriver(const std::string& path, const ValueState& drivers, std::vector<std::string>& problems,
                   bool* aurxIsDriver)
{
    // path holds the 8-bit text that Aurx itself would use. The existence test and LoadLibraryA
    // get it unchanged, so they answer as they would for Aurx; the converted copies serve the
    // messages and the wide functions.
    const std::string shown = Utf8FromAnsi(path.c_str());
    const std::wstring wpath = Wide(shown);
    // Without a backslash find_last_of returns npos, and npos + 1 is 0, so the whole path is taken
    // as the file name.
    const std::string file = shown.substr(shown.find_last_of('\\') + 1);
    PrintLine("Driver path: " + shown);
    const bool exists = PathFileExistsA(path.c_str()) != FALSE;
    PrintLine(std::string("  file exists: ") + (exists ? "yes" : "no"));
    if (!exists) {
        std::string p = "No file exists at " + shown + ", so Aurx loads no driver";
        // The first cause that fits is the one named. Drivers C:\Drv with Driver Sample.dll forms
        // C:\DrvSample.dll, which this test explains. The emptiness check also guards back(),
        // which must not be called on an empty string.
        if (!drivers.text.empty() && drivers.text.back() != '\\')
            p += ": Drivers does not end in a backslash, so the file name was joined to the folder's name; " +
                 kSetDriverFix + ".";
        else if (drivers.type == REG_EXPAND_SZ && drivers.text.find('%') != std::string::npos)
            p += ": Aurx does not expand the %...% in Drivers; store the folder itself with " +
                 kSetDriverFix.substr(4) + ".";
        else if (drivers.text.empty())
            p += ": Drivers is empty, so the file name is taken relative to each program's current folder; " +
                 kSetDriverFix + ".";
        else
            p += ": check the folder and the file name (Aurxconf list shows the DLLs in the folder), then " +
                 kSetDriverFix + ".";
        problems.push_back(p);
        return false;
    }
    // PathFileExistsA is true for folders as well, so they have to be told apart here.
    if (IsFolder(wpath)) {
        problems.push_back(shown + " is a folder, not a DLL: " + kSetDriverFix + ".");
        return false;
    }
    PeImage image = ReadImageFile(wpath);
    if (!image.valid) {
        PrintLine("  image: " + image.problem);
        problems.push_back(file + " is not a DLL (" + image.problem + "): " + kSetDriverFix + ".");
    } else {
        PrintLine("  image: " + MachineName(image.machine) + (image.isDll ? " DLL" : " program"));
        // The machine is tested first, so a program of the other build gets the line about its
        // architecture and not a second one. Neither case returns: the load below still shows what
        // the system itself says.
        if (image.machine != kOwnMachine)
            problems.push_back(file + " is an " + MachineName(image.machine) + " DLL, but the " + kOwnArch +
                               " Aurx loads only " + kOwnArch + " drivers: choose the " + kOwnArch +
                               " build of the driver with " + kSetDriverFix.substr(4) + ".");
        else if (!image.isDll)
            problems.push_back(file + " is a program, not a DLL: " + kSetDriverFix + ".");
        if (IsApiLibrary(image)) {
            // Loaded as its own driver, Aurx would forward every call to
            // itself without end: load nothing.
            problems.push_back(file + " is Aurx itself, not a driver: every call would come back to Aurx without "
                                      "end; " + kSetDriverFix + ".");
            *aurxIsDriver = true;
            return false;
        }
    }
    HMODULE m = LoadLibraryA(path.c_str());
    if (!m) {
        // Read at once, because printing or any other system call may overwrite the thread's last
        // error.
        DWORD error = GetLastError();
        PrintLine("  loads: no, " + SystemMessage(error));
        // A wrong machine or a non-DLL was explained above already.
        if (image.valid && image.machine == kOwnMachine && image.isDll)
            problems.push_back(LoadFailure(file, error, image, Wide(drivers.text)));
        // Nothing is loaded to ask, so the export table is read from the file. A driver that fails
        // for some other reason, such as a missing dependency, still shows whether its functions
        // are there.
        if (image.valid) {
            std::string line = "  exports (from the file):";
            for (const char* name : kDriverExports)
                line += std::string(" ") + name + (FindExport(image, name) ? " yes" : " NO");
            PrintLine(line);
        }
        return false;
    }
    // Left loaded: Aurx, loaded next, uses this very module.
    PrintLine("  loads: yes");
    std::string line = "  exports:";
    std::vector<std::string> missing;
    // Each missing function becomes a problem of its own, and a single one is enough for the
    // result to be false.
    for (const char* name : kDriverExports) {
        bool has = GetProcAddress(m, name) != nullptr;
        line += std::string(" ") + name + (has ? " yes" : " NO");
        if (!has)
            missing.push_back(name);
    }
    PrintLine(line);
    for (const auto& name : missing)
        problems.push_back(file + " does not export " + name +
                           ", so Aurx uses no driver: ask its author, or run Aurxconf check on it.");
    return missing.empty();
}

// Goes through the values, then the driver, then Aurx, printing facts as it goes and collecting
// the problems for the end. The return value depends on the driver alone: 0 when it would load,
// else 1, so a bad Library value is listed as a problem and can still come with 0.
int Status()
{
    std::vector<std::string> problems;
    PrintLine(std::string("Aurivex configuration, as the ") + kOwnArch + " Aurx and Cursorlook read it");

    const ValueSpec specs[] = {
        {"Drivers", true, "x64 and x86 Aurx", nullptr, "set-driver FOLDER FILE"},
        {"Driver64", true, "x64 Aurx", "x64", "set-driver FOLDER FILE"},
        {"Driver", true, "x86 Aurx", "x86", "set-driver FOLDER FILE"},
        {"Library64", false, "x64 Cursorlook", "x64", "set-library PATH"},
        {"Library", false, "x86 Cursorlook", "x86", "set-library PATH"},
    };
    ValueState states[5];

    HKEY key;
    LONG opened = aurx::OpenConfigKey(&key);
    if (opened == ERROR_SUCCESS) {
        PrintLine(std::string("Key ") + kKeyName + ": opened for reading and writing, as Aurx opens it");
        for (int i = 0; i < 5; ++i) {
            const ValueSpec& v = specs[i];
            ValueState& s = states[i];
            s = ReadValue(key, v);
            std::string line = "  " + Pad(v.name, 10);
            if (s.verdict == ERROR_FILE_NOT_FOUND)
                line += "missing";
            else
                line += Pad(RegistryTypeName(s.type), 14) + (s.verdict == 0 ? Quote(s.text) : "rejected");
            PrintLine(line);
            // A null arch marks a value that both builds read, so it counts as this build's own.
            // For a value of the other build, Fix names that build, since each Aurxconf writes
            // only the Driver and Library values of its own architecture.
            const bool own = !v.arch || std::strcmp(v.arch, kOwnArch) == 0;
            std::string problem = ValueProblem(v.name, s.verdict, s.type, s.storedChars, v.reader,
                                               Fix(v.command, v.arch ? v.arch : kOwnArch));
            // The other build's values matter only when someone stored them.
            if (!problem.empty() && (own || s.verdict != ERROR_FILE_NOT_FOUND))
                problems.push_back(problem);
        }
        RegCloseKey(key);
    } else if (opened == ERROR_FILE_NOT_FOUND) {
        PrintLine(std::string("Key ") + kKeyName + ": missing");
        problems.push_back(std::string("The key ") + kKeyName + " does not exist, so Aurx loads no driver: " +
                           kSetDriverFix + ", and " + kSetLibraryFix.substr(4) + " for Cursorlook.");
    } else {
        PrintLine(std::string("Key ") + kKeyName + ": cannot be opened (" + SystemMessage(opened) + ")");
        problems.push_back(std::string("The key ") + kKeyName +
                           " cannot be opened for reading and writing, which Aurx needs (" + SystemMessage(opened) +
                           "): give your user full control of the key in regedit.");
    }

    const ValueState& drivers = states[0];
    const ValueState& own = states[kOwnDriverIndex];
    const ValueState& library = states[kOwnLibraryIndex];

    // The path as Aurx forms it; the explanation above says why when there is none.
    aurx::LoadVerdict choice;
    // A reference, bound before ReadDriverChoice runs, so it shows the path which that call fills
    // in.
    const std::string& path = choice.path;
    bool wouldLoad = false, aurxIsDriver = false;
    if (!aurx::ReadDriverChoice(&choice)) {
        PrintLine("Driver: none (Aurx answers 1, no device, to every call)");
        // An empty string passes the acceptance rule, so the loop above need not have reported it.
        // Missing and rejected values have had their line there already.
        if (opened == ERROR_SUCCESS && own.verdict == 0 && own.text.empty())
            problems.push_back(std::string(kOwnDriver) + " is empty, so no driver is chosen: " + kSetDriverFix + ".");
    } else {
        wouldLoad = ExamineDriver(path, drivers, problems, &aurxIsDriver);
    }

    std::string aurxPath;
    HMODULE aurxModule = aurxIsDriver ? nullptr : LoadAurx(library, &aurxPath);
    // aurxModule is null both when the load was skipped and when it failed; the flag tells the two
    // apart, so it is tested first.
    if (aurxIsDriver) {
        PrintLine("Aurx: not called, since it is configured as its own driver");
    } else if (!aurxModule) {
        PrintLine("Aurx: " + aurxPath + " does not load (" + SystemMessage(GetLastError()) + ")");
        problems.push_back("Aurx.dll could not be loaded from " + aurxPath + ": " + kSetLibraryFix + ".");
    } else {
        auto getHMD = Proc<AurxGetHMDData>(aurxModule, "GetHMDData");
        auto getControllers = Proc<AurxGetControllersData>(aurxModule, "GetControllersData");
        PrintLine("Aurx: " + aurxPath);
        if (getHMD && getControllers) {
            HMDData hmd = {};
            ControllerData first = {}, second = {};
            // Real calls, through Aurx to whatever driver it uses. An absent device is shown but
            // is neither a problem nor a reason for another exit code.
            int32_t h = getHMD(&hmd);
            int32_t c = getControllers(&first, &second);
            PrintLine("  GetHMDData: " + std::to_string(h) + " (" + Presence(h) + ")");
            PrintLine("  GetControllersData: " + std::to_string(c) + " (" + Presence(c) + ")");
        } else {
            problems.push_back(aurxPath + " lacks GetHMDData or GetControllersData: it is not Aurx; " +
                               kSetLibraryFix + ".");
        }
    }
    // Checked apart from the load above, because the fallback in LoadAurx can succeed and hide a
    // Library value that leads nowhere. A value that was not accepted is left to the table's
    // messages.
    if (library.verdict == 0) {
        if (library.text.empty() || !PathFileExistsW(Wide(library.text).c_str()))
            problems.push_back(std::string(kOwnLibrary) + " names " +
                               (library.text.empty() ? std::string("nothing (it is empty)") : library.text) +
                               ", so Cursorlook reports \"Aurivex library not found\": " + kSetLibraryFix + ".");
    }

    if (problems.empty())
        PrintLine("No problems found.");
    for (const auto& p : problems)
        PrintLine("Problem: " + p);
    PrintLine(wouldLoad ? std::string("Result: the ") + kOwnArch + " Aurx loads the driver."
                        : std::string("Result: the ") + kOwnArch + " Aurx loads no driver.");
    return wouldLoad ? 0 : 1;
}

// ---- choosing ------------------------------------------------------------

// Makes a path absolute, so the choice does not depend on each program's
// current folder.
std::wstring FullPath(const std::wstring& path)
{
    wchar_t buf[4096];
    DWORD n = GetFullPathNameW(path.c_str(), 4096, buf, nullptr);
    // On success n is the length without the terminator; if the buffer is too small it is the size
    // needed, and on failure 0. In the last two cases the path comes back as it was given,
    // possibly still relative.
    return n && n < 4096 ? std::wstring(buf, n) : path;
}

bool WriteStrings(const std::vector<std::pair<const char*, std::wstring>>& values)
{
    HKEY key;
    // Opens the key when it exists, keeping its other values, and creates it when it does not, so
    // the first set command needs no preparation.
    LONG r = RegCreateKeyExW(HKEY_CURRENT_USER, aurx::kKeyPathW, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key,
                             nullptr);
    if (r != ERROR_SUCCESS) {
        PrintLine(std::string("Error: cannot create or open ") + kKeyName + ": " + SystemMessage(r) + ".");
        return false;
    }
    // Written in the order given, stopping at the first failure. Values written before it stay,
    // since nothing is rolled back.
    for (const auto& [name, value] : values) {
        // REG_SZ data is counted in bytes with its terminator: Sample.dll has 10 characters, so 11
        // units and 22 bytes are stored.
        r = RegSetValueExW(key, Wide(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        if (r != ERROR_SUCCESS) {
            PrintLine(std::string("Error: cannot write ") + name + ": " + SystemMessage(r) + ".");
            RegCloseKey(key);
            return false;
        }
        PrintLine(std::string("Set ") + name + " = " + Quote(Utf8(value)));
    }
    RegCloseKey(key);
    return true;
}

// The checks both commands make on the DLL they are about to store; an
// error message, or empty.
std::string CheckDll(const std::wstring& path, const char* const* exports, size_t count, const char* what)
{
    // Reads the file without loading it, so no code of the DLL runs. The checks go from the path
    // to the image to its exports, and the first that fails gives the message.
    const std::string shown = Utf8(path);
    if (IsFolder(path))
        return shown + " is a folder; give the DLL's file name too.";
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return "No file exists at " + shown + ": check the folder and the file name.";
    PeImage image = ReadImageFile(path);
    // rfind with position 0 tests for a prefix. Problem texts that start with "cannot" follow "it"
    // directly, and the others need "is" between.
    if (!image.valid)
        return shown + " is not a DLL: it " + (image.problem.rfind("cannot", 0) == 0 ? "" : "is ") + image.problem +
               ".";
    if (!image.isDll)
        return shown + " is a program, not a DLL.";
    if (image.machine != kOwnMachine)
        return shown + " is an " + MachineName(image.machine) + " DLL; this " + kOwnArch + " Aurxconf stores only " +
               kOwnArch + " " + what + "s. Run the " + MachineName(image.machine) +
               " Aurxconf to store it for the " + MachineName(image.machine) + " build.";
    // what is compared as text, so a caller must pass exactly "driver" to get this check. For a
    // library the test would be wrong, as there Aurx itself is what is wanted.
    if (std::string(what) == "driver" && IsApiLibrary(image))
        return shown + " is Aurx itself (it exports SetCentering), not a driver; choose a driver such as Sample.dll.";
    for (size_t i = 0; i < count; ++i)
        if (!FindExport(image, exports[i]))
            return shown + " does not export " + exports[i] + ", so it is not a usable " + what +
                   (std::string(what) == "driver" ? " (Aurxconf check DLL tells more)." : ".");
    return {};
}

std::string TooLong(const char* name, size_t length, const char* unit)
{
    return std::string(name) + " would be " + std::to_string(length) + " " + unit + " long, but at most " +
           std::to_string(kMaxValueLength) + " are read: move it to a shorter path.";
}

int SetDriver(const Command& c)
{
    // Nothing is written until every check has passed. Returns 2 for input that is refused, 1 when
    // the registry write fails and 0 when both values are stored.
    std::string folder, file;
    // Either FOLDER and FILE, or one path to be split. args[0] is read without a test, so
    // ParseCommand must have ensured at least one argument.
    if (c.args.size() == 2) {
        folder = c.args[0];
        file = c.args[1];
    } else {
        SplitPath(c.args[0], &folder, &file);
    }
    // The name is appended to the folder as it stands, so a separator or a drive colon in it would
    // make the pair mean some other place.
    if (file.empty() || file.find_first_of("\\/:") != std::string::npos) {
        PrintLine("Error: give the driver's file name without a folder, for example Sample.dll (got \"" + file +
                  "\").");
        return 2;
    }
    // From the inside out: an empty folder means the current one, FullPath makes it absolute, and
    // the backslash is added because the two values are joined with nothing between them. C:\Drv
    // is stored as C:\Drv\.
    const std::wstring wfolder = Wide(WithTrailingBackslash(Utf8(FullPath(Wide(folder.empty() ? "." : folder)))));
    const std::wstring wfile = Wide(file);
    // Aurx reads both values as 8-bit text of this system's code page.
    std::string ansiFolder, ansiFile;
    if (!ToAnsi(wfolder, &ansiFolder) || !ToAnsi(wfile, &ansiFile)) {
        PrintLine("Error: the path " + Utf8(wfolder + wfile) +
                  " holds characters that Aurx cannot read in this system's code page: use a folder and file "
                  "name with plain characters.");
        return 2;
    }
    // Measured after conversion, since in some code pages one character takes two bytes and the
    // limit applies to the bytes.
    if (ansiFolder.size() > kMaxValueLength) {
        PrintLine("Error: " + TooLong("Drivers", ansiFolder.size(), "bytes"));
        return 2;
    }
    if (ansiFile.size() > kMaxValueLength) {
        PrintLine(std::string("Error: ") + TooLong(kOwnDriver, ansiFile.size(), "bytes"));
        return 2;
    }
    // Tested before the DLL, so a mistyped folder is reported as such and not as a missing file.
    if (!IsFolder(wfolder)) {
        PrintLine("Error: the folder " + Utf8(wfolder) + " does not exist.");
        return 2;
    }
    static const char* const exports[] = {"GetHMDData", "GetControllersData", "SetControllerData"};
    std::string error = CheckDll(wfolder + wfile, exports, 3, "driver");
    if (!error.empty()) {
        PrintLine("Error: " + error);
        return 2;
    }
    if (!WriteStrings({{"Drivers", wfolder}, {kOwnDriver, wfile}}))
        return 1;
    PrintLine(std::string("Programs that load the ") + kOwnArch +
              " Aurx from now on use this driver; running ones keep theirs.");
    return 0;
}

int SetLibrary(const Command& c)
{
    // Cursorlook reads this value as UTF-16, so unlike SetDriver there is no code page test, and
    // the length is counted in characters.
    const std::wstring path = FullPath(Wide(c.args[0]));
    if (path.size() > kMaxValueLength) {
        PrintLine(std::string("Error: ") + TooLong(kOwnLibrary, path.size(), "characters"));
        return 2;
    }
    // SetCentering is what sets Aurx apart from a driver, and Cursorlook refuses a library without
    // it.
    static const char* const exports[] = {"GetHMDData", "SetCentering"};
    std::string error = CheckDll(path, exports, 2, "library");
    if (!error.empty()) {
        PrintLine("Error: " + error);
        return 2;
    }
    return WriteStrings({{kOwnLibrary, path}}) ? 0 : 1;
}

int List(const Command& c)
{
    std::wstring folder;
    std::string chosen;
    if (!c.args.empty()) {
        // With a folder given, chosen stays empty. No file has an empty name, so no row gets the
        // star.
        folder = Wide(WithTrailingBackslash(c.args[0]));
    } else {
        HKEY key = nullptr;
        char buf[aurx::kNarrowBufferBytes], file[aurx::kNarrowBufferBytes];
        const bool opened = aurx::OpenConfigKey(&key) == ERROR_SUCCESS;
        // The || keeps QueryNarrow from running on a key that was not opened; for the same reason
        // the key is closed here only if it was.
        if (!opened || aurx::QueryNarrow(key, "Drivers", buf) != 0) {
            if (opened)
                RegCloseKey(key);
            PrintLine("Error: no driver folder is configured (Drivers is missing or unreadable); give one: "
                      "Aurxconf list FOLDER.");
            return 2;
        }
        // A missing or rejected driver name is no error here: the folder is still listed, without
        // a star.
        if (aurx::QueryNarrow(key, kOwnDriver, file) == 0)
            chosen = Utf8FromAnsi(file);
        RegCloseKey(key);
        folder = Wide(Utf8FromAnsi(buf));
    }
    // An empty configured folder stands for the current one, which is also where the bare pattern
    // *.dll searches.
    if (!IsFolder(folder.empty() ? L"." : folder)) {
        PrintLine("Error: the folder " + Utf8(folder) + " does not exist.");
        return 2;
    }
    PrintLine("Driver DLLs in " + Utf8(folder) + " (* the " + kOwnArch + " Aurx's choice):");
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((folder + L"*.dll").c_str(), &found);
    int count = 0;
    if (h != INVALID_HANDLE_VALUE) {
        do {
            // A folder can be called something.dll. In a do-while loop, continue goes to the
            // condition, so FindNextFileW still moves on.
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                continue;
            const std::string name = Utf8(found.cFileName);
            PeImage image = ReadImageFile(folder + found.cFileName);
            std::string verdict;
            if (!image.valid || !image.isDll) {
                verdict = "not a DLL";
            } else {
                auto missing = MissingExports(image);
                // Just the first missing function is named, to keep the row short. The Aurx test
                // comes first, so an API library is called that whatever else it exports.
                verdict = IsApiLibrary(image) ? "Aurx itself, not a driver"
                          : missing.empty()     ? "driver exports ok"
                                                : "not a driver: " + missing[0];
                if (missing.empty() && !IsApiLibrary(image) && image.machine != kOwnMachine)
                    verdict += " (for the " + MachineName(image.machine) + " Aurx)";
            }
            // Compared without regard to case, as Windows treats file names: a stored sample.dll
            // marks Sample.dll.
            PrintLine(std::string(_stricmp(name.c_str(), chosen.c_str()) == 0 ? "* " : "  ") + Pad(name, 28) +
                      Pad(image.valid ? MachineName(image.machine) : "-", 6) + verdict);
            ++count;
        } while (FindNextFileW(h, &found));
        FindClose(h);
    }
    if (count == 0)
        PrintLine("  (no DLLs)");
    return 0;
}

// ---- watch ---------------------------------------------------------------

volatile LONG StopRequested = 0;

BOOL WINAPI OnCtrl(DWORD)
{
    // The system calls this on a thread of its own, so it just sets a flag that Watch polls once a
    // frame. Returning TRUE keeps the default handler from ending the process.
    InterlockedExchange(&StopRequested, 1);
    return TRUE;
}

bool KeyPressed(HANDLE in)
{
    DWORD n = 0;
    // ReadConsoleInputW waits when the queue is empty, which would freeze the display, so the
    // count is checked first.
    if (!GetNumberOfConsoleInputEvents(in, &n) || n == 0)
        return false;
    INPUT_RECORD records[16];
    if (!ReadConsoleInputW(in, records, 16, &n))
        return false;
    // Up to 16 events are taken off the queue per call. Key releases, mouse and resize events are
    // dropped without stopping, so letting go of the Enter key that started the command does not
    // end the watch.
    for (DWORD i = 0; i < n; ++i)
        if (records[i].EventType == KEY_EVENT && records[i].Event.KeyEvent.bKeyDown)
            return true;
    return false;
}

std::string ControllerLine(const char* label, int32_t r, const ControllerData& c)
{
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "%-13s %d  X %7.3f Y %7.3f Z %7.3f  Yaw %7.2f Pitch %7.2f Roll %7.2f  Buttons %2u Trigger %4.2f "
                  "Axes %5.2f %5.2f",
                  label, static_cast<int>(r), c.X, c.Y, c.Z, c.Yaw, c.Pitch, c.Roll, static_cast<unsigned>(c.Buttons),
                  c.Trigger, c.AxisX, c.AxisY);
    return buf;
}

int Watch(const Command& c)
{
    HKEY key;
    ValueState library;
    if (aurx::OpenConfigKey(&key) == ERROR_SUCCESS) {
        // ReadValue uses just the name and narrow; the other fields are there to complete the
        // struct.
        library = ReadValue(key, {kOwnLibrary, false, "", kOwnArch, "set-library PATH"});
        RegCloseKey(key);
    }
    std::string aurxPath;
    HMODULE m = LoadAurx(library, &aurxPath);
    auto getHMD = m ? Proc<AurxGetHMDData>(m, "GetHMDData") : nullptr;
    auto getControllers = m ? Proc<AurxGetControllersData>(m, "GetControllersData") : nullptr;
    if (!getHMD || !getControllers) {
        PrintLine("Error: no usable Aurx at " + aurxPath + ": " + kSetLibraryFix + ".");
        return 1;
    }
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE), in = GetStdHandle(STD_INPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info;
    // Fails when the output goes to a file or a pipe. Frames are then written one after another
    // instead of over each other.
    const bool console = GetConsoleScreenBufferInfo(out, &info) != FALSE;
    DWORD inMode;
    // Fails likewise when the input is no console. Keys are not polled then, and Ctrl+C or the
    // frame count ends the loop.
    const bool keys = GetConsoleMode(in, &inMode) != FALSE;
    SetConsoleCtrlHandler(OnCtrl, TRUE);
    PrintLine("Watching through " + aurxPath + " (result 0 present, 1 absent)" +
              (c.frames ? "" : "; press a key or Ctrl+C to stop"));
    // Lines as wide as the console less one, so none wraps and the three
    // can be rewritten in place.
    const size_t width = console && info.dwSize.X > 1 ? static_cast<size_t>(info.dwSize.X - 1) : 130;
    auto fit = [width](std::string s) {
        // resize both pads and cuts. The padding also wipes what a longer line of the frame before
        // left behind.
        s.resize(width, ' ');
        return s + "\n";
    };
    const ULONGLONG start = GetTickCount64();
    // A frame count of 0 means no limit.
    for (long frame = 0; c.frames == 0 || frame < c.frames; ++frame) {
        if (StopRequested || (keys && KeyPressed(in)))
            break;
        HMDData hmd;
        ControllerData first, second;
        int32_t h = getHMD(&hmd);
        int32_t r = getControllers(&first, &second);
        char line[256];
        std::snprintf(line, sizeof line, "%-13s %d  X %7.3f Y %7.3f Z %7.3f  Yaw %7.2f Pitch %7.2f Roll %7.2f", "HMD",
                      static_cast<int>(h), hmd.X, hmd.Y, hmd.Z, hmd.Yaw, hmd.Pitch, hmd.Roll);
        const std::string text =
            fit(line) + fit(ControllerLine("Controller 1", r, first)) + fit(ControllerLine("Controller 2", r, second));
        // Back to the first of the three lines, wherever scrolling put them.
        if (console && frame > 0 && GetConsoleScreenBufferInfo(out, &info)) {
            // With the cursor at row 20 the next frame starts at row 17; the test keeps the row
            // from going below 0.
            COORD top = {0, static_cast<SHORT>(info.dwCursorPosition.Y >= 3 ? info.dwCursorPosition.Y - 3 : 0)};
            SetConsoleCursorPosition(out, top);
        }
        Print(text);
        // About 30 frames a second, paced from the start so the rate does not drift.
        const ULONGLONG due = start + static_cast<ULONGLONG>(frame + 1) * 1000 / 30;
        const ULONGLONG now = GetTickCount64();
        // A late frame sleeps 0 ms, so the loop catches up, and the last of a fixed number ends
        // without a wait.
        if (c.frames == 0 || frame + 1 < c.frames)
            Sleep(due > now ? static_cast<DWORD>(due - now) : 0);
    }
    return 0;
}

std::vector<std::string> Arguments()
{
    int argc = 0;
    // Taken from the UTF-16 command line because the arguments of a plain main come in the code
    // page, which cannot hold every path.
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::string> args;
    // Starts at 1 to leave out the program name. If the split failed, argv is null and the list
    // stays empty.
    for (int i = 1; argv && i < argc; ++i)
        args.push_back(Utf8(argv[i]));
    if (argv)
        LocalFree(argv);
    return MendEscapedQuotes(args);
}

}  // namespace

int main()
{
    Command command;
    std::string error;
    if (!ParseCommand(Arguments(), &command, &error)) {
        PrintLine("Error: " + error);
        PrintLine("Run Aurxconf help for the commands.");
        return 2;
    }
    switch (command.kind) {
    case CommandKind::Status:
        return Status();
    case CommandKind::SetDriver:
        return SetDriver(command);
    case CommandKind::SetLibrary:
        return SetLibrary(command);
    case CommandKind::List:
        return List(command);
    case CommandKind::Watch:
        return Watch(command);
    case CommandKind::Check:
        // Relies on ParseCommand to accept this command only with an argument.
        return RunCheck(command.args[0]);
    case CommandKind::Help:
        Print(Usage("Aurxconf"));
        return 0;
    }
    return 2;
}
