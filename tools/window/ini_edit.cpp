#include "ini_edit.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "ini_file.h"

namespace aurx::window {

namespace {

// Sets the value, or with value null takes the key's line out. The lines
// are the reader's own, so the line changed is the one it takes.
std::string EditIni(const std::string& text, const std::string& section, const std::string& key,
                    const std::string* value)
{
    const std::vector<ini::IniLine> lines = ini::ReadIniLines(text);

    // The spelling the reader picks: the first in byte order of the names
    // that match. Lines before any header belong to the empty name.
    bool found = false;
    std::string chosen;
    auto consider = [&](const std::string& name) {
        if (ini::EqualsIgnoringAsciiCase(name, section) && (!found || name < chosen)) {
            chosen = name;
            found = true;
        }
    };
    bool seenHeader = false, entryBeforeHeader = false;
    for (const ini::IniLine& l : lines) {
        if (l.section) {
            consider(l.name);
            seenHeader = true;
        } else if (!seenHeader) {
            entryBeforeHeader = true;
        }
    }
    if (entryBeforeHeader)
        consider(std::string());

    const bool crlf = text.find("\r\n") != std::string::npos;
    const std::string eol = crlf ? "\r\n" : "\n";
    if (!value) {
        // Every line of the key in the section the reader takes, so that
        // no later one takes the place of the first.
        bool inside = found && entryBeforeHeader && chosen.empty();
        std::string out;
        size_t kept = 0;
        for (const ini::IniLine& l : lines) {
            if (l.section) {
                inside = found && l.name == chosen;
            } else if (inside && l.name == key) {
                out += text.substr(kept, l.begin - kept);
                kept = l.end < text.size() ? l.end + 1 : text.size();
            }
        }
        return out + text.substr(kept);
    }
    const std::string entry = key + "=" + *value;

    if (!found) {
        std::string out = text;
        if (!out.empty() && out.back() != '\n')
            out += eol;
        return out + "[" + section + "]" + eol + entry + eol;
    }

    // The first occurrence of the key in the chosen section; and the end of
    // that section's first block, for a key it does not hold yet.
    bool inside = entryBeforeHeader && chosen.empty();
    bool firstBlockOpen = inside, firstBlockSeen = inside;
    size_t insertAfter = std::string::npos;  // index of the line to insert after
    for (size_t i = 0; i < lines.size(); ++i) {
        const ini::IniLine& l = lines[i];
        if (l.section) {
            inside = l.name == chosen;
            if (firstBlockOpen)
                firstBlockOpen = false;
            if (inside && !firstBlockSeen) {
                firstBlockSeen = firstBlockOpen = true;
                insertAfter = i;
            }
            continue;
        }
        if (!inside)
            continue;
        if (firstBlockOpen)
            insertAfter = i;
        if (l.name != key)
            continue;
        return text.substr(0, l.valueBegin) + (l.hasEquals ? "" : "=") + *value + text.substr(l.valueEnd);
    }

    // After the block's last entry, or its header.
    const ini::IniLine& after = lines[insertAfter];
    if (after.end == text.size())
        return text + eol + entry;
    return text.substr(0, after.end + 1) + entry + eol + text.substr(after.end + 1);
}

}  // namespace

std::string SetIniValue(const std::string& text, const std::string& section, const std::string& key,
                        const std::string& value)
{
    return EditIni(text, section, key, &value);
}

std::string RemoveIniValue(const std::string& text, const std::string& section, const std::string& key)
{
    return EditIni(text, section, key, nullptr);
}

std::string FormatSensitivity(double value)
{
    if (!std::isfinite(value))
        value = 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", value);
    std::string s = buf;
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s == "-0" ? "0" : s;
}

}  // namespace aurx::window
