// The user's profiles, one INI file each in the folder Profiles of
// %APPDATA%\Aurivex (Windows binding). Names are UTF-8, the file name without ".ini".
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "profile.h"

namespace aurx::pipeline {

// %APPDATA%\Aurivex\Profiles, without a trailing backslash; empty when the
// user's application data folder is not known.
std::wstring UserProfileFolder();

enum class StoreResult {
    Ok,
    BadName,  // CheckProfileName rejects it, or it is not UTF-8
    NotFound,
    AlreadyExists,  // Rename to a name another profile has
    ReadFailed,     // the file could not be opened or read (or is over 1 MB)
    ParseFailed,    // see the ProfileResult
    WriteFailed,
};

struct LoadResult {
    StoreResult result = StoreResult::Ok;
    ProfileResult parse;  // when ParseFailed
    bool ok() const { return result == StoreResult::Ok; }
};

struct LoadProblem {
    std::string name;
    LoadResult load;
};

class ProfileFolder {
public:
    ProfileFolder() : ProfileFolder(UserProfileFolder()) {}
    explicit ProfileFolder(std::wstring path) : path_(std::move(path)) {}
    const std::wstring& Path() const { return path_; }
    // Path()\name.ini
    std::wstring FileOf(const std::string& name) const;

    // The profiles' names, sorted ignoring case; none when the folder does
    // not exist yet.
    std::vector<std::string> List() const;
    // One profile; on any failure profile is left as it was.
    LoadResult Load(const std::string& name, Profile& profile) const;
    // Every profile that reads, in List's order; those that do not, in
    // problems (when given).
    std::vector<NamedProfile> LoadAll(std::vector<LoadProblem>* problems = nullptr) const;
    // Writes the whole file at once (written beside it, then moved over
    // it), so a reader sees the old profile or the new, never half; makes
    // the folder first.
    StoreResult Save(const std::string& name, const Profile& profile) const;
    StoreResult Rename(const std::string& from, const std::string& to) const;
    StoreResult Remove(const std::string& name) const;

private:
    std::wstring path_;
};

}  // namespace aurx::pipeline
