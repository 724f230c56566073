// Aurxconf steamvr register | unregister | status.
#include "cli.h"

#include <windows.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <vector>

#include "openvr_paths.h"
#include "settings_win.h"
#include "owners.h"
#include "program_folder.h"
#include "whole_file.h"

namespace aurx::aurxconf {

namespace {

namespace vrpath = aurx::vrpath;

// HoldsManifest accepts a folder as a driver folder only when a plain file by this name lies
// directly in it.
const char kManifest[] = "driver.vrdrivermanifest";
// This one word serves as the last part of this install's driver folder, as the name NamedLikeOurs
// looks for, and as the text Status searches the log for.
const char kDriverName[] = "aurivex";
// 1u << 20 is 1,048,576 bytes. The limit is a DWORD, so what ReadTail has left to read fits the
// DWORD count of a single ReadFile call.
constexpr DWORD kLogTailBytes = 1u << 20;
constexpr std::size_t kLogLines = 10;

// Where SteamVR reads the registry: VR_PATHREG_OVERRIDE when set, as
// SteamVR honours it, else %LOCALAPPDATA%\openvr\openvrpaths.vrpath.
std::wstring RegistryFile()
{
    wchar_t over[4096];
    // The call returns 0 when the variable is unset or empty, the length without the terminator
    // when the value fits, and the needed size when it does not. So a value of up to 4095
    // characters is used, and a longer one falls through to the default path.
    const DWORD n = GetEnvironmentVariableW(L"VR_PATHREG_OVERRIDE", over, 4096);
    if (n > 0 && n < 4096)
        return over;
    PWSTR local = nullptr;
    std::wstring path;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local)))
        path = std::wstring(local) + L"\\openvr\\openvrpaths.vrpath";
    // The buffer has to be freed whether or not the call succeeded, and CoTaskMemFree accepts
    // null. On failure path stays empty, which Load reports as an error.
    CoTaskMemFree(local);
    return path;
}

enum class FileRead {
    Read,
    Missing,
    Failed
};

// The last limit bytes of a log that SteamVR may be writing, from the first
// whole line on.
FileRead ReadTail(const std::wstring& path, DWORD limit, std::string* bytes, DWORD* error)
{
    // Sharing write and delete lets the open succeed while another process holds the log open for
    // writing, and does not stop that process from renaming or deleting it meanwhile.
    aurx::win32::UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        *error = GetLastError();
        return *error == ERROR_FILE_NOT_FOUND || *error == ERROR_PATH_NOT_FOUND ? FileRead::Missing : FileRead::Failed;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.Get(), &size)) {
        *error = GetLastError();
        return FileRead::Failed;
    }
    LONGLONG start = 0;
    // With a limit of 1,048,576, a log of 3,000,000 bytes is read from offset 1,951,424. A log no
    // longer than the limit is read from 0 and keeps its first line.
    if (size.QuadPart > limit)
        start = size.QuadPart - limit;
    LARGE_INTEGER at;
    at.QuadPart = start;
    if (!SetFilePointerEx(file.Get(), at, nullptr, FILE_BEGIN)) {
        *error = GetLastError();
        return FileRead::Failed;
    }
    bytes->resize(static_cast<std::size_t>(size.QuadPart - start));
    DWORD got = 0;
    // An empty log skips the read, leaves got at 0 and still counts as Read, with no text.
    if (!bytes->empty() && !ReadFile(file.Get(), &(*bytes)[0], static_cast<DWORD>(bytes->size()), &got, nullptr)) {
        *error = GetLastError();
        return FileRead::Failed;
    }
    // ReadFile may deliver fewer bytes than asked for if the log shrank after its size was taken.
    // Without this the text would end in the zero bytes that the first resize put there.
    bytes->resize(got);
    // A tail of "ver\nline two\n" becomes "line two\n". If the tail holds no line break at all,
    // nothing of it is a whole line and the text ends up empty.
    if (start > 0) {
        const std::size_t cut = bytes->find('\n');  // the first line is a piece of one
        bytes->erase(0, cut == std::string::npos ? bytes->size() : cut + 1);
    }
    return FileRead::Read;
}

std::wstring WithoutTrailingSeparators(std::wstring path)
{
    // Stopping at three characters keeps a drive root whole: "C:\x\\" becomes "C:\x", but "C:\"
    // stays, since "C:" alone would mean the current folder on that drive.
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/'))
        path.pop_back();
    return path;
}

// A folder by the name the file system gives it, whichever drive letter,
// short name or case it was reached by (under Wine, Z:\...\drive_c\x and
// C:\x are one folder). Without a handle, its long full name.
std::wstring CanonicalFolder(const std::wstring& path)
{
    // Asking for no access rights is enough to query a name, and FILE_FLAG_BACKUP_SEMANTICS is
    // what lets CreateFileW open a folder at all.
    aurx::win32::UniqueFile folder(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (folder) {
        wchar_t buf[4096];
        const DWORD n = GetFinalPathNameByHandleW(folder.Get(), buf, 4096, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n > 0 && n < 4096) {
            std::wstring final(buf, n);
            // This test must come before the shorter one, whose prefix also matches here and would
            // leave "UNC\server\share". Taking the text from index 7 keeps one backslash, and the
            // one added in front turns \\?\UNC\server\share into \\server\share.
            if (final.compare(0, 8, L"\\\\?\\UNC\\") == 0)
                return L"\\" + final.substr(7);
            if (final.compare(0, 4, L"\\\\?\\") == 0)
                return final.substr(4);
            return final;
        }
    } else {
        folder.Release();
    }
    // Reached when the folder cannot be opened or its final name cannot be had, for instance
    // because it was deleted. GetLongPathNameW fails for a path that does not exist, and then the
    // full path stands, so an entry for a vanished folder can still be compared.
    const std::wstring full = FullPath(path);
    wchar_t buf[4096];
    const DWORD n = GetLongPathNameW(full.c_str(), buf, 4096);
    return WithoutTrailingSeparators(n > 0 && n < 4096 ? std::wstring(buf, n) : full);
}

// Compares the spelling first and opens the entry's folder only when that does not match. The
// caller passes canonical, which must be CanonicalFolder(folder), so that it is worked out once
// per command and not again for each entry.
bool SameFolder(const std::string& entry, const std::wstring& folder, const std::wstring& canonical)
{
    if (vrpath::SameFolder(entry, Utf8FromWide(folder)))
        return true;
    const std::wstring other = CanonicalFolder(WideFromUtf8(entry));
    // An ordinal comparison that ignores case does not depend on the user's locale. Both sides are
    // stripped because CanonicalFolder can return a name straight from the file system without
    // stripping it.
    return CompareStringOrdinal(WithoutTrailingSeparators(other).c_str(), -1,
                                WithoutTrailingSeparators(canonical).c_str(), -1, TRUE) == CSTR_EQUAL;
}

// Named as our driver's folder is, wherever it lies.
bool NamedLikeOurs(const std::string& entry)
{
    std::string name = entry;
    // Trailing separators must go first, or the last part would come out empty: "C:\old\aurivex\"
    // has to give "aurivex".
    while (!name.empty() && (name.back() == '\\' || name.back() == '/'))
        name.pop_back();
    // For a name without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the
    // whole name is kept.
    name = name.substr(name.find_last_of("\\/") + 1);
    return vrpath::SameFolder(name, kDriverName);
}

// The folder this Aurxconf's own install holds: <install>\SteamVR\aurivex
// beside <install>\x64 and <install>\x86.
std::wstring OwnDriverFolder()
{
    return WithoutTrailingSeparators(
        FullPath(aurx::win32::ProgramFolder() + L"..\\SteamVR\\" + WideFromUtf8(kDriverName)));
}

// A folder that happens to bear the manifest's name does not count. The content is not looked at
// here; Status reads it for the driver's name.
bool HoldsManifest(const std::wstring& folder)
{
    return Exists(folder + L"\\" + WideFromUtf8(kManifest)) && !IsFolder(folder + L"\\" + WideFromUtf8(kManifest));
}

// Matches on the executable name alone. A failed snapshot also answers false; the result only
// chooses the wording of messages and never decides whether the registry file is written.
bool SteamVRRunning()
{
    // A snapshot fails with INVALID_HANDLE_VALUE, as CreateFile does.
    aurx::win32::UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return false;
    PROCESSENTRY32W entry;
    // Process32FirstW fails unless dwSize is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
        for (const wchar_t* name : {L"vrserver.exe", L"vrmonitor.exe"})
            if (CompareStringOrdinal(entry.szExeFile, -1, name, -1, TRUE) == CSTR_EQUAL)
                return true;
    }
    return false;
}

// Each text is a clause to be put after "is damaged: " or "Error: ", without a full stop. None
// gives an empty string, so callers test for None before they build the message.
std::string ProblemText(vrpath::FileProblem problem)
{
    switch (problem) {
    case vrpath::FileProblem::NotJson:
        return "it is not valid JSON";
    case vrpath::FileProblem::NotObject:
        return "it is JSON, but not one object";
    case vrpath::FileProblem::EntryNotText:
        return "its external_drivers list holds an entry that is not a folder path";
    case vrpath::FileProblem::FolderNotText:
        return "the folder's name cannot be written as text";
    case vrpath::FileProblem::None:
        break;
    }
    return "";
}

// The registry file's text, or the reason it cannot be used (printed, with
// the exit code in *code).
struct LoadedFile {
    std::wstring path;
    // Stays false when there is no registry file. Test it before problem, which is None in that
    // case too, although text and registry were never filled.
    bool present = false;
    // Kept next to the parsed form because AddDriver and RemoveDrivers make their edit from this
    // text, not from registry.
    std::string text;
    vrpath::Registry registry;
    vrpath::FileProblem problem = vrpath::FileProblem::None;
};

// False means that the error is already printed and *code is set. True does not mean that the file
// is usable: a missing or damaged one also returns true, since the commands answer it differently.
// For a missing file Unregister returns 0, Register 2 and Status 1.
bool Load(LoadedFile* file, int* code)
{
    file->path = RegistryFile();
    if (file->path.empty()) {
        PrintLine("Error: this user has no local application data folder, so SteamVR has no driver list.");
        *code = 1;
        return false;
    }
    aurx::win32::WholeFile read = aurx::win32::ReadWholeFile(file->path, aurx::win32::Sharing::WithWriters);
    if (read.outcome == aurx::win32::WholeFile::Outcome::Missing)
        return true;
    if (read.outcome != aurx::win32::WholeFile::Outcome::Read) {
        PrintLine("Error: cannot read " + Utf8FromWide(file->path) + ": " + SystemMessage(read.error) + ".");
        *code = 1;
        return false;
    }
    file->text = std::move(read.bytes);
    file->present = true;
    file->problem = vrpath::Read(file->text, &file->registry);
    return true;
}

// Only prints; Register and Unregister return 2 themselves afterwards. Status words the damage on
// its own, as it never writes.
void SayDamaged(const LoadedFile& file)
{
    PrintLine("Error: " + Utf8FromWide(file.path) + " is damaged: " + ProblemText(file.problem) +
              ". Nothing was written. SteamVR cannot read it either: mend it, or move it away and start SteamVR "
              "once (it writes the file anew), then try again.");
}

// Called only after Save has succeeded, since a running SteamVR takes up the changed list at its
// next start.
void SayRestart(bool registered)
{
    const std::string change = registered ? "loads the driver" : "no longer loads the driver";
    if (SteamVRRunning())
        PrintLine("SteamVR is running: quit SteamVR and start it again, so that it " + change + ".");
    else
        PrintLine("SteamVR " + change + " when it starts next.");
}

// Prints the reason itself when it fails, so the callers just return 1.
bool Save(const LoadedFile& file, const vrpath::Edit& edit)
{
    // The whole file or none of it: a crash never leaves half a file for SteamVR.
    const DWORD error = aurx::win32::ReplaceWholeFile(file.path, edit.text);
    if (error == ERROR_SUCCESS)
        return true;
    PrintLine("Error: cannot write " + Utf8FromWide(file.path) + ": " + SystemMessage(error) +
              ". The file is as it was.");
    return false;
}

// args[0] is the command word, so a folder given by the user is args[1]. Register and Unregister
// both choose here, so with no folder given they mean the same one.
std::wstring ChosenFolder(const Command& c)
{
    return c.args.size() > 1 ? WithoutTrailingSeparators(FullPath(WideFromUtf8(c.args[1]))) : OwnDriverFolder();
}

// The folder is checked before the registry file is loaded, so a wrong path is refused with 2
// whatever state that file is in. The file is written only after every check has passed and the
// edit really changes something.
int Register(const Command& c)
{
    const std::wstring folder = ChosenFolder(c);
    const std::string shown = Utf8FromWide(folder);
    if (!IsFolder(folder)) {
        PrintLine("Error: the driver folder " + shown + " does not exist. " +
                  (c.args.size() > 1 ? "Give the folder that holds driver.vrdrivermanifest."
                                     : "This Aurxconf has no SteamVR driver beside it; give the driver's folder, for "
                                       "example: Aurxconf steamvr register \"C:\\Aurivex\\SteamVR\\aurivex\"."));
        return 2;
    }
    if (!HoldsManifest(folder)) {
        PrintLine("Error: " + shown + " holds no " + kManifest +
                  ", so it is no SteamVR driver folder: give the folder that holds it.");
        return 2;
    }
    LoadedFile file;
    int code = 0;
    if (!Load(&file, &code))
        return code;
    if (!file.present) {
        // vrpathreg writes the file only with SteamVR's own paths in it; without
        // SteamVR there is nothing to register with.
        PrintLine("Error: SteamVR is not set up for this user: there is no " + Utf8FromWide(file.path) +
                  ". Install SteamVR and start it once (it writes that file), then run Aurxconf steamvr register "
                  "again.");
        return 2;
    }
    if (file.problem != vrpath::FileProblem::None) {
        SayDamaged(file);
        return 2;
    }
    const std::wstring canonical = CanonicalFolder(folder);
    // The callback tells AddDriver which entries already stand for this folder, so that one listed
    // under another drive letter, short name or case is recognised.
    const vrpath::Edit edit = vrpath::AddDriver(file.text, Utf8FromWide(folder), [&](const std::string& entry) {
        return SameFolder(entry, folder, canonical);
    });
    // Separate from the check of file.problem: the file can be sound while the new folder's name
    // cannot be put into it.
    if (edit.problem != vrpath::FileProblem::None) {
        PrintLine("Error: " + ProblemText(edit.problem) + " (" + shown + ").");
        return 2;
    }
    // Runs before the test of edit.changed, so the note also appears when the folder is registered
    // already. It goes through the list as loaded, leaving out entries for the folder being
    // registered.
    for (const std::string& entry : file.registry.externalDrivers)
        if (NamedLikeOurs(entry) && !SameFolder(entry, folder, canonical))
            PrintLine("Note: SteamVR also lists another Aurivex driver folder, " + entry +
                      "; SteamVR loads one driver of a name. Aurxconf steamvr unregister \"" + entry +
                      "\" takes it out.");
    // Returning here leaves the file untouched and gives no advice to restart SteamVR.
    if (!edit.changed) {
        PrintLine("The SteamVR driver folder " + shown + " is registered already.");
        return 0;
    }
    if (!Save(file, edit))
        return 1;
    PrintLine("Registered the SteamVR driver folder " + shown + " in " + Utf8FromWide(file.path) + ".");
    if (file.registry.runtime.empty())
        PrintLine("Note: the file names no SteamVR runtime yet; SteamVR keeps the entry when it starts.");
    SayRestart(true);
    return 0;
}

// Unlike Register, this does not ask that the folder exist or hold a manifest. That is how the
// entry of a deleted folder can be taken out, as Status advises for one.
int Unregister(const Command& c)
{
    const std::wstring folder = ChosenFolder(c);
    const std::string shown = Utf8FromWide(folder);
    LoadedFile file;
    int code = 0;
    if (!Load(&file, &code))
        return code;
    // A missing file is success here, because the wanted state, no entry for the driver, already
    // holds.
    if (!file.present) {
        PrintLine("Nothing to do: there is no " + Utf8FromWide(file.path) + ", so SteamVR lists no driver.");
        return 0;
    }
    if (file.problem != vrpath::FileProblem::None) {
        SayDamaged(file);
        return 2;
    }
    const std::wstring canonical = CanonicalFolder(folder);
    const vrpath::Edit edit = vrpath::RemoveDrivers(
        file.text, [&](const std::string& entry) { return SameFolder(entry, folder, canonical); });
    if (!edit.changed) {
        PrintLine("Nothing to do: the SteamVR driver folder " + shown + " is not registered.");
        return 0;
    }
    if (!Save(file, edit))
        return 1;
    PrintLine("Unregistered the SteamVR driver folder " + shown + " from " + Utf8FromWide(file.path) + ".");
    SayRestart(false);
    return 0;
}

// Changes nothing. A missing or damaged file ends the report early with 1; otherwise it goes on
// through runtime, driver and log even after finding something wrong, and the exit code sums it
// up.
int Status(const Command&)
{
    LoadedFile file;
    int code = 0;
    if (!Load(&file, &code))
        return code;
    const std::string shownFile = Utf8FromWide(file.path);
    if (!file.present) {
        PrintLine("SteamVR: not set up for this user (no " + shownFile +
                  "). Install SteamVR and start it once, then run Aurxconf steamvr register.");
        return 1;
    }
    if (file.problem != vrpath::FileProblem::None) {
        PrintLine("SteamVR: " + shownFile + " is damaged: " + ProblemText(file.problem) +
                  ". SteamVR cannot read it: mend it, or move it away and start SteamVR once.");
        return 1;
    }
    // Cleared when the runtime is missing, when no driver of ours is listed, or when a listed
    // folder is gone or holds no manifest. What the log part finds does not affect it.
    bool healthy = true;
    const vrpath::Registry& r = file.registry;
    // Emptiness is tested first because front() must not be called on an empty list. Only the
    // first runtime named is looked at.
    if (r.runtime.empty()) {
        PrintLine("SteamVR: not installed (" + shownFile + " names no runtime).");
        healthy = false;
    } else if (!IsFolder(WideFromUtf8(r.runtime.front()))) {
        PrintLine("SteamVR: not installed (its runtime folder " + r.runtime.front() + " does not exist).");
        healthy = false;
    } else {
        PrintLine("SteamVR: installed in " + r.runtime.front() + (SteamVRRunning() ? ", running." : ", not running."));
    }

    // Ours: this install's folder, or another folder of our name.
    const std::wstring own = OwnDriverFolder();
    const std::wstring canonical = CanonicalFolder(own);
    // Entries that merely share the folder name are taken in, so a driver registered from another
    // install, say D:\old\aurivex, is reported too.
    std::vector<std::string> ours;
    for (const std::string& entry : r.externalDrivers)
        if (SameFolder(entry, own, canonical) || NamedLikeOurs(entry))
            ours.push_back(entry);
    if (ours.empty()) {
        PrintLine("Aurivex driver: not registered. Aurxconf steamvr register adds " + Utf8FromWide(own) + ".");
        healthy = false;
    }
    for (const std::string& entry : ours) {
        const std::wstring folder = WideFromUtf8(entry);
        std::string verdict;
        // The tests go from the outside in: folder, manifest, then the name inside it, so the
        // verdict names the first thing that is wrong with the entry.
        if (!IsFolder(folder)) {
            verdict = "but the folder does not exist (Aurxconf steamvr unregister \"" + entry + "\" takes it out)";
            healthy = false;
        } else if (!HoldsManifest(folder)) {
            verdict = std::string("but the folder holds no ") + kManifest;
            healthy = false;
        } else {
            std::string name;
            const aurx::win32::WholeFile manifest =
                aurx::win32::ReadWholeFile(folder + L"\\" + WideFromUtf8(kManifest), aurx::win32::Sharing::WithWriters);
            if (manifest.outcome == aurx::win32::WholeFile::Outcome::Read &&
                vrpath::ManifestName(manifest.bytes, &name))
                verdict = "driver \"" + name + "\"";
            else
                verdict = std::string("but its ") + kManifest + " cannot be read";
        }
        PrintLine("Aurivex driver: registered, " + entry + ", " + verdict + ".");
    }
    if (ours.size() > 1)
        PrintLine("Note: more than one Aurivex driver folder is registered; SteamVR loads one driver of a name.");

    if (r.log.empty()) {
        PrintLine("Driver log: the file names no log folder.");
    } else {
        const std::wstring log = WideFromUtf8(r.log.front()) + L"\\vrserver.txt";
        std::string text;
        DWORD error = 0;
        const FileRead read = ReadTail(log, kLogTailBytes, &text, &error);
        if (read != FileRead::Read) {
            PrintLine("Driver log: no " + Utf8FromWide(log) + " yet (SteamVR writes it when it runs).");
        } else {
            // Asks for at most kLogLines, that is 10, lines that hold the driver's name, out of
            // the tail that was read.
            const std::vector<std::string> lines = vrpath::LinesWith(text, kDriverName, kLogLines);
            if (lines.empty()) {
                PrintLine("Driver log: " + Utf8FromWide(log) + " holds no line from or about the driver.");
            } else {
                PrintLine("Driver log, the last lines from or about the driver in " + Utf8FromWide(log) + ":");
                for (const std::string& line : lines)
                    PrintLine("  " + line);
            }
        }
    }
    return healthy ? 0 : 1;
}

int Run(const Command& c)
{
    const std::string& what = c.args[0];
    const bool isStatus = CompareStringOrdinal(WideFromUtf8(what).c_str(), -1, L"status", -1, TRUE) == CSTR_EQUAL;
    if (isStatus) {
        // The folder is refused here because the word limit is shared with register and
        // unregister, which do take one.
        if (c.args.size() > 1) {
            PrintLine("Error: steamvr status takes no folder.");
            return 2;
        }
        return Status(c);
    }
    if (CompareStringOrdinal(WideFromUtf8(what).c_str(), -1, L"register", -1, TRUE) == CSTR_EQUAL)
        return Register(c);
    if (CompareStringOrdinal(WideFromUtf8(what).c_str(), -1, L"unregister", -1, TRUE) == CSTR_EQUAL)
        return Unregister(c);
    PrintLine("Error: steamvr " + what + " is no command: use steamvr register, steamvr unregister or steamvr status.");
    return 2;
}

}  // namespace

// Exit codes: 0 done (or nothing to do; status: SteamVR is installed and the
// driver registered), 1 a write failed (status: something is missing),
// 2 refused: no such driver folder, SteamVR not set up, a damaged file.
extern const CommandInfo kSteamVRCommand = {
    "steamvr",
    1,
    2,
    "steamvr needs what to do: register, unregister or status",
    "steamvr takes register or unregister and at most one folder, or status; put a path that holds spaces in double "
    "quotes",
    false,
    false,
    "steamvr register [FOLDER]  list Aurivex's SteamVR driver in SteamVR's\n"
    "                        openvrpaths.vrpath (FOLDER: by default this install's\n"
    "                        ..\\SteamVR\\aurivex); steamvr unregister [FOLDER] takes it\n"
    "                        out; steamvr status: SteamVR, the registration and the\n"
    "                        driver's last log lines",
    Run};

}  // namespace aurx::aurxconf
