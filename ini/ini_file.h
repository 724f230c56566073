// IniFile: the settings reader of Cursorlook (and, through ReadIniLines,
// of the pose pipeline's profiles). Reads one file once, keeps every
// section and key, and answers lookups with a caller's default. It never
// writes, never reports an error and never fails: a file that cannot
// be read is an empty configuration.
//
// Everything here is portable except finding the module that holds this
// code (ini_file_win.cpp), so parsing and lookups are tested natively.
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace aurx::ini {

class IniFile {
public:
    using Section = std::map<std::string, std::string>;  // byte-wise order

    // The file next to the module holding this code (Windows binding).
    explicit IniFile(const std::string& fileName);
    // The same with the module's path given: the portable part.
    IniFile(const std::string& fileName, const std::string& modulePath);
    // No file: an empty configuration that Parse can fill.
    IniFile() = default;

    // A copy of the stored value, or of the default. The section name is
    // matched ignoring ASCII case, the key exactly.
    std::string GetString(const std::string& section, const std::string& key, const std::string& def) const;
    // The value read as a double in the C locale and narrowed; a present key
    // whose text holds no number gives 0. def goes through "%f" first.
    float GetFloat(const std::string& section, const std::string& key, float def) const;

    const std::string& Path() const { return path_; }
    const std::map<std::string, Section>& Sections() const { return sections_; }

    // Reads the lines of text into the sections; false when text is empty.
    bool Parse(const std::string& text);
    // Removes leading UTF-8 byte order marks, then C-locale whitespace from
    // the sides asked for; edits s in place and returns it.
    static std::string& Trim(std::string& s, bool left, bool right);

private:
    void Load();

    std::string path_;
    std::map<std::string, Section> sections_;
};

// One section or key line of INI text, read by IniFile's rules (comments
// cut, names and values trimmed), with its line number, for readers that
// check what they read and say where it went wrong, and its place in the
// text, for editors that change exactly the line the reader takes.
struct IniLine {
    int number = 0;        // 1-based
    bool section = false;  // [name]; otherwise a key
    bool hasEquals = false;
    std::string name, value;
    size_t begin = 0, end = 0;  // the line in the text, without its '\n'
    // Where value lies in the text; for a key without '=', the empty span
    // where the trimmed line ends.
    size_t valueBegin = 0, valueEnd = 0;
};
// Every section and key line of text, in order.
std::vector<IniLine> ReadIniLines(const std::string& text);

// How section names are matched: ASCII letters alike in either case, every
// other byte only itself (no locale, no UTF-8 folding).
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// Where IniFile(fileName) reads from, given the full path of its module:
// an empty name replaces the module's extension by ".ini", a name with a
// drive (":") is used as it stands, any other name is taken in the module's
// folder.
std::string ResolveIniPath(const std::string& modulePath, const std::string& fileName);

// The full path of the module holding this code, cut to 259 characters
// (Windows binding).
std::string ThisModulePath();

// A settings file's bytes as text, as C's text mode reads them on Windows:
// CR LF is LF, and a Ctrl+Z (0x1A) ends the text.
std::string TextFromFileBytes(const std::string& bytes);
// The whole text of the file at path (ANSI), or false when it cannot be read
// (Windows: win32's reader of Config.ini, waiting a moment for a writer that
// holds it; elsewhere C's).
bool ReadIniText(const std::string& path, std::string* text);

}  // namespace aurx::ini
