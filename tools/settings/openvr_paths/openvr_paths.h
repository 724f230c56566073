// The user's OpenVR path registry, openvrpaths.vrpath: what it says, and
// adding or removing a driver folder in its external_drivers list as
// SteamVR's vrpathreg adddriver and removedriver do. An edit keeps every
// other byte of the file; only when a splice cannot be shown to give the
// intended document is the file written anew from its parsed form.
// Portable: the Windows binding reads and writes the file.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace aurx::vrpath {

enum class FileProblem {
    None,
    NotJson,        // does not parse (comments aside, which SteamVR's reader skips too)
    NotObject,      // parses, but is not one object
    EntryNotText,   // an external_drivers entry that is not text: SteamVR refuses the whole file
    FolderNotText,  // the folder to add is empty or not UTF-8
};

// The lists SteamVR reads, UTF-8, as written. A list that is missing, null
// or not an array is empty, as SteamVR takes it.
struct Registry {
    std::vector<std::string> runtime, config, log, externalDrivers;
};

FileProblem Read(const std::string& text, Registry* registry);

// Whether two paths name the same folder by their text, as Windows compares
// names: ASCII case, / against \ and trailing separators aside.
bool SameFolder(const std::string& a, const std::string& b);

using EntryMatch = std::function<bool(const std::string& entry)>;

struct Edit {
    FileProblem problem = FileProblem::None;
    bool changed = false;    // false: nothing to write
    bool rewritten = false;  // written anew from the parsed form
    std::string text;        // the file to write when changed
};

// Appends folder unless an entry matches it already.
Edit AddDriver(const std::string& text, const std::string& folder, const EntryMatch& isFolder);
// Removes every matching entry; an emptied list becomes null, as SteamVR
// writes it.
Edit RemoveDrivers(const std::string& text, const EntryMatch& remove);

// The name a driver.vrdrivermanifest gives; false when it has none.
bool ManifestName(const std::string& text, std::string* name);

// The last count lines of a log that contain needle (ASCII case aside),
// oldest first, without their line ends.
std::vector<std::string> LinesWith(const std::string& log, const std::string& needle, std::size_t count);

}  // namespace aurx::vrpath
