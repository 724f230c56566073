/*
 * Shared plumbing for the commands: console output, registry values, image files and messages for
 * failed loads. Ordinary text and machine lines both end in Write, and g_machine lets just one of
 * the two kinds through, so a command can issue both without checking the mode. SetMachineOutput
 * therefore has to run before the first output. ReadValue feeds the choice of Aurx in
 * ClientAurxPath, and the imports in a PeImage let LoadFailure name the DLL that a failed load was
 * missing.
 */
#define AURX_NO_PROTOTYPES
#include "settings_win.h"

#include <cstring>
#include <vector>

#include "aurx_client_win.h"
#include "image_bytes.h"
#include "owners.h"
#include "program_folder.h"
#include "registry_win.h"

namespace aurx::aurxconf {

namespace {

bool g_machine = false;

void Write(const std::string& text, DWORD stream = STD_OUTPUT_HANDLE)
{
    HANDLE out = GetStdHandle(stream);
    DWORD mode, n;
    // GetConsoleMode fails for pipes and files, which tells the two kinds of output apart;
    // WriteConsoleW works on a console only.
    if (GetConsoleMode(out, &mode)) {
        std::wstring w = WideFromUtf8(text);
        WriteConsoleW(out, w.c_str(), static_cast<DWORD>(w.size()), &n, nullptr);
    } else {
        WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
    }
}

}  // namespace

void Print(const std::string& text)
{
    if (!g_machine)
        Write(text);
}

void PrintLine(const std::string& text)
{
    Print(text + "\n");
}

void HintLine(const std::string& text)
{
    // Written whatever g_machine says, and to standard error, so hints stay out of the machine
    // lines on standard output.
    Write(text + "\n", STD_ERROR_HANDLE);
}

void SetMachineOutput(bool machine)
{
    g_machine = machine;
}

void PrintFinding(const char* outcome, const std::string& subject, const std::string& file, const std::string& text)
{
    if (g_machine)
        Write(FormatMachineLine({outcome, subject, file, text}) + "\n");
}

std::string SystemMessage(DWORD error, const std::string& what)
{
    aurx::win32::UniqueLocal<wchar_t*> buf;
    // With ALLOCATE_BUFFER the system stores the address of its own buffer through this argument,
    // hence the cast. IGNORE_INSERTS leaves a %1 in the text for FillInserts, as no arguments are
    // passed here.
    DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(buf.Put()), 0, nullptr);
    std::wstring text = n ? std::wstring(buf.Get(), n) : std::wstring();
    // Trimmed so that callers can go on with their sentence: for error 5, "Access is denied." plus
    // its line break becomes "Access is denied (error 5)".
    while (!text.empty() &&
           (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    std::string s = "error " + std::to_string(error);
    return text.empty() ? s : FillInserts(Utf8FromWide(text), what) + " (" + s + ")";
}

std::string Fix(const char* command, const char* arch)
{
    return std::string("run Aurxconf ") + command + " (the " + arch + " build)";
}

std::string Quote(const std::string& s)
{
    return "\"" + s + "\"";
}

std::string Pad(std::string s, size_t n)
{
    if (s.size() < n)
        s.append(n - s.size(), ' ');
    return s;
}

bool IsFolder(const std::wstring& path)
{
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring FullPath(const std::wstring& path)
{
    wchar_t buf[4096];
    DWORD n = GetFullPathNameW(path.c_str(), 4096, buf, nullptr);
    // On success n excludes the terminator; for a buffer too small it is the size needed, 4096 or
    // more. In that case, and on failure (0), the path comes back as given.
    return n && n < 4096 ? std::wstring(buf, n) : path;
}

ValueState ReadValue(HKEY key, const ValueInfo& v)
{
    ValueState s;
    DWORD type = 0, size = 0;
    const std::wstring wname = WideFromUtf8(v.name);
    // Asks for type and size only, so both are known for the messages even when the value is
    // rejected below.
    if (RegQueryValueExW(key, wname.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        s.type = type;
        // Bytes to UTF-16 units, less the terminator: 26 bytes give 12. Sizes 0 and 1 give 0
        // instead of wrapping below zero.
        s.storedChars = size / 2 > 0 ? size / 2 - 1 : 0;
    }
    if (v.narrow) {
        char buf[aurx::kNarrowBufferBytes];
        s.verdict = aurx::QueryNarrow(key, v.name, buf);
        if (s.verdict == 0)
            s.text = Utf8FromAnsi(buf);
    } else {
        wchar_t buf[aurx::kWideBufferBytes / 2];
        s.verdict = aurx::QueryWide(key, wname.c_str(), buf);
        if (s.verdict == 0)
            s.text = Utf8FromWide(buf);
    }
    return s;
}

ValueState ReadLibraryValue()
{
    aurx::win32::UniqueKey key;
    // A key that does not open, for whatever reason, reads as a missing value, the default verdict
    // of ValueState.
    if (aurx::OpenConfigKey(key.Put()) != ERROR_SUCCESS)
        return {};
    return ReadValue(key.Get(), {aurx::kLibraryValue, false, "", kOwnArch, "set-library PATH"});
}

std::string ClientAurxPath(const ValueState& library)
{
    if (library.verdict == 0 && !library.text.empty() && Exists(WideFromUtf8(library.text)))
        return library.text;
    // Not checked for existence: the caller finds out when it loads the path.
    return Utf8FromWide(aurx::win32::ProgramFolder()) + "Aurx.dll";
}

bool LoadCommandAurx(aurx::client::AurxClient* aurx)
{
    *aurx = aurx::client::LoadClientAurx(aurx::client::Unnamed::BesideProgram);
    if (aurx->Usable())
        return true;
    PrintLine("Error: no usable Aurx at " + Utf8FromWide(aurx->path) + ": " + Fix("set-library PATH") + ".");
    return false;
}

PeImage ReadImageFile(const std::wstring& path)
{
    const aurx::win32::FileBytes file = aurx::win32::ReadImageBytes(path);
    if (file.error) {
        PeImage image;
        image.unreadable = true;
        image.problem = SystemMessage(file.error);
        return image;
    }
    return ReadPeImage(file.bytes.data(), file.bytes.size());
}

std::string ImageProblem(const std::string& shown, const PeImage& image)
{
    return shown + (image.unreadable ? " cannot be read: " : " is ") + image.problem;
}

namespace {

bool IsSystemSet(const std::string& dll)
{
    // API set names are contracts that the loader maps to real DLLs, so a search for a file of
    // that name proves nothing.
    return _strnicmp(dll.c_str(), "api-ms-", 7) == 0 || _strnicmp(dll.c_str(), "ext-ms-", 7) == 0;
}

}  // namespace

std::string MissingDependency(const PeImage& image)
{
    for (const std::string& dll : image.imports) {
        if (IsSystemSet(dll))
            continue;
        // As data: runs none of its code.
        aurx::win32::UniqueModule m(LoadLibraryExA(dll.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
        if (!m)
            return dll;
    }
    return {};
}

std::string LoadFailure(const std::string& file, DWORD error, const PeImage& image, const std::wstring& folder)
{
    if (error == ERROR_MOD_NOT_FOUND) {
        const std::string dll = MissingDependency(image);
        // Empty when each direct import was found; the missing DLL may then be one that an import
        // needs in turn.
        if (dll.empty())
            return file + " does not load: a DLL it needs cannot be found (" + SystemMessage(error) + ").";
        std::string text = file + " does not load: it needs " + dll + ", which Windows cannot find.";
        // The folder is joined as it stands, so it must end in a backslash for the DLL to be found
        // there.
        if (!folder.empty() && Exists(folder + WideFromUtf8(dll)))
            text +=
                " It lies in the driver's folder, but Windows looks for the DLLs a library needs next to "
                "the program, in the system folders and on PATH, not there: add that folder to PATH or "
                "copy " +
                dll + " next to the program.";
        else
            text += " Install the software that provides it, or put " + dll +
                    " next to the program or in a folder on PATH.";
        return text;
    }
    if (error == ERROR_BAD_EXE_FORMAT)
        return file + " does not load: it is not a valid " + kOwnArch + " library (" + SystemMessage(error, file) +
               ").";
    if (error == ERROR_DLL_INIT_FAILED)
        return file + " does not load: its start-up code (DllMain) reported failure; ask the driver's author.";
    if (error == ERROR_PROC_NOT_FOUND)
        return file +
               " does not load: a DLL it needs lacks a function it imports (an older version of that DLL "
               "is found first); update or reinstall that software.";
    return file + " does not load: " + SystemMessage(error, file) + ".";
}

}  // namespace aurx::aurxconf
