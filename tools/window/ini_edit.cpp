#include "ini_edit.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace aurivex {

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

bool IsBom(const std::string& s, size_t i)
{
    return s.size() - i >= 3 && static_cast<unsigned char>(s[i]) == 0xEF &&
           static_cast<unsigned char>(s[i + 1]) == 0xBB && static_cast<unsigned char>(s[i + 2]) == 0xBF;
}

// One line as the reader sees it: the span of its content (comments cut,
// byte order marks and whitespace trimmed) inside the raw line.
struct Line {
    size_t begin, end;  // raw line in the text, without its '\n'
    size_t contentBegin, contentEnd;
    enum Kind {
        Blank,
        Header,
        Entry
    } kind;
    std::string name;   // Header: the section name; Entry: the key
    size_t valueBegin;  // Entry: where the value starts (after '=' and blanks), or contentEnd
    bool hasEquals;
};

Line Classify(const std::string& text, size_t begin, size_t end)
{
    Line l{begin, end, begin, end, Line::Blank, {}, end, false};
    size_t cut = text.find(';', begin);
    if (cut == std::string::npos || cut > end)
        cut = end;
    if (cut - begin >= 3) {
        // The last " //" of what the semicolon left.
        for (size_t i = cut - 3 + 1; i-- > begin;) {
            if (text.compare(i, 3, " //") == 0) {
                cut = i;
                break;
            }
        }
    }
    size_t s = begin;
    while (IsBom(text, s) && s + 3 <= cut)
        s += 3;
    while (s < cut && IsSpace(text[s]))
        ++s;
    size_t e = cut;
    while (e > s && IsSpace(text[e - 1]))
        --e;
    l.contentBegin = s;
    l.contentEnd = e;
    if (s == e)
        return l;
    if (text[s] == '[' && text[e - 1] == ']' && e - s >= 2) {
        l.kind = Line::Header;
        size_t ns = s + 1, ne = e - 1;
        while (IsBom(text, ns) && ns + 3 <= ne)
            ns += 3;
        while (ns < ne && IsSpace(text[ns]))
            ++ns;
        while (ne > ns && IsSpace(text[ne - 1]))
            --ne;
        l.name = text.substr(ns, ne - ns);
        return l;
    }
    l.kind = Line::Entry;
    size_t eq = text.find('=', s);
    if (eq == std::string::npos || eq >= e) {
        l.name = text.substr(s, e - s);
        l.valueBegin = e;
        return l;
    }
    l.hasEquals = true;
    size_t ke = eq;
    while (ke > s && IsSpace(text[ke - 1]))
        --ke;
    l.name = text.substr(s, ke - s);
    size_t vs = eq + 1;
    while (IsBom(text, vs) && vs + 3 <= e)
        vs += 3;
    while (vs < e && IsSpace(text[vs]))
        ++vs;
    l.valueBegin = vs;
    return l;
}

}  // namespace

namespace {

// Sets the value, or with value null takes the key's line out.
std::string EditIni(const std::string& text, const std::string& section, const std::string& key,
                    const std::string* value)
{
    std::vector<Line> lines;
    for (size_t pos = 0; pos <= text.size();) {
        size_t lf = text.find('\n', pos);
        if (lf == std::string::npos)
            lf = text.size();
        lines.push_back(Classify(text, pos, lf));
        pos = lf + 1;
    }

    // The spelling the reader picks: the first in byte order of the names
    // that match. Lines before any header belong to the empty name.
    bool found = false;
    std::string chosen;
    auto consider = [&](const std::string& name) {
        if (SameIgnoringCase(name, section) && (!found || name < chosen)) {
            chosen = name;
            found = true;
        }
    };
    bool seenHeader = false, entryBeforeHeader = false;
    for (const Line& l : lines) {
        if (l.kind == Line::Header) {
            consider(l.name);
            seenHeader = true;
        } else if (l.kind == Line::Entry && !seenHeader) {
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
        for (const Line& l : lines) {
            if (l.kind == Line::Header) {
                inside = found && l.name == chosen;
            } else if (inside && l.kind == Line::Entry && l.name == key) {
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
    std::string current;
    bool inside = entryBeforeHeader && chosen.empty();
    bool firstBlockOpen = inside, firstBlockSeen = inside;
    size_t insertAfter = std::string::npos;  // index of the line to insert after
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        if (l.kind == Line::Header) {
            inside = l.name == chosen;
            if (firstBlockOpen)
                firstBlockOpen = false;
            if (inside && !firstBlockSeen) {
                firstBlockSeen = firstBlockOpen = true;
                insertAfter = i;
            }
            continue;
        }
        if (l.kind != Line::Entry || !inside)
            continue;
        if (firstBlockOpen)
            insertAfter = i;
        if (l.name != key)
            continue;
        std::string out = text.substr(0, l.hasEquals ? l.valueBegin : l.contentEnd);
        out += l.hasEquals ? *value : "=" + *value;
        out += text.substr(l.contentEnd);
        return out;
    }

    // After the block's last entry, or its header.
    const Line& after = lines[insertAfter];
    if (after.end == text.size())
        return text + eol + entry + (text.empty() ? "" : "");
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

}  // namespace aurivex
