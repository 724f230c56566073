/*
 * Keeps profiles as files in one folder, turning UTF-8 profile names into Windows paths and Win32
 * outcomes into StoreResult values. Load, Save, Rename and Remove first check the name, its
 * conversion and that the folder is known, and answer BadName before touching the disk. Text is
 * parsed and written by ParseProfile and SerializeProfile; this code adds the folder, the file
 * names and the line ends. LoadAll is List followed by Load for each name. The folder path is the
 * only state, so each call sees the disk as it is then.
 */
#include "profile_folder_win.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>

#include "whole_file.h"

namespace aurx::pipeline {

namespace {

// False when utf8 is not valid UTF-8: MB_ERR_INVALID_CHARS makes the measuring call return 0
// instead of putting in replacement characters. Empty input is answered first, since
// MultiByteToWideChar treats a length of 0 as an error.
bool Wide(const std::string& utf8, std::wstring& out)
{
    if (utf8.empty()) {
        out.clear();
        return true;
    }
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0)
        return false;
    // The length was passed explicitly, so n counts no terminator and the string gets exactly n
    // characters.
    out.assign(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), &out[0], n);
    return true;
}

std::string Utf8(const std::wstring& wide)
{
    if (wide.empty())
        return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &out[0], n, nullptr, nullptr);
    return out;
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// ASCII letters ignoring case, then bytes as unsigned: UTF-8 after ASCII.
bool LessIgnoringCase(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(Lower(x)) < static_cast<unsigned char>(Lower(y));
    });
}

}  // namespace

std::wstring UserProfileFolder()
{
    // APPDATA first: what the user's session (and a test) says it is.
    wchar_t buf[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"APPDATA", buf, MAX_PATH);
    std::wstring base;
    // When the value does not fit, the call returns the size it needs, which is at least MAX_PATH,
    // and buf must not be used; 0 means there is no value. Both go to the shell's answer instead.
    if (n > 0 && n < MAX_PATH) {
        base.assign(buf, n);
    } else {
        PWSTR known = nullptr;
        if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &known)))
            base = known;
        // Needed whether or not the call succeeded; freeing null does nothing.
        CoTaskMemFree(known);
    }
    if (base.empty())
        return base;
    // "D:\Data\" and "D:\Data" both give "D:\Data\Aurivex\Profiles".
    if (base.back() == L'\\')
        base.pop_back();
    return base + L"\\Aurivex\\Profiles";
}

// Does not report a failed conversion, so the methods below run Wide on the name themselves before
// calling it.
std::wstring ProfileFolder::FileOf(const std::string& name) const
{
    std::wstring wide;
    Wide(name, wide);
    return path_ + L"\\" + wide + L".ini";
}

std::vector<std::string> ProfileFolder::List() const
{
    std::vector<std::string> names;
    if (path_.empty())
        return names;
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((path_ + L"\\*.ini").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do {
        // In a do-while, continue still runs the condition, so the search moves on to the next
        // file.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        std::wstring file = found.cFileName;
        // "*.ini" also finds "a.ini~" through the short name; only ".ini" counts.
        if (file.size() <= 4 || _wcsicmp(file.c_str() + file.size() - 4, L".ini") != 0)
            continue;
        // "Race.INI" has 8 characters, so the first 4, "Race", are the name. A file called just
        // ".ini" was skipped above, having none.
        std::string name = Utf8(file.substr(0, file.size() - 4));
        // Load would refuse such a name, so it is not offered.
        if (CheckProfileName(name) == NameProblem::None)
            names.push_back(name);
    } while (FindNextFileW(h, &found));
    FindClose(h);
    std::sort(names.begin(), names.end(), LessIgnoringCase);
    return names;
}

LoadResult ProfileFolder::Load(const std::string& name, Profile& profile) const
{
    LoadResult r;
    std::wstring wide;
    if (CheckProfileName(name) != NameProblem::None || !Wide(name, wide) || path_.empty()) {
        r.result = StoreResult::BadName;
        return r;
    }
    // Shared with writers, so an editor holding the file open does not stop us.
    const aurx::win32::WholeFile file = aurx::win32::ReadWholeFile(FileOf(name), aurx::win32::Sharing::WithWriters);
    if (file.outcome != aurx::win32::WholeFile::Outcome::Read) {
        r.result =
            file.outcome == aurx::win32::WholeFile::Outcome::Missing ? StoreResult::NotFound : StoreResult::ReadFailed;
        return r;
    }
    // ParseProfile changes profile only on success, which keeps Load's promise for malformed
    // files; the earlier returns never reach it.
    r.parse = ParseProfile(file.bytes, profile);
    if (!r.parse.ok())
        r.result = StoreResult::ParseFailed;
    return r;
}

// A file deleted between List and its Load ends up in problems as NotFound. With problems null,
// failures are dropped silently.
std::vector<NamedProfile> ProfileFolder::LoadAll(std::vector<LoadProblem>* problems) const
{
    std::vector<NamedProfile> profiles;
    for (const std::string& name : List()) {
        NamedProfile p{name, Profile()};
        LoadResult r = Load(name, p.profile);
        if (r.ok())
            profiles.push_back(std::move(p));
        else if (problems)
            problems->push_back({name, r});
    }
    return profiles;
}

StoreResult ProfileFolder::Save(const std::string& name, const Profile& profile) const
{
    std::wstring wide;
    if (CheckProfileName(name) != NameProblem::None || !Wide(name, wide) || path_.empty())
        return StoreResult::BadName;
    // Creates missing parent folders too. A folder that already exists is the usual case after the
    // first save, not a failure.
    int made = SHCreateDirectoryExW(nullptr, path_.c_str(), nullptr);
    if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS && made != ERROR_FILE_EXISTS)
        return StoreResult::WriteFailed;
    // Windows line ends, for Notepad and its kin.
    std::string text;
    for (char c : SerializeProfile(profile)) {
        if (c == '\n')
            text += '\r';
        text += c;
    }
    return aurx::win32::ReplaceWholeFile(FileOf(name), text) == ERROR_SUCCESS ? StoreResult::Ok
                                                                              : StoreResult::WriteFailed;
}

StoreResult ProfileFolder::Rename(const std::string& from, const std::string& to) const
{
    std::wstring a, b;
    if (CheckProfileName(from) != NameProblem::None || CheckProfileName(to) != NameProblem::None || !Wide(from, a) ||
        !Wide(to, b) || path_.empty())
        return StoreResult::BadName;
    std::wstring source = FileOf(from), target = FileOf(to);
    // Checked before the target, so a missing source gives NotFound even when the new name is
    // taken.
    if (GetFileAttributesW(source.c_str()) == INVALID_FILE_ATTRIBUTES)
        return StoreResult::NotFound;
    // Only a change of letter case may land on an existing file: its own.
    if (_wcsicmp(a.c_str(), b.c_str()) != 0 && GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES)
        return StoreResult::AlreadyExists;
    // Without MOVEFILE_REPLACE_EXISTING, a target that appears after the check above makes the
    // move fail rather than be overwritten, and is still reported as AlreadyExists.
    if (!MoveFileExW(source.c_str(), target.c_str(), 0))
        return GetLastError() == ERROR_ALREADY_EXISTS ? StoreResult::AlreadyExists : StoreResult::WriteFailed;
    return StoreResult::Ok;
}

StoreResult ProfileFolder::Remove(const std::string& name) const
{
    std::wstring wide;
    if (CheckProfileName(name) != NameProblem::None || !Wide(name, wide) || path_.empty())
        return StoreResult::BadName;
    if (DeleteFileW(FileOf(name).c_str()))
        return StoreResult::Ok;
    DWORD e = GetLastError();
    // A folder that was never made counts as NotFound too; other errors, such as a file in use,
    // become WriteFailed.
    return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? StoreResult::NotFound : StoreResult::WriteFailed;
}

}  // namespace aurx::pipeline
